#include "lib/sheets/xlsx_shared_strings.h"

#include "lib/sheets/cell.h"
#include "lib/sheets/xlsx_part.h"
#include "lib/sheets/xml_stream.h"

namespace xlsx {

namespace {

class SharedStringsParser : public XmlStream {
public:
    explicit SharedStringsParser(const QString& part, std::vector<QString>& out)
        : XmlStream(part, Vocabulary::Spreadsheet), out_(out)
    {
    }

protected:
    void start(const char* name, const char**) override
    {
        if (is(name, "si")) {
            c_.in_item = true;
            c_.buffer.clear();
            c_.phonetic_depth = 0;
            return;
        }
        want_text = c_.start(name);
    }
    void end(const char* name) override
    {
        if (is(name, "si")) {
            chars_ += qint64(c_.buffer.size());
            if (chars_ > sheet_limits::max_text_chars || out_.size() >= std::size_t(sheet_limits::max_cells)) {
                fail(QStringLiteral("'%1'의 문자열이 너무 많습니다."));
                return;
            }
            out_.push_back(c_.take());
            c_.in_item = false;
        } else {
            c_.end(name);
        }
        want_text = c_.in_t;
    }
    void text(const char* data, int size) override { c_.buffer.append(data, std::size_t(size)); }

private:
    std::vector<QString>& out_;
    StringCollector c_;
    qint64 chars_ = 0;
};

} // namespace

std::vector<QString> read_shared_strings(const ZipArchive& zip, const QString& part)
{
    std::vector<QString> strings;
    // Most parts take the plain tokenizer, from the part in memory; the rest, and every error, go
    // through expat, streaming.
    constexpr qint64 max_plain = qint64(64) << 20;
    if (zip.declared_size(part) <= max_plain) {
        try {
            const QByteArray xml = zip.read(part, max_plain);
            SharedStringsParser parser(part, strings);
            if (parser.feed_plain_document(xml.constData(), std::size_t(xml.size())))
                return strings;
        } catch (const SheetError&) {
        }
    }
    strings.clear();
    SharedStringsParser parser(part, strings);
    parse_part(zip, part, parser);
    return strings;
}

} // namespace xlsx
