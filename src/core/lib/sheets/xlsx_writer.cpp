/*
 * Writes a header row and data rows to an .xlsx file in two ways. One hands variant values to
 * libxlsxwriter cell by cell, lets it build a scratch workbook and reads that back into memory.
 * The other lets a callback append cells directly as worksheet XML, then adds fixed parts around
 * it and packs the zip archive here with libdeflate. Both end in the same save step, which
 * replaces the target once all bytes are written. Failures return false with a text in *error,
 * while a stop request leaves as an exception.
 */
#include "lib/sheets/xlsx_writer.h"

#include "lib/thread/work_stop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <libdeflate.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Decides by the variant's stored type, not its content: a QString "00123" goes out as text and
// keeps its zeros, and a bool counts as text too.
bool is_number(const QVariant& value)
{
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

QString lxw_text(lxw_error code)
{
    return QString::fromUtf8(lxw_strerror(code));
}

QString cell_error(lxw_row_t r, lxw_col_t c, lxw_error code)
{
    return QStringLiteral("%1행 %2열: %3").arg(r + 1).arg(c + 1).arg(lxw_text(code));
}

bool put_headers(lxw_worksheet* sheet, const QStringList& headers, QString* error)
{
    for (int c = 0; c < headers.size(); ++c) {
        const QByteArray text = headers.at(c).toUtf8();
        const lxw_error code =
            text.isEmpty() ? LXW_NO_ERROR : worksheet_write_string(sheet, 0, lxw_col_t(c), text.constData(), nullptr);
        if (code != LXW_NO_ERROR) {
            *error = cell_error(0, lxw_col_t(c), code);
            return false;
        }
    }
    return true;
}

// Fills the workbook; the first failure's text lands in *error.
bool fill_sheet(lxw_worksheet* sheet, const QStringList& headers, const QVector<QVariantList>& rows, QString* error)
{
    auto put = [&](lxw_row_t r, lxw_col_t c, const QVariant& value) {
        lxw_error code = LXW_NO_ERROR;
        if (is_number(value)) {
            code = worksheet_write_number(sheet, r, c, value.toDouble(), nullptr);
        } else {
            const QString text = value.toString();
            // An empty cell stays blank: the format has no empty text cell to offer.
            if (!text.isEmpty())
                code = worksheet_write_string(sheet, r, c, text.toUtf8().constData(), nullptr);
        }
        if (code != LXW_NO_ERROR) {
            *error = cell_error(r, c, code);
            return false;
        }
        return true;
    };
    if (!put_headers(sheet, headers, error))
        return false;
    for (int r = 0; r < rows.size(); ++r) {
        stop_point();
        const QVariantList& row = rows.at(r);
        for (int c = 0; c < row.size(); ++c) {
            // Row 0 belongs to the headers, so rows[0] lands in worksheet row 1, shown as row 2.
            if (!put(static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), row.at(c)))
                return false;
        }
    }
    return true;
}

// Writes bytes to path whole: stopping or failing leaves the file at path as it was.
bool save_whole(const QString& path, const QByteArray& bytes, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target in commit(); leaving before
    // that, by return or by an exception from stop_point(), discards the data.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    constexpr int kChunk = 1 << 20;
    for (int at = 0; at < bytes.size(); at += kChunk) {
        stop_point();
        const int n = std::min(kChunk, bytes.size() - at);
        if (out.write(bytes.constData() + at, n) != n) {
            *error = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

// Builds the workbook in a scratch file with fill and only then copies it to its place, so a failure
// never leaves a half-written file under the user's name.
bool write_workbook(const QString& path, const std::function<bool(lxw_worksheet*)>& fill, QString* error)
{
    QTemporaryFile scratch(QDir::tempPath() + QStringLiteral("/tevano_xlsx_XXXXXX.xlsx"));
    if (!scratch.open()) {
        *error = scratch.errorString();
        return false;
    }
    // Closed so that libxlsxwriter can open the file by name; `scratch` still owns it and removes
    // it on destruction.
    scratch.close();
    // libxlsxwriter takes UTF-8 names on every platform (it widens them itself on Windows).
    const QByteArray scratch_name = QFileInfo(scratch.fileName()).absoluteFilePath().toUtf8();
    lxw_workbook* book = workbook_new(scratch_name.constData());
    if (!book) {
        *error = QStringLiteral("통합 문서를 만들 수 없습니다");
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    bool ok = false;
    try {
        ok = sheet && fill(sheet);
    } catch (const WorkStopped&) {
        // Dropped unwritten; the scratch file goes with `scratch`.
        lxw_workbook_free(book);
        throw;
    }
    if (!sheet)
        *error = QStringLiteral("워크시트를 만들 수 없습니다");
    // Runs even after a failed fill, because workbook_close also frees the book; the `ok` test
    // below keeps fill's own message from being replaced.
    const lxw_error closed = workbook_close(book);
    if (ok && closed != LXW_NO_ERROR) {
        *error = lxw_text(closed);
        ok = false;
    }
    if (!ok)
        return false;

    QFile built(scratch.fileName());
    if (!built.open(QIODevice::ReadOnly)) {
        *error = built.errorString();
        return false;
    }
    const QByteArray bytes = built.readAll();
    // readAll() returns what it got so far when a read fails, so the error state has to be asked
    // before the bytes are used.
    if (built.error() != QFileDevice::NoError) {
        *error = built.errorString();
        return false;
    }
    return save_whole(path, bytes, error);
}

} // namespace

bool write_xlsx(const QString& path, const QStringList& headers, const QVector<QVariantList>& rows, QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    // The headers take one of the LXW_ROW_MAX rows, so at most LXW_ROW_MAX - 1 data rows fit.
    if (rows.size() >= static_cast<int>(LXW_ROW_MAX)) {
        *error = QStringLiteral("행이 너무 많습니다 (%1행)").arg(rows.size());
        return false;
    }
    return write_workbook(
        path, [&](lxw_worksheet* sheet) { return fill_sheet(sheet, headers, rows, error); }, error);
}

namespace {

// Excel's limit on the characters of one cell.
constexpr int kMaxCellChars = 32767;

// Appends a reference such as AB1 from zero-based numbers. Letters come out last first, in base 26
// without a zero digit, hence the c - 1: column 27 starts as c = 28, gives B, then A from c = 1,
// and the second loop reverses them.
void append_cell_ref(QByteArray& out, int column, unsigned row)
{
    char letters[4];
    int n = 0;
    for (int c = column + 1; c > 0 && n < 4; c = (c - 1) / 26)
        letters[n++] = char('A' + (c - 1) % 26);
    while (n > 0)
        out += letters[--n];
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, row + 1).ptr;
    out.append(digits, int(end - digits));
}

// Text for an XML element, as libxlsxwriter escapes it: the three markup characters as entities, the control
// characters XML cannot hold as _xHHHH_.
void append_escaped(QByteArray& out, std::string_view text)
{
    // Start of the stretch not yet copied: plain bytes go out in runs, so a<b becomes the run a,
    // the entity, then the run b.
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const char* entity = nullptr;
        char control[8];
        if (c == '&')
            entity = "&amp;";
        else if (c == '<')
            entity = "&lt;";
        else if (c == '>')
            entity = "&gt;";
        else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            entity = control;
        else
            continue;
        // Filled only now, as `entity` merely pointed at the buffer until here. A result such as
        // _x0001_ is 7 characters and a final zero, exactly the buffer's 8 bytes.
        if (entity == control)
            std::snprintf(control, sizeof control, "_x%04X_", c);
        out.append(text.data() + run, int(i - run));
        out.append(entity);
        run = i + 1;
    }
    out.append(text.data() + run, int(text.size() - run));
}

// Counts the bytes that do not continue a character (those not of the form 10xxxxxx), so a
// three-byte Hangul syllable counts once.
int utf8_chars(std::string_view text)
{
    return int(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

QByteArray package_part(const char* body)
{
    return QByteArray(kXmlHead) + body;
}

// `name` is the path stored in the archive and is not owned: it must outlive the entry, as the
// string literals used here do.
struct ZipEntry {
    const char* name;
    QByteArray data;
};

// Zip fields are little-endian, so the low byte goes first whatever the machine's own order:
// 0x0102 is stored as 02 01.
void put16(QByteArray& out, quint32 v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A zip archive of deflated entries (no time stamps, no zip64: an .xlsx stays far below 4 GB), or nullopt
// when it would not fit.
std::optional<QByteArray> zip_archive(const std::vector<ZipEntry>& entries, QString* error)
{
    // Level 1: the worksheet's text is 30 MB for 100,000 contacts, and level 6 takes five times as long for a
    // third less.
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    if (!compressor) {
        *error = QStringLiteral("압축을 시작할 수 없습니다");
        return std::nullopt;
    }
    QByteArray out;
    QByteArray directory;
    bool ok = true;
    for (const ZipEntry& e : entries) {
        stop_point();
        QByteArray packed(int(libdeflate_deflate_compress_bound(compressor, size_t(e.data.size()))), Qt::Uninitialized);
        const size_t size = libdeflate_deflate_compress(compressor, e.data.constData(), size_t(e.data.size()),
                                                        packed.data(), size_t(packed.size()));
        const quint32 crc = libdeflate_crc32(0, e.data.constData(), size_t(e.data.size()));
        const quint32 name_size = quint32(std::strlen(e.name));
        // libdeflate returns 0 when the output does not fit its buffer. The limit stays 1 MiB
        // under 2 GiB, which leaves room for the headers and the directory and keeps the total
        // within the int sizes used here.
        if (size == 0 || qint64(out.size()) + qint64(size) > (qint64(1) << 31) - (qint64(1) << 20)) {
            ok = false;
            break;
        }
        // Taken before the local header is written, because the directory must point at that
        // header's first byte.
        const quint32 offset = quint32(out.size());
        // Writes the fields that an entry's local header and its directory record share, plus
        // those only the directory has. The order of the calls is the format itself: moving one
        // shifts every field after it.
        auto header = [&](QByteArray& to, bool central) {
            put32(to, central ? 0x02014b50 : 0x04034b50);
            if (central)
                put16(to, 20);
            put16(to, 20);   // version needed: deflate
            put16(to, 0);    // flags
            put16(to, 8);    // deflate
            put16(to, 0);    // 00:00
            put16(to, 0x21); // 1980-01-01
            put32(to, crc);
            put32(to, quint32(size));
            put32(to, quint32(e.data.size()));
            put16(to, name_size);
            put16(to, 0); // extra
            if (central) {
                put16(to, 0); // comment
                put16(to, 0); // disk
                put16(to, 0); // internal attributes
                put32(to, 0); // external attributes
                put32(to, offset);
            }
            to.append(e.name, int(name_size));
        };
        header(out, false);
        out.append(packed.constData(), int(size));
        header(directory, true);
    }
    libdeflate_free_compressor(compressor);
    if (!ok) {
        *error = QStringLiteral("통합 문서가 너무 큽니다");
        return std::nullopt;
    }
    // Read before the directory is appended, as the end record must tell where the directory
    // begins.
    const quint32 directory_offset = quint32(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(entries.size()));
    put16(out, quint32(entries.size()));
    put32(out, quint32(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

} // namespace

// Opens the row on its first cell, so a row without cells leaves no element. It stops inside the
// cell's start tag, which the caller has to finish. Cells go out in the order of the calls;
// nothing sorts them or drops a repeated column.
void XlsxRows::open_cell(int column)
{
    if (!row_open_) {
        xml_ += "<row r=\"";
        char digits[12];
        const auto end = std::to_chars(digits, digits + sizeof digits, row_ + 1).ptr;
        xml_.append(digits, int(end - digits));
        xml_ += "\">";
        row_open_ = true;
    }
    xml_ += "<c r=\"";
    append_cell_ref(xml_, column, row_);
    xml_ += '"';
}

bool XlsxRows::text(int column, std::string_view utf8)
{
    // Leaves the cell out without opening a row, and makes front() and back() below valid.
    if (utf8.empty())
        return true;
    // A character takes at least one byte, so counting is needed just for texts over the limit in
    // bytes: 12,000 Hangul syllables are 36,000 bytes but pass. Checking before open_cell leaves
    // the XML unchanged when a text is refused.
    if (int(utf8.size()) > kMaxCellChars && utf8_chars(utf8) > kMaxCellChars) {
        error_ = cell_error(row_, lxw_col_t(column), LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED);
        return false;
    }
    open_cell(column);
    // Without the attribute a reader may drop white space at the ends. The text sits in the cell
    // itself, so the package needs no shared string part.
    xml_ += is_blank(utf8.front()) || is_blank(utf8.back()) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                                            : " t=\"inlineStr\"><is><t>";
    append_escaped(xml_, utf8);
    xml_ += "</t></is></c>";
    return true;
}

bool XlsxRows::number(int column, double value)
{
    open_cell(column);
    xml_ += "><v>";
    // Whole numbers below 1e15 in size convert to long long without loss; the range has to be
    // tested before the cast, which is undefined for values that do not fit. Other finite values
    // get up to 16 significant digits, so 0.1 + 0.2 is written as 0.3.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value)).ptr;
        xml_.append(digits, int(end - digits));
    } else {
        xml_ += QByteArray::number(value, 'g', 16);
    }
    xml_ += "</v></c>";
    return true;
}

void XlsxRows::next_row()
{
    end_row();
    stop_point();
}

// Counts the row even if it had no cells, so an empty row leaves a gap in the row numbers instead
// of pulling later rows up.
void XlsxRows::end_row()
{
    if (row_open_)
        xml_ += "</row>";
    row_open_ = false;
    ++row_;
}

// Takes back what was added after the mark, the error too. The mark has to date from between two
// rows: row_open_ becomes false, so a mark inside a row would leave that row's element without its
// end.
void XlsxRows::rewind(const Mark& mark)
{
    xml_.truncate(mark.bytes);
    row_ = mark.row;
    row_open_ = false;
    error_.clear();
}

// Closes a row still open, so the last row needs no end_row(). The collected XML is cleared, so a
// second call in a row gives an empty sheet.
QByteArray XlsxRows::take_sheet()
{
    if (row_open_)
        xml_ += "</row>";
    row_open_ = false;
    QByteArray sheet =
        QByteArray(kXmlHead) + "<worksheet xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs + "\"><sheetData>";
    sheet += xml_;
    sheet += "</sheetData></worksheet>";
    xml_.clear();
    return sheet;
}

bool write_xlsx_rows(const QString& path, const QStringList& headers, const std::function<bool(XlsxRows&)>& fill,
                     QString* error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    XlsxRows rows;
    for (int c = 0; c < headers.size(); ++c) {
        const QByteArray header = headers.at(c).toUtf8();
        if (!rows.text(c, std::string_view(header.constData(), size_t(header.size())))) {
            *error = rows.error();
            return false;
        }
    }
    // Ends the header row even when all headers are empty, so fill starts on the row below it.
    rows.next_row();
    if (!fill(rows)) {
        // If fill gives up without a row error, *error is left alone, so a message set by fill
        // itself survives.
        if (!rows.error().isEmpty())
            *error = rows.error();
        return false;
    }
    // The parts refer to each other by path and id: the root relationships lead to the workbook,
    // whose sheet rId1 leads through its own relationships to sheet1.xml, and the content types
    // name the same paths, so a rename must be made in all of them. Cells carry no style index and
    // so use the single cellXfs entry.
    const std::vector<ZipEntry> entries{
        {"[Content_Types].xml",
         package_part("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" "
                      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/xl/workbook.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                      "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                      "<Override PartName=\"/xl/styles.xml\" "
                      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                      "</Types>")},
        {"_rels/.rels",
         package_part("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" "
                      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                      "Target=\"xl/workbook.xml\"/></Relationships>")},
        {"xl/workbook.xml",
         package_part("<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                      "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")},
        {"xl/_rels/workbook.xml.rels",
         package_part("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" "
                      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                      "Target=\"worksheets/sheet1.xml\"/>"
                      "<Relationship Id=\"rId2\" "
                      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                      "Target=\"styles.xml\"/></Relationships>")},
        {"xl/styles.xml",
         package_part("<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                      "</cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                      "borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" "
                      "xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>")},
        {"xl/worksheets/sheet1.xml", rows.take_sheet()},
    };
    const auto archive = zip_archive(entries, error);
    return archive && save_whole(path, *archive, error);
}
