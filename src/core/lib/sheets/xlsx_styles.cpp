/*
 * Turns a styles part into one number format per cell style. The parser gathers custom format
 * codes by id and, in document order, the format id of each cellXfs entry; ids are resolved once
 * the part is read, so a code may come after its use.
 */
#include "lib/sheets/xlsx_styles.h"

#include "lib/sheets/cell_text.h"
#include "lib/sheets/xlsx_part.h"
#include "lib/sheets/xml_stream.h"

#include <cstdlib>
#include <map>

namespace xlsx {

namespace {

class StylesParser : public XmlStream {
public:
    using XmlStream::XmlStream;
    std::map<int, QString> custom;
    std::vector<int> xf_formats;

protected:
    void start(const char* name, const char** attrs) override
    {
        if (is(name, "numFmt")) {
            const char* id = attribute(attrs, "numFmtId");
            const char* code = attribute(attrs, "formatCode");
            // Once 65536 codes are held, later ones are ignored and their ids fall back to the
            // built-in format.
            if (id && code && custom.size() < 65536)
                custom[std::atoi(id)] = QString::fromUtf8(code);
        } else if (is(name, "cellXfs")) {
            // An xf also occurs under cellStyleXfs, whose entries must not shift the indexes.
            in_cell_xfs_ = true;
        } else if (is(name, "xf") && in_cell_xfs_) {
            if (xf_formats.size() >= 1u << 20) {
                fail(QStringLiteral("'%1'의 서식이 너무 많습니다."));
                return;
            }
            const char* id = attribute(attrs, "numFmtId");
            // A missing id still takes a slot, as format 0, to keep later indexes right.
            xf_formats.push_back(id ? std::atoi(id) : 0);
        }
    }
    void end(const char* name) override
    {
        if (is(name, "cellXfs"))
            in_cell_xfs_ = false;
    }
    void text(const char*, int) override {}

private:
    bool in_cell_xfs_ = false;
};

} // namespace

std::vector<NumberFormat> read_cell_formats(const ZipArchive& zip, const QString& part)
{
    StylesParser styles(part, XmlStream::Vocabulary::Spreadsheet);
    parse_part(zip, part, styles);
    std::vector<NumberFormat> formats;
    formats.reserve(styles.xf_formats.size());
    for (int id : styles.xf_formats) {
        const auto custom = styles.custom.find(id);
        formats.push_back(
            classify_number_format(custom != styles.custom.end() ? custom->second : builtin_number_format(id)));
    }
    return formats;
}

} // namespace xlsx
