/*
 * Builds spreadsheet files in memory for tests and compares what the readers make of them. For
 * .xlsx, XlsxParts goes through xlsx_entries to pairs of name and bytes, which make_zip packs. For
 * .xls, Biff collects records, xls_workbook_stream joins them into globals and sheets and fills in
 * the sheets' positions, and compound_file lays that stream out in sectors. write_fixture puts the
 * bytes on disk, and load_error and list_read_difference run the readers on the path. A fixture
 * that cannot be built or written throws std::runtime_error, which load_error does not catch, so
 * it is not taken for a reader's message.
 */
#include "sheet_fixtures.h"

#include "lib/sheets/sheet_files.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <unicode/ucnv.h>
#include <zip.h>

#include <cstring>
#include <stdexcept>
#include <vector>

QByteArray encode_text(const QString& text, const char* encoding)
{
    // ICU calls return at once when the status already holds a failure, so a converter that did
    // not open is caught by the one check after the conversion. A character that the encoding
    // lacks is no failure: by default ICU writes a substitution character for it.
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open(encoding, &status);
    // Four bytes for each UTF-16 unit plus 16 spare, so three units get 28 bytes. A text that
    // still did not fit would set a failure status and throw below.
    QByteArray out(text.size() * 4 + 16, Qt::Uninitialized);
    const int32_t n =
        ucnv_fromUChars(c, out.data(), out.size(), reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
    ucnv_close(c);
    if (U_FAILURE(status))
        throw std::runtime_error("encode_text");
    // Only the first n bytes were written; the rest of the buffer is uninitialized.
    out.truncate(n);
    return out;
}

QByteArray make_zip(const ZipEntries& entries, bool store)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close gives up the archive's reference to the source. This extra one keeps the buffer
    // alive so that the finished archive can be read back from it.
    zip_source_keep(target);
    zip_t* z = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!z)
        throw std::runtime_error("zip_open_from_source");
    // The sources read the buffers at close, so the bytes must live until then.
    std::vector<QByteArray> keep;
    keep.reserve(std::size_t(entries.size()));
    for (const auto& e : entries) {
        // The copy shares its bytes with the entry, so it costs a reference count and no copy of
        // the data.
        keep.push_back(e.second);
        // The last argument, 0, tells libzip not to free the bytes: they belong to `keep`.
        zip_source_t* s = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t i = zip_file_add(z, e.first.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(z, zip_uint64_t(i), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The archive is compressed and written here, not while the entries are added, so the target
    // has nothing to read before this call.
    if (zip_close(z) != 0)
        throw std::runtime_error("zip_close");
    zip_stat_t st;
    zip_source_stat(target, &st);
    zip_source_open(target);
    QByteArray out(int(st.size), Qt::Uninitialized);
    zip_source_read(target, out.data(), st.size);
    zip_source_close(target);
    // Drops the reference that zip_source_keep took.
    zip_source_free(target);
    return out;
}

void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // WriteOnly alone empties a file that exists, so a test can write the same name again for its
    // next data row. A short write counts as a failure too.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("write_bytes");
}

QString write_fixture(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(dir).filePath(name);
    write_bytes(path, bytes);
    return path;
}

QString load_error(const QString& path, bool merge)
{
    // The rows read are thrown away; only the message matters. Exceptions other than SheetError
    // pass through to the caller, so they cannot look like an ordinary load failure.
    try {
        if (merge)
            read_merge_file(path);
        else
            read_recipient_file(path);
    } catch (const SheetError& e) {
        return e.message();
    }
    return QString();
}

QString list_read_difference(const QString& path)
{
    // Both reads can throw SheetError, and it is not caught here. A caller whose file may be
    // unreadable checks load_error first.
    const RecipientFile full = read_recipient_file(path);
    const RecipientBatch list = read_recipient_list(path);
    if (list.phone_count != full.phone_count || list.total_count != full.total_count)
        return QStringLiteral("counts %1/%2, full read %3/%4")
            .arg(list.phone_count)
            .arg(list.total_count)
            .arg(full.phone_count)
            .arg(full.total_count);
    // The sizes must agree before the loop, which uses one index for both lists. The order of the
    // recipients is compared as well, not just the set.
    if (list.compact.size() != full.unique_pairs.size())
        return QStringLiteral("%1 recipients, full read %2").arg(list.compact.size()).arg(full.unique_pairs.size());
    for (int i = 0; i < list.compact.size(); ++i) {
        const RecipientRow& row = list.compact.at(i);
        // An empty `phone` means that the number is held as an integer, which has no leading zero.
        // Padding to 11 digits restores it: 1012345678 becomes "01012345678".
        const QString phone =
            row.phone.isEmpty() ? QStringLiteral("%1").arg(row.number, 11, 10, QLatin1Char('0')) : row.phone;
        if (row.name != full.unique_pairs.at(i).first || phone != full.unique_pairs.at(i).second)
            return QStringLiteral("recipient %1: %2 %3").arg(i).arg(row.name, phone);
    }
    if (list.excluded.size() != full.excluded.size())
        return QStringLiteral("%1 excluded, full read %2").arg(list.excluded.size()).arg(full.excluded.size());
    for (int i = 0; i < list.excluded.size(); ++i) {
        const ExcludedEntry& a = list.excluded.at(i);
        const ExcludedEntry& b = full.excluded.at(i);
        if (a.number != b.number || a.read != b.read || a.reason != b.reason)
            return QStringLiteral("excluded %1: %2 %3").arg(a.number).arg(a.read);
    }
    return QString();
}

QString joined_rows(const QVector<QStringList>& rows)
{
    // Cells go in unescaped, so a line break in the result may come from inside a cell as well as
    // from the end of a row. Expected strings have to be written with that in mind.
    QStringList out;
    for (const QStringList& r : rows)
        out << r.join(QLatin1Char('|'));
    return out.join(QLatin1Char('\n'));
}

XlsxParts missing_drawing_parts(const QString& target)
{
    // The drawing's r:id has to equal the Id in sheet_rels, or the reference would lead nowhere
    // before the target is even looked at. xlsx_entries writes the relationship but no drawing
    // part. The title is an inline string, so no shared strings part is needed.
    XlsxParts p;
    p.sheet_data = QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>제목</t></is></c></row>");
    p.sheet_extra = QStringLiteral("<drawing r:id=\"rId1\"/>");
    p.sheet_rels = QStringLiteral("<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                                  "2006/relationships/drawing\" Target=\"%1\"/>")
                       .arg(target);
    return p;
}

namespace {

void put16(char* p, quint16 v)
{
    // The low byte goes first whatever the host's byte order: 0x0809 is written as 09 08. The
    // caller provides the two bytes of room.
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

void put32(char* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

QString xml_escape(const QString& s)
{
    // Needed for the shared strings, which are plain text. The other text fields of XlsxParts are
    // markup already and go in as they stand.
    return s.toHtmlEscaped();
}

const char* head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* ns_main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves both as the namespace of the r: prefix and as the start of the relationship types, such
// as ns_rel + "/styles".
const char* ns_rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

} // namespace

ZipEntries xlsx_entries(const XlsxParts& p)
{
    // The optional parts are guarded by the same emptiness tests as their relationships, so a
    // relationship and its part come and go together. A new optional part needs both.
    ZipEntries e;
    e << qMakePair(
        QStringLiteral("[Content_Types].xml"),
        utf8(
            QString::fromLatin1(head) +
            QStringLiteral(
                "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>")));
    e << qMakePair(
        QStringLiteral("_rels/.rels"),
        utf8(QString::fromLatin1(head) +
             QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"%1/officeDocument\" Target=\"xl/workbook.xml\"/>"
                            "</Relationships>")
                 .arg(QLatin1String(ns_rel))));
    e << qMakePair(QStringLiteral("xl/workbook.xml"),
                   utf8(QString::fromLatin1(head) +
                        QStringLiteral("<workbook xmlns=\"%1\" xmlns:r=\"%2\"><workbookPr%3/><sheets>"
                                       "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>%4</workbook>")
                            .arg(QLatin1String(ns_main), QLatin1String(ns_rel),
                                 p.date1904 ? QStringLiteral(" date1904=\"1\"") : QString(), p.workbook_extra)));
    // The ids are fixed: rId1 is the sheet, which workbook.xml refers to, rId2 the styles and rId3
    // the shared strings. Leaving one out does not renumber the others.
    QString rels =
        QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"%1/worksheet\" Target=\"%2\"/>")
            .arg(QLatin1String(ns_rel),
                 p.absolute ? QStringLiteral("/xl/worksheets/sheet1.xml") : QStringLiteral("worksheets/sheet1.xml"));
    if (!p.xf_formats.isEmpty())
        rels += QStringLiteral("<Relationship Id=\"rId2\" Type=\"%1/styles\" Target=\"styles.xml\"/>")
                    .arg(QLatin1String(ns_rel));
    if (!p.shared.isEmpty())
        rels += QStringLiteral("<Relationship Id=\"rId3\" Type=\"%1/sharedStrings\" Target=\"sharedStrings.xml\"/>")
                    .arg(QLatin1String(ns_rel));
    rels += QStringLiteral("</Relationships>");
    e << qMakePair(QStringLiteral("xl/_rels/workbook.xml.rels"), utf8(QString::fromLatin1(head) + rels));
    // One arg() call with several strings fills the markers in a single pass, so a percent sign
    // followed by a digit in the cell data stays as it is. Chained calls would scan the inserted
    // text again.
    e << qMakePair(QStringLiteral("xl/worksheets/sheet1.xml"),
                   utf8(QString::fromLatin1(head) +
                        QStringLiteral("<worksheet xmlns=\"%1\" xmlns:r=\"%2\"><sheetData>%3</sheetData>%4</worksheet>")
                            .arg(QLatin1String(ns_main), QLatin1String(ns_rel), p.sheet_data, p.sheet_extra)));
    if (!p.sheet_rels.isEmpty())
        e << qMakePair(
            QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"),
            utf8(QString::fromLatin1(head) +
                 QStringLiteral(
                     "<Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">%1</Relationships>")
                     .arg(p.sheet_rels)));
    if (!p.xf_formats.isEmpty()) {
        // One xf is written per list entry, in order, because a cell's style index is a position
        // in this list. The same id given twice makes two entries.
        QString xfs;
        for (int id : p.xf_formats)
            xfs += QStringLiteral("<xf numFmtId=\"%1\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>").arg(id);
        // The count is a number and needs an arg() call of its own between the string calls. The
        // later calls scan num_fmts again, so it must not hold a percent sign followed by a digit.
        e << qMakePair(QStringLiteral("xl/styles.xml"),
                       utf8(QString::fromLatin1(head) +
                            QStringLiteral("<styleSheet xmlns=\"%1\"><numFmts>%2</numFmts>"
                                           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\"/></cellStyleXfs>"
                                           "<cellXfs count=\"%3\">%4</cellXfs>%5</styleSheet>")
                                .arg(QLatin1String(ns_main), p.num_fmts)
                                .arg(p.xf_formats.size())
                                .arg(xfs, p.styles_extra)));
    }
    if (!p.shared.isEmpty()) {
        QString items;
        for (const QString& s : p.shared)
            items += QStringLiteral("<si><t>%1</t></si>").arg(xml_escape(s));
        // Both %2 markers are filled by the one call, so the two counts are equal and a repeated
        // string counts twice. The items go in last, so a percent sign in a shared string is not
        // scanned again.
        e << qMakePair(QStringLiteral("xl/sharedStrings.xml"),
                       utf8(QString::fromLatin1(head) +
                            QStringLiteral("<sst xmlns=\"%1\" count=\"%2\" uniqueCount=\"%2\">%3</sst>")
                                .arg(QLatin1String(ns_main))
                                .arg(p.shared.size())
                                .arg(items)));
    }
    return e;
}

void Biff::record(quint16 type, const QByteArray& data)
{
    // A record is a four-byte header, type and length, and then the data. xls_workbook_stream
    // relies on this when it adds 4 to find a record's first data byte. The length has 16 bits, so
    // longer data has to be split by the caller, as sst() does.
    out_ += u16(type);
    out_ += u16(quint16(data.size()));
    out_ += data;
}

void Biff::patch_u32(int offset, quint32 v)
{
    // The offset counts from the start of all the records, headers included, and four bytes must
    // already be there: the data of the very first record begins at offset 4.
    put32(out_.data() + offset, v);
}

QByteArray Biff::u16(quint16 v)
{
    QByteArray b(2, 0);
    put16(b.data(), v);
    return b;
}

QByteArray Biff::u32(quint32 v)
{
    QByteArray b(4, 0);
    put32(b.data(), v);
    return b;
}

QByteArray Biff::f64(double v)
{
    quint64 bits;
    // memcpy reads the double's bits without breaking the aliasing rules. The low half is stored
    // first, so 1.0, which is 0x3FF0000000000000, ends in the bytes F0 3F.
    std::memcpy(&bits, &v, sizeof bits);
    QByteArray b(8, 0);
    put32(b.data(), quint32(bits));
    put32(b.data() + 4, quint32(bits >> 32));
    return b;
}

namespace {

bool needs_utf16(const QString& s)
{
    // A single character above 0xFF makes the whole string two bytes per character, since the
    // option byte holds for all of it. "é" (0xE9) still fits in one byte, Hangul does not.
    for (QChar c : s) {
        if (c.unicode() > 0xFF)
            return true;
    }
    return false;
}

QByteArray chars(const QString& s, bool wide)
{
    // Narrow output keeps just the low byte, so `wide` may be false only when needs_utf16 said so
    // for the string.
    QByteArray b;
    for (QChar c : s) {
        if (wide)
            b += Biff::u16(c.unicode());
        else
            b += char(c.unicode());
    }
    return b;
}

} // namespace

QByteArray Biff::string(const QString& s, bool cch16)
{
    const bool wide = needs_utf16(s);
    // The count is in characters, not bytes: "제목" gives 02 00, the option byte 01 and four bytes
    // of text. The 8-bit count has room for at most 255 characters.
    QByteArray b = cch16 ? u16(quint16(s.size())) : QByteArray(1, char(s.size()));
    b += char(wide ? 1 : 0);
    b += chars(s, wide);
    return b;
}

QByteArray Biff::cell(quint16 row, quint16 col, quint16 xf)
{
    // The six bytes that a cell record begins with; the caller appends the cell's value.
    return u16(row) + u16(col) + u16(xf);
}

void Biff::sst(const QStringList& strings, int limit)
{
    // Characters may be split between records, a string's three-byte header may not. With a limit
    // of 20, a narrow string of 12 characters starts after the 8 count bytes and its header, so 9
    // characters fit; the next record holds an option byte and the other 3. The limit must be at
    // least 8, the size of the two counts.
    QVector<QByteArray> records;
    QByteArray current = u32(quint32(strings.size())) + u32(quint32(strings.size()));
    for (const QString& s : strings) {
        const bool wide = needs_utf16(s);
        const int width = wide ? 2 : 1;
        // A seam between two strings gets no extra option byte, because the next record begins
        // with the new string's own header.
        if (current.size() + 3 > limit) {
            records << current;
            current.clear();
        }
        current += u16(quint16(s.size()));
        current += char(wide ? 1 : 0);
        int done = 0;
        while (done < s.size()) {
            // The division rounds down, so a two-byte character is never cut: five bytes left take
            // two characters and the record ends one byte short.
            int fit = (limit - current.size()) / width;
            if (fit <= 0) {
                records << current;
                current = QByteArray(1, char(wide ? 1 : 0)); // the option byte after a seam
                fit = (limit - 1) / width;
            }
            const int take = std::min(fit, int(s.size()) - done);
            current += chars(s.mid(done, take), wide);
            done += take;
        }
    }
    records << current;
    for (int i = 0; i < records.size(); ++i)
        record(i == 0 ? 0x00FC : 0x003C, records[i]);
}

QByteArray xls_workbook_stream(const QVector<XlsSheet>& sheets, const QStringList& sst,
                               const QVector<QPair<int, QString>>& formats, const QVector<int>& xf_formats,
                               bool date1904, int sst_limit)
{
    Biff g;
    g.record(0x0809, Biff::u16(0x0600) + Biff::u16(0x0005) + QByteArray(12, 0));
    g.record(0x0022, Biff::u16(date1904 ? 1 : 0));
    for (const auto& f : formats)
        g.record(0x041E, Biff::u16(quint16(f.first)) + Biff::string(f.second));
    for (int ifmt : xf_formats)
        g.record(0x00E0, Biff::u16(0) + Biff::u16(quint16(ifmt)) + QByteArray(16, 0));
    QVector<int> offsets;
    for (const XlsSheet& s : sheets) {
        // The sheet's position is not known yet, so four zero bytes hold its place at the start of
        // the record's data. With 100 bytes written so far the header takes bytes 100 to 103 and
        // the place is 104.
        offsets << g.size() + 4;
        g.record(0x0085, Biff::u32(0) + QByteArray(1, 0) + QByteArray(1, 0) + Biff::string(s.name, false));
    }
    if (!sst.isEmpty())
        g.sst(sst, sst_limit);
    g.record(0x000A, QByteArray());
    QByteArray stream = g.bytes();
    for (int i = 0; i < sheets.size(); ++i) {
        // The stream's size before the sheet is appended is the sheet's start. The noted offsets
        // stay right because the globals come first and bytes are only added at the end.
        put32(stream.data() + offsets[i], quint32(stream.size()));
        Biff s;
        s.record(0x0809, Biff::u16(0x0600) + Biff::u16(0x0010) + QByteArray(12, 0));
        QByteArray body = s.bytes() + sheets[i].cells.bytes();
        Biff eof;
        eof.record(0x000A, QByteArray());
        stream += body + eof.bytes();
    }
    return stream;
}

namespace {

constexpr quint32 end_chain = 0xFFFFFFFE;
constexpr quint32 free_sect = 0xFFFFFFFF;
constexpr quint32 fat_sect = 0xFFFFFFFD;

struct CfbWriter {
    // The two vectors run in parallel while chains are added: fat[i] holds the number of the
    // sector that follows sectors[i].
    std::vector<QByteArray> sectors;
    std::vector<quint32> fat;

    quint32 add_chain(const QByteArray& data, bool loop = false)
    {
        // No data takes no sector, and the end mark is what the start fields then hold.
        if (data.isEmpty())
            return end_chain;
        const quint32 start = quint32(sectors.size());
        for (int off = 0; off < data.size(); off += 512) {
            QByteArray s = data.mid(off, 512);
            // The last sector is filled up with zeros: 700 bytes give one full sector and one of
            // 188 bytes and 324 zeros.
            s.append(QByteArray(512 - s.size(), 0));
            sectors.push_back(s);
            // The size after push_back is the number of the next sector, so each entry leads one
            // further. Three sectors from number 5 give 6, 7 and 8, and the 8 is then replaced by
            // the end mark.
            fat.push_back(quint32(sectors.size()));
        }
        fat.back() = end_chain;
        if (loop && sectors.size() - start >= 2)
            fat[start + 1] = start; // the second sector leads back to the first, long before the end
        return start;
    }
};

QByteArray dir_entry(const QString& name, int type, quint32 child, quint32 start, quint32 size)
{
    std::vector<char> e(128, 0);
    for (int i = 0; i < name.size(); ++i)
        put16(e.data() + 2 * i, name.at(i).unicode());
    // The length is in bytes and counts the closing zero, so "Workbook" has 18. The name field
    // ends at this offset, 64 bytes in, which leaves room for 31 characters.
    put16(e.data() + 0x40, quint16((name.size() + 1) * 2));
    e[0x42] = char(type);
    e[0x43] = 1; // black
    // Neither entry has siblings; the root reaches the stream through its child field alone.
    put32(e.data() + 0x44, free_sect);
    put32(e.data() + 0x48, free_sect);
    put32(e.data() + 0x4C, child);
    put32(e.data() + 0x74, start);
    put32(e.data() + 0x78, size);
    return QByteArray(e.data(), int(e.size()));
}

} // namespace

QByteArray compound_file(const QByteArray& stream, bool loop, const QString& name)
{
    // Sectors are numbered in the order they are written after the header: data chains, directory,
    // FAT, then DIFAT. The numbers are worked out from w.sectors.size(), so no chain may be added
    // once the FAT is counted.
    CfbWriter w;
    quint32 stream_start = end_chain;
    quint32 mini_start = end_chain;
    quint32 mini_size = 0;
    quint32 mini_fat_start = end_chain;
    quint32 mini_fat_count = 0;
    // The limit must equal the 4096 written in the header at 0x38, by which a reader decides
    // whether a start number belongs to the FAT or the mini FAT.
    if (stream.size() >= 4096) {
        stream_start = w.add_chain(stream, loop);
    } else if (!stream.isEmpty()) {
        QByteArray mini = stream;
        // The outer remainder turns 64 into 0 for a stream that already ends on a boundary: 100
        // bytes get 28 more, 128 get none.
        mini.append(QByteArray((64 - mini.size() % 64) % 64, 0));
        const int n = mini.size() / 64;
        QByteArray mini_fat;
        // Four mini sectors lead 1, 2, 3, end; with `loop` they lead 1, 0, 3, end, so a reader
        // goes round between the first two.
        for (int i = 0; i < n; ++i)
            mini_fat += Biff::u32(loop && i == 1 ? 0 : i + 1 < n ? quint32(i + 1) : end_chain);
        mini_start = w.add_chain(mini);
        mini_size = quint32(mini.size());
        mini_fat_start = w.add_chain(mini_fat);
        mini_fat_count = quint32((mini_fat.size() + 511) / 512);
        // This is a number in the mini stream, whose own place in the file is the root entry's
        // start.
        stream_start = 0;
    }
    // Four entries of 128 bytes fill one sector, the last two empty. The root's child, 1, is the
    // index of the stream's entry. The stream keeps its unpadded size, so readers drop the
    // padding.
    const QByteArray dir = dir_entry(QStringLiteral("Root Entry"), 5, 1, mini_start, mini_size) +
                           dir_entry(name, 2, free_sect, stream_start, quint32(stream.size())) + QByteArray(256, 0);
    const quint32 dir_start = w.add_chain(dir);
    // The FAT covers itself and the DIFAT sectors that list its sectors beyond the header's 109.
    quint32 fat_count = 1;
    quint32 difat_count = 0;
    // Looks for the smallest FAT with an entry for every sector, its own included. 127 data
    // sectors fit with one FAT sector (128 entries); 128 need two. The DIFAT count rounds up: 110
    // to 236 FAT sectors need one DIFAT sector, 237 need two.
    for (;;) {
        difat_count = fat_count > 109 ? (fat_count - 109 + 126) / 127 : 0;
        if (w.sectors.size() + fat_count + difat_count <= fat_count * 128)
            break;
        ++fat_count;
    }
    std::vector<quint32> fat_sectors;
    for (quint32 i = 0; i < fat_count; ++i) {
        fat_sectors.push_back(quint32(w.sectors.size() + i));
        w.fat.push_back(fat_sect);
    }
    const quint32 first_difat = quint32(w.sectors.size() + fat_count);
    for (quint32 i = 0; i < difat_count; ++i)
        w.fat.push_back(0xFFFFFFFC);
    // Fills the last FAT sector, so that the loop writing 128 entries per sector stays inside the
    // vector.
    while (w.fat.size() < fat_count * 128)
        w.fat.push_back(free_sect);
    std::vector<char> header(512, 0);
    const QByteArray magic = QByteArray::fromHex("d0cf11e0a1b11ae1");
    std::memcpy(header.data(), magic.constData(), 8);
    put16(header.data() + 0x18, 0x3E);
    put16(header.data() + 0x1A, 3);
    put16(header.data() + 0x1C, 0xFFFE);
    // The sector sizes as powers of two, 2^9 = 512 and 2^6 = 64 in the next field. They must match
    // the sizes that the chains were cut into.
    put16(header.data() + 0x1E, 9);
    put16(header.data() + 0x20, 6);
    put32(header.data() + 0x2C, fat_count);
    put32(header.data() + 0x30, dir_start);
    put32(header.data() + 0x38, 4096);
    put32(header.data() + 0x3C, mini_fat_start);
    put32(header.data() + 0x40, mini_fat_count);
    put32(header.data() + 0x44, difat_count ? first_difat : end_chain);
    put32(header.data() + 0x48, difat_count);
    // 109 numbers from 0x4C fill the header exactly to its 512 bytes.
    for (int i = 0; i < 109; ++i)
        put32(header.data() + 0x4C + 4 * i, i < int(fat_sectors.size()) ? fat_sectors[std::size_t(i)] : free_sect);
    QByteArray out(header.data(), int(header.size()));
    for (const QByteArray& s : w.sectors)
        out += s;
    for (quint32 i = 0; i < fat_count; ++i) {
        std::vector<char> s(512, 0);
        for (int k = 0; k < 128; ++k)
            put32(s.data() + 4 * k, w.fat[i * 128 + std::size_t(k)]);
        out += QByteArray(s.data(), int(s.size()));
    }
    for (quint32 d = 0; d < difat_count; ++d) {
        std::vector<char> s(512, 0);
        for (quint32 k = 0; k < 127; ++k) {
            // The first DIFAT sector goes on where the header stops, with FAT sectors 109 to 235,
            // and the second begins at 236. The last four bytes of each lead to the next DIFAT
            // sector.
            const quint32 i = 109 + d * 127 + k;
            put32(s.data() + 4 * k, i < fat_count ? fat_sectors[i] : free_sect);
        }
        put32(s.data() + 508, d + 1 < difat_count ? first_difat + d + 1 : end_chain);
        out += QByteArray(s.data(), int(s.size()));
    }
    return out;
}
