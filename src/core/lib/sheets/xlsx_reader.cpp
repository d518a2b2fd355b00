/*
 * Opens an .xlsx archive and hands out its worksheets as cells or as rows of text. open() runs
 * once from either constructor: it follows the package relationships to the workbook, then the
 * workbook's own relationships to the sheets, styles and shared strings, and checks that the
 * sheets and their drawings are there. The read functions look up an entry by index or name and
 * parse its part anew on each call, using the formats, strings and date system that open() stored.
 */
#include "lib/sheets/xlsx_reader.h"

#include "lib/sheets/xlsx_shared_strings.h"
#include "lib/sheets/xlsx_sheet_parser.h"
#include "lib/sheets/xlsx_styles.h"
#include "lib/sheets/xml_stream.h"

#include <QHash>

namespace {

constexpr qint64 max_small_part = qint64(64) << 20; // workbook, relationships

struct Relationship {
    QString id;
    QString type;
    QString target; // resolved to an archive path; "" for an external target
};

// "xl/worksheets/sheet1.xml" beside "xl/workbook.xml", an absolute "/xl/..." as it stands.
QString resolve_target(const QString& source_part, const QString& target)
{
    // From "xl/worksheets/sheet1.xml", the target "../drawings/drawing1.xml" first becomes
    // "xl/worksheets/../drawings/drawing1.xml" and then "xl/drawings/drawing1.xml".
    QString path;
    if (target.startsWith(QLatin1Char('/'))) {
        path = target.mid(1);
    } else {
        const int slash = source_part.lastIndexOf(QLatin1Char('/'));
        path = (slash >= 0 ? source_part.left(slash + 1) : QString()) + target;
    }
    QStringList out;
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        if (piece == QLatin1String("."))
            continue;
        if (piece == QLatin1String("..")) {
            // A ".." above the archive's root is dropped, so the path cannot climb out of it.
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out << piece;
    }
    return out.join(QLatin1Char('/'));
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". An empty part stands for the package
// itself and gives "_rels/.rels", since lastIndexOf() returns -1 and left(0) is empty.
QString rels_part_of(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

class RelsParser : public XmlStream {
public:
    RelsParser(const QString& rels_part, const QString& source_part)
        : XmlStream(rels_part, Vocabulary::Relationships), source_(source_part)
    {
    }
    std::vector<Relationship> rels;

protected:
    void start(const char* name, const char** attrs) override
    {
        if (!is(name, "Relationship"))
            return;
        Relationship r;
        r.id = QString::fromUtf8(attribute(attrs, "Id"));
        r.type = QString::fromUtf8(attribute(attrs, "Type"));
        const char* mode = attribute(attrs, "TargetMode");
        const char* target = attribute(attrs, "Target");
        // An external target stays empty, and the users of the list skip empty targets instead of
        // looking for them in the archive.
        if (target && !(mode && is(mode, "External")))
            r.target = resolve_target(source_, QString::fromUtf8(target));
        rels.push_back(std::move(r));
    }
    void end(const char*) override {}
    void text(const char*, int) override {}

private:
    QString source_;
};

std::vector<Relationship> read_rels(const ZipArchive& zip, const QString& source_part)
{
    const QString part = zip.find(rels_part_of(source_part));
    // A part without relationships is normal and gives an empty list, not an error.
    if (part.isEmpty())
        return {};
    RelsParser parser(part, source_part);
    const QByteArray xml = zip.read(part, max_small_part);
    parser.feed(xml.constData(), std::size_t(xml.size()));
    parser.finish();
    return std::move(parser.rels);
}

// Only the last segment is compared, because the transitional and the strict form of the format
// use different URIs before it. The slash makes it a whole segment: "worksheet" does not match a
// type ending in "/myworksheet".
bool type_is(const Relationship& r, const char* suffix)
{
    return r.type.endsWith(QLatin1Char('/') + QLatin1String(suffix));
}

class WorkbookParser : public XmlStream {
public:
    using XmlStream::XmlStream;
    struct Entry {
        QString name;
        QString rel_id;
    };
    std::vector<Entry> sheets;
    bool date1904 = false;

protected:
    void start(const char* name, const char** attrs) override
    {
        if (is(name, "sheet")) {
            const char* n = attribute(attrs, "name");
            const char* id = attribute(attrs, "id");
            // Entries are kept in document order, which becomes the order of the sheet indexes.
            // The id is matched against Relationship::id in open().
            sheets.push_back({QString::fromUtf8(n ? n : ""), QString::fromUtf8(id ? id : "")});
        } else if (is(name, "workbookPr")) {
            const char* v = attribute(attrs, "date1904");
            date1904 = v && (is(v, "1") || is(v, "true"));
        }
    }
    void end(const char*) override {}
    void text(const char*, int) override {}
};

} // namespace

XlsxWorkbook::XlsxWorkbook(const QString& path) : zip_(std::make_unique<ZipArchive>(path))
{
    open();
}

XlsxWorkbook::XlsxWorkbook(QByteArray bytes) : zip_(std::make_unique<ZipArchive>(std::move(bytes)))
{
    open();
}

// Fills every member but zip_, so it must run before anything is read. A SheetError thrown here
// leaves the constructor, and no half-opened workbook exists.
void XlsxWorkbook::open()
{
    QString workbook_part;
    // The empty source part asks for the package's relationships; the first usable officeDocument
    // one wins.
    for (const Relationship& r : read_rels(*zip_, QString())) {
        if (type_is(r, "officeDocument") && !r.target.isEmpty()) {
            workbook_part = r.target;
            break;
        }
    }
    // When the relationship is absent or points at nothing, the usual location is tried before
    // giving up.
    if (workbook_part.isEmpty() || !zip_->contains(workbook_part))
        workbook_part = QStringLiteral("xl/workbook.xml");
    workbook_part = zip_->find(workbook_part);
    if (workbook_part.isEmpty())
        throw SheetError(QStringLiteral("엑셀 통합 문서가 아닙니다 (xl/workbook.xml이 없습니다)."));

    WorkbookParser workbook(workbook_part, XmlStream::Vocabulary::Spreadsheet);
    const QByteArray xml = zip_->read(workbook_part, max_small_part);
    workbook.feed(xml.constData(), std::size_t(xml.size()));
    workbook.finish();
    date1904_ = workbook.date1904;

    // Collected first and joined below, because the relationships may come in another order than
    // the sheets.
    QHash<QString, QString> worksheet_by_id;
    QString styles_part;
    QString strings_part;
    for (const Relationship& r : read_rels(*zip_, workbook_part)) {
        if (r.target.isEmpty())
            continue;
        if (type_is(r, "worksheet"))
            worksheet_by_id.insert(r.id, r.target);
        else if (type_is(r, "styles"))
            styles_part = r.target;
        else if (type_is(r, "sharedStrings"))
            strings_part = r.target;
    }
    for (const WorkbookParser::Entry& e : workbook.sheets) {
        const auto it = worksheet_by_id.constFind(e.rel_id);
        if (it == worksheet_by_id.constEnd())
            continue; // a chart sheet or a dialog sheet
        const QString part = zip_->find(*it);
        if (part.isEmpty())
            throw SheetError(QStringLiteral("압축 파일에 '%1' 항목이 없습니다.").arg(*it));
        // A drawing that a worksheet names must be there, or the workbook counts as damaged.
        for (const Relationship& r : read_rels(*zip_, part)) {
            // load_workbook_safe() searches this message for "xl/drawings/" to decide on its
            // repair, so the text must keep the part's path.
            if (type_is(r, "drawing") && !r.target.isEmpty() && !zip_->contains(r.target))
                throw SheetError(QStringLiteral("압축 파일에 '%1' 항목이 없습니다.").arg(r.target));
        }
        sheets_.push_back({e.name, part});
    }
    if (sheets_.empty())
        throw SheetError(QStringLiteral("엑셀 파일에 워크시트가 없습니다."));

    if (!styles_part.isEmpty() && zip_->contains(styles_part))
        formats_ = xlsx::read_cell_formats(*zip_, zip_->find(styles_part));
    // Keeps formats_ from being empty: a workbook without styles still has an entry at index 0,
    // the classification of built-in format 0.
    if (formats_.empty())
        formats_.push_back(classify_number_format(builtin_number_format(0)));
    if (!strings_part.isEmpty() && zip_->contains(strings_part))
        shared_strings_ = xlsx::read_shared_strings(*zip_, zip_->find(strings_part));
}

QStringList XlsxWorkbook::sheet_names() const
{
    QStringList names;
    for (const SheetEntry& e : sheets_)
        names << e.name;
    return names;
}

const XlsxWorkbook::SheetEntry& XlsxWorkbook::entry(int index) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index. The message
    // counts from 1, so index 0 is reported as sheet 1.
    if (index < 0 || std::size_t(index) >= sheets_.size())
        throw SheetError(QStringLiteral("%1번째 시트가 없습니다.").arg(index + 1));
    return sheets_[std::size_t(index)];
}

const XlsxWorkbook::SheetEntry& XlsxWorkbook::entry(const QString& name) const
{
    // Names are compared exactly, case included; of two equal names the first is returned.
    for (const SheetEntry& e : sheets_) {
        if (e.name == name)
            return e;
    }
    throw SheetError(QStringLiteral("'%1' 시트가 없습니다.").arg(name));
}

Sheet XlsxWorkbook::read_sheet(int index) const
{
    return read_part(entry(index));
}

Sheet XlsxWorkbook::read_sheet(const QString& name) const
{
    return read_part(entry(name));
}

QVector<QStringList> XlsxWorkbook::read_rows(int index, xlsx::CellRender render, bool used) const
{
    return read_part_rows(entry(index), render, used);
}

QVector<QStringList> XlsxWorkbook::read_rows(const QString& name, xlsx::CellRender render, bool used) const
{
    return read_part_rows(entry(name), render, used);
}

// What a sheet takes from the workbook rather than from its own part; both ways of reading start
// from it.
Sheet XlsxWorkbook::empty_sheet(const SheetEntry& entry) const
{
    Sheet sheet;
    sheet.source = SheetSource::Xlsx;
    sheet.name = entry.name;
    sheet.date1904 = date1904_;
    sheet.formats = formats_;
    return sheet;
}

QVector<QStringList> XlsxWorkbook::read_part_rows(const SheetEntry& entry, xlsx::CellRender render, bool used) const
{
    QVector<QStringList> rows;
    Sheet sheet = empty_sheet(entry);
    // Tries to render while parsing. On false the part is read again into cells by read_part(),
    // which replaces `sheet`, and the rows are made from those cells below.
    const bool rendered = xlsx::read_sheet_rows(*zip_, entry.part, sheet, shared_strings_, render, rows);
    if (rendered)
        check_sheet_extent(sheet.row_count, sheet.column_count);
    else
        sheet = read_part(entry);
    const int row_count = used ? sheet.used_row_count : sheet.row_count;
    const int column_count = used ? sheet.used_column_count : sheet.column_count;
    if (used)
        check_sheet_extent(row_count, column_count);
    if (!rendered) {
        rows = xlsx::render_rows(sheet, sheet.cells, render);
        // Frees the cells before the rows are padded, so that both are not held at full size;
        // clear() would keep the memory.
        sheet.cells = std::vector<Cell>();
    }
    // Makes the result a rectangle: missing rows are added and short rows filled with empty
    // strings. With 3 columns, a row of "a" ends as "a", "", "".
    rows.resize(row_count);
    for (QStringList& row : rows) {
        row.reserve(column_count);
        while (row.size() < column_count)
            row.append(QString());
    }
    return rows;
}

Sheet XlsxWorkbook::read_part(const SheetEntry& entry) const
{
    Sheet sheet = empty_sheet(entry);
    xlsx::read_sheet_cells(*zip_, entry.part, sheet, shared_strings_);
    // Runs after all cells are in, as the last step before the sheet is handed out.
    finish_sheet(sheet);
    return sheet;
}
