/*
 * Walks the workbook stream's records up to the first EOF and gathers what the sheets' cells refer
 * to: date mode, code page, number formats by XF index, the sheet list and the shared strings. The
 * string table is first kept as undecoded segments; decode_sst turns it into texts, either inside
 * read_globals or later, when the caller asked for that. workbook_stream supplies the bytes
 * beforehand, and sheet_head starts a Sheet from the result.
 */
#include "lib/sheets/xls_globals.h"

#include "lib/sheets/compound_file.h"

#include <algorithm>
#include <map>
#include <utility>

namespace xls {

namespace {

constexpr quint16 biff5_version = 0x0500;
constexpr quint16 biff8_version = 0x0600;

// The globals but the shared strings' texts; a failure after the SST record waits for them, so that a
// damaged string table is reported first, as where it stands in the file.
void read_globals_records(const QByteArray& stream, Globals& g)
{
    Records records(stream);
    RecordView r;
    if (!records.next(r) || r.type != rec_bof || r.size < 4)
        damaged(QStringLiteral("BOF 레코드가 없습니다"));
    if (u16(r.data) == biff5_version)
        g.biff5 = true;
    else if (u16(r.data) != biff8_version)
        throw SheetError(
            QStringLiteral("지원하지 않는 옛 .xls 형식입니다 (Excel 5.0 이후 형식으로 다시 저장해 주세요)."));
    // BIFF5 sheet names and formats wait for the code page, which may come after them.
    struct Pending {
        // Counted from the stream's start, past the record's four-byte header.
        int offset;
        int size;
    };
    std::vector<std::pair<SheetInfo, Pending>> biff5_sheets;
    std::map<int, Pending> biff5_formats;
    std::map<int, QString> formats;
    std::vector<int> xf_ifmt;
    while (records.next(r)) {
        switch (r.type) {
        case rec_eof:
            // Leaves the switch and the loop together. A stream that ends without an EOF record
            // reaches the same label, so what was read still counts.
            goto done;
        case rec_filepass:
            throw SheetError(
                QStringLiteral("암호가 걸린 .xls 파일은 읽을 수 없습니다. 암호를 풀고 다시 저장해 주세요."));
        case rec_datemode:
            if (r.size >= 2)
                g.date1904 = u16(r.data) == 1;
            break;
        case rec_codepage:
            if (r.size >= 2)
                g.bytes.set_codepage(u16(r.data));
            break;
        case rec_boundsheet:
            if (r.size >= 7) {
                SheetInfo info;
                info.offset = u32(r.data);
                info.type = uchar(r.data[5]);
                if (g.biff5)
                    biff5_sheets.push_back({info, {r.offset + 4, r.size}});
                else if (r.size >= 8) {
                    info.name = record_string(r.data, r.size, 6, false);
                    g.sheets.push_back(info);
                }
            }
            break;
        case rec_format:
            if (g.biff5 && r.size >= 3)
                biff5_formats[u16(r.data)] = {r.offset + 4, r.size};
            else if (r.size >= 5)
                formats[u16(r.data)] = record_string(r.data, r.size, 2, true);
            break;
        case rec_xf:
            // Cells name their XF in 16 bits, so no cell could refer to an entry past 65536.
            if (r.size >= 4 && xf_ifmt.size() < 65536)
                xf_ifmt.push_back(u16(r.data + 2));
            break;
        case rec_sst: {
            if (r.size < 8)
                damaged(QStringLiteral("SST 레코드가 잘렸습니다"));
            if (g.sst_records)
                decode_sst(g); // a second table follows the first
            const quint32 unique = u32(r.data + 4);
            Segments s;
            s.add(r.data + 8, r.size - 8);
            qint64 bytes = r.size - 8;
            // The type is peeked at first, so the record after the table stays for the outer loop.
            while (records.peek_type(rec_continue) && records.next(r)) {
                s.add(r.data, r.size);
                bytes += r.size;
            }
            g.sst_records = std::move(s);
            // A string takes three bytes at the least, whatever the count says.
            g.sst_expected = std::size_t(std::min<qint64>({unique, bytes / 3, sheet_limits::max_cells}));
            break;
        }
        default:
            break;
        }
    }
done:
    // By now the whole substream is read, so these names and formats use the last code page it
    // set, wherever that record stood.
    for (auto& [info, at] : biff5_sheets) {
        info.name = g.bytes.counted(stream.constData() + at.offset, at.size, 6, false);
        g.sheets.push_back(info);
    }
    for (const auto& [ifmt, at] : biff5_formats)
        formats[ifmt] = g.bytes.counted(stream.constData() + at.offset, at.size, 2, false);
    // Keeps the XF records' order, as cells index this list. A format defined in the file wins
    // over the built-in one of the same number.
    for (int ifmt : xf_ifmt) {
        const auto it = formats.find(ifmt);
        g.xf_formats.push_back(classify_number_format(it != formats.end() ? it->second : builtin_number_format(ifmt)));
    }
    // cell_at falls back to entry 0 for an XF out of range, so that entry has to exist.
    if (g.xf_formats.empty())
        g.xf_formats.push_back(classify_number_format(builtin_number_format(0)));
}

} // namespace

// Appends the pending table to g.sst, so a second table's indexes go on from the first's. Without
// a pending table it does nothing, which makes a repeated call harmless.
void decode_sst(Globals& g)
{
    if (!g.sst_records)
        return;
    Segments s = std::move(*g.sst_records);
    g.sst_records.reset(); // decoded once, also when it fails
    // Room, not a limit: a table that claims 1,000,000 strings in 3,000 bytes reserves at most
    // 1,000.
    g.sst.reserve(g.sst.size() + g.sst_expected);
    while (!s.at_end()) {
        if ((g.sst.size() & 4095) == 0)
            stop_point();
        QString text = s.string(true, true);
        g.sst_chars += text.size();
        if (g.sst_chars > sheet_limits::max_text_chars || g.sst.size() >= std::size_t(sheet_limits::max_cells))
            throw SheetError(QStringLiteral(".xls 파일의 문자열이 너무 많습니다."));
        g.sst.push_back(std::move(text));
    }
}

// With `later_sst` the table may come back undecoded in sst_records; decode_sst has to run before
// a shared string is looked up.
Globals read_globals(const QByteArray& stream, bool later_sst)
{
    Globals g;
    try {
        read_globals_records(stream, g);
    } catch (const SheetError&) {
        // An error thrown here replaces the caught one; otherwise the caught one goes on.
        decode_sst(g);
        throw;
    }
    if (!later_sst)
        decode_sst(g);
    return g;
}

// The newer stream name is tried first, so a file that holds both is read from "Workbook".
QByteArray workbook_stream(const QByteArray& file)
{
    CompoundFile cfb(file);
    if (std::optional<QByteArray> s = cfb.stream(QStringLiteral("Workbook")))
        return *s;
    // Excel 5.0/95.
    if (std::optional<QByteArray> s = cfb.stream(QStringLiteral("Book")))
        return *s;
    throw SheetError(QStringLiteral("엑셀 통합 문서가 아닙니다 (Workbook 스트림이 없습니다)."));
}

std::vector<SheetInfo> worksheets(const Globals& g)
{
    std::vector<SheetInfo> out;
    for (const SheetInfo& s : g.sheets) {
        if (s.type == 0)
            out.push_back(s);
    }
    return out;
}

// Strings are left for later only where a second thread can decode them; an unknown thread count
// reads as 0 and decodes them at once.
Globals read_sheet_globals(const QByteArray& stream)
{
    return read_globals(stream, std::thread::hardware_concurrency() >= 2);
}

// `index` counts from zero within `sheets`, the message from one: index 2 of two sheets reports
// sheet 3.
Sheet sheet_head(const Globals& g, const std::vector<SheetInfo>& sheets, int index)
{
    if (index < 0 || std::size_t(index) >= sheets.size())
        throw SheetError(QStringLiteral("%1번째 시트가 없습니다.").arg(index + 1));
    Sheet sheet;
    sheet.source = SheetSource::Xls;
    sheet.name = sheets[std::size_t(index)].name;
    sheet.date1904 = g.date1904;
    sheet.formats = g.xf_formats;
    return sheet;
}

} // namespace xls
