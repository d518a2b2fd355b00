#include "lib/sheets/xls_reader.h"

#include "lib/sheets/cell_text.h"
#include "lib/sheets/compound_file.h"
#include "lib/sheets/csv_reader.h"
#include "lib/sheets/number_texts.h"
#include "lib/thread/work_stop.h"

#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <exception>
#include <thread>

#include <cstring>
#include <optional>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr qint64 max_xls_bytes = qint64(512) << 20;

enum Record : quint16 {
    rec_formula = 0x0006,
    rec_eof = 0x000A,
    rec_datemode = 0x0022,
    rec_codepage = 0x0042,
    rec_filepass = 0x002F,
    rec_continue = 0x003C,
    rec_boundsheet = 0x0085,
    rec_mulrk = 0x00BD,
    rec_mulblank = 0x00BE,
    rec_rstring = 0x00D6,
    rec_xf = 0x00E0,
    rec_sst = 0x00FC,
    rec_labelsst = 0x00FD,
    rec_blank = 0x0201,
    rec_number = 0x0203,
    rec_label = 0x0204,
    rec_boolerr = 0x0205,
    rec_string = 0x0207,
    rec_rk = 0x027E,
    rec_format = 0x041E,
    rec_bof = 0x0809,
};

[[noreturn]] void damaged(const QString& why)
{
    throw SheetError(QStringLiteral("손상된 .xls 파일입니다 (%1).").arg(why));
}

quint16 u16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 u32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

double f64(const char* p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double rk_value(quint32 rk)
{
    double v;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100.0 : v;
}

struct RecordView {
    quint16 type = 0;
    const char* data = nullptr;
    int size = 0;
    int offset = 0; // of the record header in the stream
};

// Walks the records of the workbook stream.
class Records {
public:
    explicit Records(const QByteArray& stream) : s_(stream) {}

    bool next(RecordView& r)
    {
        if (pos_ + 4 > s_.size())
            return false;
        r.offset = pos_;
        r.type = u16(s_.constData() + pos_);
        r.size = u16(s_.constData() + pos_ + 2);
        if (pos_ + 4 + r.size > s_.size())
            damaged(QStringLiteral("레코드가 잘렸습니다"));
        r.data = s_.constData() + pos_ + 4;
        pos_ += 4 + r.size;
        return true;
    }
    bool peek_type(quint16 type) const { return pos_ + 4 <= s_.size() && u16(s_.constData() + pos_) == type; }
    void seek(int pos) { pos_ = pos; }
    int size() const { return s_.size(); }

private:
    const QByteArray& s_;
    int pos_ = 0;
};

// A record's bytes followed by those of its CONTINUE records, read across the seams. A string's
// characters that cross a seam go on after a fresh option byte (compressed or UTF-16).
class Segments {
public:
    void add(const char* data, int size)
    {
        if (size > 0)
            parts_.push_back({data, size});
    }

    bool at_end() const { return part_ >= parts_.size() || (part_ + 1 == parts_.size() && pos_ >= parts_[part_].size); }

    void read(char* out, int n)
    {
        while (n > 0) {
            next_part_if_done();
            if (part_ >= parts_.size())
                damaged(QStringLiteral("문자열 레코드가 잘렸습니다"));
            const Part& p = parts_[part_];
            const int take = std::min(n, p.size - pos_);
            std::memcpy(out, p.data + pos_, std::size_t(take));
            out += take;
            n -= take;
            pos_ += take;
        }
    }
    quint8 byte()
    {
        char c;
        read(&c, 1);
        return quint8(c);
    }
    quint16 word()
    {
        char b[2];
        read(b, 2);
        return u16(b);
    }
    quint32 dword()
    {
        char b[4];
        read(b, 4);
        return u32(b);
    }
    void skip(qint64 n)
    {
        while (n > 0) {
            next_part_if_done();
            if (part_ >= parts_.size())
                damaged(QStringLiteral("문자열 레코드가 잘렸습니다"));
            const int take = int(std::min<qint64>(n, parts_[part_].size - pos_));
            n -= take;
            pos_ += take;
        }
    }

    // XLUnicodeString (cch 16-bit or 8-bit), or with `extended` the SST's rich extended form (its
    // formatting runs and phonetic block skipped).
    QString string(bool cch16, bool extended)
    {
        QString whole;
        if (string_in_part(cch16, extended, &whole))
            return whole;
        const int cch = cch16 ? word() : byte();
        quint8 flags = byte();
        int runs = 0;
        qint64 ext = 0;
        if (extended && (flags & 0x08))
            runs = word();
        if (extended && (flags & 0x04))
            ext = dword();
        QString out;
        out.reserve(cch);
        int left = cch;
        while (left > 0) {
            if (part_ < parts_.size() && pos_ >= parts_[part_].size) {
                // A seam inside the characters: the next part starts with an option byte.
                ++part_;
                pos_ = 0;
                if (part_ >= parts_.size())
                    break;
                flags = quint8(parts_[part_].data[0]);
                pos_ = 1;
            }
            if (part_ >= parts_.size())
                break;
            const Part& p = parts_[part_];
            const int width = (flags & 0x01) ? 2 : 1;
            const int available = (p.size - pos_) / width;
            if (available == 0) {
                pos_ = p.size; // half a character before a seam: nothing to read
                continue;
            }
            const int take = std::min(left, available);
            const char* d = p.data + pos_;
            if (width == 2) {
                const int at = out.size();
                out.resize(at + take);
                qFromLittleEndian<quint16>(d, take, out.data() + at);
            } else {
                out += QLatin1String(d, take);
            }
            left -= take;
            pos_ += take * width;
        }
        if (left > 0)
            damaged(QStringLiteral("문자열이 잘렸습니다"));
        skip(qint64(runs) * 4 + ext);
        return out;
    }

private:
    struct Part {
        const char* data;
        int size;
    };

    // string() for one that lies whole in the current part, with its runs and phonetic block: most do.
    bool string_in_part(bool cch16, bool extended, QString* out)
    {
        next_part_if_done();
        if (part_ >= parts_.size())
            return false;
        const char* d = parts_[part_].data + pos_;
        const int left = parts_[part_].size - pos_;
        int head = cch16 ? 3 : 2;
        if (left < head)
            return false;
        const int cch = cch16 ? u16(d) : uchar(d[0]);
        const quint8 flags = quint8(d[head - 1]);
        qint64 skipped = 0;
        if (extended && (flags & 0x08)) {
            if (left < head + 2)
                return false;
            skipped += qint64(u16(d + head)) * 4;
            head += 2;
        }
        if (extended && (flags & 0x04)) {
            if (left < head + 4)
                return false;
            skipped += u32(d + head);
            head += 4;
        }
        const int width = (flags & 0x01) ? 2 : 1;
        const qint64 end = head + qint64(cch) * width + skipped;
        if (end > left)
            return false; // across a seam: the general path
        if (width == 2) {
            *out = QString(cch, Qt::Uninitialized);
            qFromLittleEndian<quint16>(d + head, cch, out->data());
        } else {
            *out = QString::fromLatin1(d + head, cch);
        }
        pos_ += int(end);
        return true;
    }
    void next_part_if_done()
    {
        while (part_ < parts_.size() && pos_ >= parts_[part_].size) {
            ++part_;
            pos_ = 0;
        }
    }

    std::vector<Part> parts_;
    std::size_t part_ = 0;
    int pos_ = 0;
};

// A short string inside one record: cch (8 or 16 bit), option byte, characters.
QString record_string(const char* data, int size, int offset, bool cch16)
{
    Segments s;
    s.add(data + offset, size - offset);
    return s.string(cch16, false);
}

struct SheetInfo {
    QString name;
    quint32 offset = 0;
    int type = 0;
};

// Excel 5.0/95 (BIFF5) keeps its texts as bytes in the workbook's code page; BIFF8 as XLUnicodeString.
class ByteStrings {
public:
    void set_codepage(int codepage) { codepage_ = codepage; }

    QString decode(const char* data, int size) const
    {
        bool ascii = true;
        for (int i = 0; i < size && ascii; ++i)
            ascii = uchar(data[i]) < 0x80;
        if (ascii)
            return QString::fromLatin1(data, size);
        const std::optional<QString> text = decode_strict(QByteArray::fromRawData(data, size), encoding());
        if (!text)
            damaged(QStringLiteral("코드 페이지 %1로 읽을 수 없는 문자열이 있습니다").arg(codepage_));
        return *text;
    }
    // A count (8 or 16 bit) and that many bytes at `offset`.
    QString counted(const char* data, int size, int offset, bool cch16) const
    {
        const int head = cch16 ? 2 : 1;
        if (offset + head > size)
            damaged(QStringLiteral("문자열이 잘렸습니다"));
        const int n = cch16 ? u16(data + offset) : uchar(data[offset]);
        if (offset + head + n > size)
            damaged(QStringLiteral("문자열이 잘렸습니다"));
        return decode(data + offset + head, n);
    }

private:
    QString encoding() const
    {
        static const std::pair<int, const char*> named[] = {
            {949, "cp949"}, {367, "US-ASCII"}, {1200, "UTF-16LE"}, {10000, "macintosh"}, {32768, "macintosh"}};
        for (const auto& [codepage, name] : named) {
            if (codepage == codepage_)
                return QString::fromLatin1(name);
        }
        const bool windows = codepage_ == 874 || codepage_ == 932 || codepage_ == 936 || codepage_ == 950 ||
                             (codepage_ >= 1250 && codepage_ <= 1258);
        return (windows ? QStringLiteral("windows-%1") : QStringLiteral("cp%1")).arg(codepage_);
    }

    int codepage_ = 1252; // what Excel assumes without a CODEPAGE record
};

struct Globals {
    std::vector<SheetInfo> sheets;
    // The shared strings' records, decoded by decode_sst into `sst`.
    std::optional<Segments> sst_records;
    std::size_t sst_expected = 0; // strings in sst_records, as their count has it
    std::vector<QString> sst;
    qint64 sst_chars = 0;
    std::vector<NumberFormat> xf_formats;
    bool date1904 = false;
    bool biff5 = false;
    ByteStrings bytes;
};

constexpr quint16 biff5_version = 0x0500;
constexpr quint16 biff8_version = 0x0600;

void decode_sst(Globals& g)
{
    if (!g.sst_records)
        return;
    Segments s = std::move(*g.sst_records);
    g.sst_records.reset(); // decoded once, also when it fails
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
    for (auto& [info, at] : biff5_sheets) {
        info.name = g.bytes.counted(stream.constData() + at.offset, at.size, 6, false);
        g.sheets.push_back(info);
    }
    for (const auto& [ifmt, at] : biff5_formats)
        formats[ifmt] = g.bytes.counted(stream.constData() + at.offset, at.size, 2, false);
    for (int ifmt : xf_ifmt) {
        const auto it = formats.find(ifmt);
        g.xf_formats.push_back(classify_number_format(it != formats.end() ? it->second : builtin_number_format(ifmt)));
    }
    if (g.xf_formats.empty())
        g.xf_formats.push_back(classify_number_format(builtin_number_format(0)));
}

// With `later_sst`, the shared strings are left for decode_sst.
Globals read_globals(const QByteArray& stream, bool later_sst)
{
    Globals g;
    try {
        read_globals_records(stream, g);
    } catch (const SheetError&) {
        decode_sst(g);
        throw;
    }
    if (!later_sst)
        decode_sst(g);
    return g;
}

// Holds the texts of the cells' own records (LABEL, RSTRING, STRING) to the limit of all strings; the shared
// strings count theirs as they are decoded.
class TextBudget {
public:
    void count_text(const QString& s) { count(s.size()); }
    void count(qint64 chars)
    {
        chars_ += chars;
        if (chars_ > sheet_limits::max_text_chars)
            throw SheetError(QStringLiteral(".xls 파일의 문자열이 너무 많습니다."));
    }
    qint64 counted() const { return chars_; }

private:
    qint64 chars_ = 0;
};

// A LABELSST cell, given its text once the shared strings are decoded.
struct SstRef {
    quint32 cell; // in Sheet::cells
    quint32 index;
};

// The cells as they are read, into Sheet::cells.
class SheetBuilder : public TextBudget {
public:
    SheetBuilder(Sheet& sheet, std::vector<SstRef>& sst_refs) : sheet_(sheet), sst_refs_(sst_refs) {}

    void reserve(std::size_t cells) { sheet_.cells.reserve(cells); }
    void add(Cell&& cell)
    {
        if (sheet_.cells.size() >= std::size_t(sheet_limits::max_cells))
            throw SheetError(QStringLiteral(".xls 시트의 셀이 너무 많습니다."));
        sheet_.cells.push_back(std::move(cell));
    }
    void add_shared(Cell&& cell, quint32 index)
    {
        // Before add(): a number out of range is reported before a cell too many.
        sst_refs_.push_back({quint32(sheet_.cells.size()), index});
        add(std::move(cell));
    }
    // A FORMULA cell whose text follows in a STRING record.
    void add_awaiting_text(Cell&& cell)
    {
        add(std::move(cell));
        awaiting_ = sheet_.cells.size() - 1;
    }
    void give_awaited_text(QString&& text) { sheet_.cells[awaiting_].text = std::move(text); }
    void note_valueless(std::uint32_t row, std::uint32_t column) { sheet_.note_valueless(row, column); }

private:
    Sheet& sheet_;
    std::vector<SstRef>& sst_refs_;
    std::size_t awaiting_ = 0;
};

// Cells out of row and column order, or a position written twice: the sheet goes the general way.
struct NotInOrder {};

// The sheet's rectangle of texts rendered straight from the records, for a sheet whose cells come in row
// and column order, each position once, as every writer stores them. The same rows as rendering the
// finished Sheet, without holding its cells; anything else throws NotInOrder.
class RowSink : public TextBudget {
public:
    using Render = QString (*)(const Sheet&, const Cell&);

    // `from_first_cell`: the rows begin at the first cell's (a later part of the sheet), else at the top.
    RowSink(const Sheet& head, Render render, bool from_first_cell = false)
        : head_(head), render_(render), from_first_cell_(from_first_cell)
    {
    }

    void reserve(std::size_t) {}
    void add(Cell&& cell)
    {
        place(cell);
        row_.append(numbers_.text(head_, cell, render_));
    }
    void add_shared(Cell&& cell, quint32 index)
    {
        place(cell);
        row_.append(QString());
        shared_.push_back({cell.row, cell.column, cell.format, index});
    }
    void add_awaiting_text(Cell&& cell)
    {
        awaiting_ = cell;
        add(std::move(cell));
    }
    void give_awaited_text(QString&& text)
    {
        awaiting_.text = std::move(text);
        text_at(awaiting_.row, awaiting_.column) = render_(head_, awaiting_);
    }
    void note_valueless(std::uint32_t row, std::uint32_t column)
    {
        used_rows_ = std::max<qint64>(used_rows_, qint64(row) + 1);
        used_columns_ = std::max<qint64>(used_columns_, qint64(column) + 1);
    }

    // The LABELSST cells' texts, once the shared strings are decoded.
    // A text that only one cell of the sheet takes (`uses` 1, from count_shared_uses) is moved into it.
    void give_shared_texts(std::vector<QString>& sst, const std::vector<std::uint8_t>& uses)
    {
        close_row();
        for (const Shared& s : shared_) {
            if (s.index >= sst.size())
                throw NotInOrder(); // the general path reports it
            Cell cell;
            cell.kind = CellKind::Text;
            cell.row = s.row;
            cell.column = s.column;
            cell.format = s.format;
            if (uses[s.index] == 1)
                cell.text = std::move(sst[s.index]);
            else
                cell.text = sst[s.index];
            text_at(s.row, s.column) = render_(head_, cell);
        }
        shared_ = {};
    }

    // How many cells of the parts take each shared string: 0, 1 or 2 for more.
    static std::vector<std::uint8_t> count_shared_uses(const std::vector<std::unique_ptr<RowSink>>& parts,
                                                       std::size_t strings)
    {
        std::vector<std::uint8_t> uses(strings);
        for (const std::unique_ptr<RowSink>& part : parts) {
            for (const Shared& s : part->shared_) {
                if (s.index < strings && uses[s.index] < 2)
                    ++uses[s.index];
            }
        }
        return uses;
    }

    // The rows of the sheet's parts, in order: to the extent of every cell the sheet has with `used`, else of
    // those with a value.
    static QVector<QStringList> joined_rows(const std::vector<std::unique_ptr<RowSink>>& parts, bool used)
    {
        qint64 rows = 0;
        qint64 columns = 0;
        qint64 used_rows = 0;
        qint64 used_columns = 0;
        qint64 chars = 0;
        for (const std::unique_ptr<RowSink>& part : parts) {
            part->close_row();
            if (part->started_) {
                if (part->base_ < rows)
                    throw NotInOrder();
                rows = part->base_ + part->rows_.size();
            }
            columns = std::max(columns, part->width_);
            used_rows = std::max(used_rows, part->used_rows_);
            used_columns = std::max(used_columns, part->used_columns_);
            chars += part->counted();
        }
        if (chars > sheet_limits::max_text_chars)
            throw NotInOrder();
        check_sheet_extent(rows, columns);
        if (used) {
            rows = std::max(rows, used_rows);
            columns = std::max(columns, used_columns);
            check_sheet_extent(rows, columns);
        }
        QVector<QStringList> out;
        out.reserve(int(rows));
        for (const std::unique_ptr<RowSink>& part : parts) {
            if (!part->started_)
                continue;
            while (out.size() < int(part->base_))
                out.append(QStringList());
            for (QStringList& row : part->rows_)
                out.append(std::move(row));
            part->rows_ = {};
        }
        while (out.size() < rows)
            out.append(QStringList());
        for (QStringList& row : out) {
            row.reserve(int(columns));
            while (row.size() < columns)
                row.append(QString());
        }
        return out;
    }

private:
    struct Shared {
        std::uint32_t row;
        std::uint32_t column;
        std::uint32_t format;
        quint32 index;
    };

    // Starts the cell's row if it is a new one, and fills the row up to the cell's column.
    void place(const Cell& cell)
    {
        if (started_ && (cell.row < row_at_ || (cell.row == row_at_ && cell.column < next_column_)))
            throw NotInOrder();
        width_ = std::max<qint64>(width_, qint64(cell.column) + 1);
        // Beyond the limits the general path reports the extent as it reports it.
        if (width_ > sheet_limits::max_columns || (qint64(cell.row) + 1) * width_ > sheet_limits::max_cells)
            throw NotInOrder();
        if (!started_ || cell.row != row_at_) {
            close_row();
            if (!started_ && from_first_cell_)
                base_ = cell.row;
            while (base_ + std::uint32_t(rows_.size()) < cell.row)
                rows_.append(QStringList());
            row_ = QStringList();
            row_.reserve(int(width_));
            row_at_ = cell.row;
            started_ = true;
            row_open_ = true;
        }
        while (row_.size() < int(cell.column))
            row_.append(QString());
        next_column_ = cell.column + 1;
    }
    QString& text_at(std::uint32_t row, std::uint32_t column)
    {
        return row_open_ && row == row_at_ ? row_[int(column)] : rows_[int(row - base_)][int(column)];
    }
    void close_row()
    {
        if (row_open_)
            rows_.append(std::move(row_));
        row_open_ = false;
    }

    const Sheet& head_;
    Render render_;
    NumberTexts numbers_;
    const bool from_first_cell_;
    std::uint32_t base_ = 0;    // the row of rows_[0]
    QVector<QStringList> rows_; // from base_, before row_at_ while row_open_
    QStringList row_;           // row_at_'s, as far as read
    bool row_open_ = false;
    std::uint32_t row_at_ = 0;
    std::uint32_t next_column_ = 0;
    bool started_ = false;
    qint64 width_ = 0;
    qint64 used_rows_ = 0;
    qint64 used_columns_ = 0;
    std::vector<Shared> shared_;
    Cell awaiting_;
};

Cell cell_at(const Globals& g, quint16 row, quint16 column, quint16 xf, CellKind kind)
{
    Cell cell;
    cell.row = row;
    cell.column = column;
    cell.format = xf < g.xf_formats.size() ? xf : 0;
    cell.kind = kind;
    return cell;
}

// The cell of a record that opens with row, column and XF.
Cell cell_of(const Globals& g, const char* data, CellKind kind)
{
    return cell_at(g, u16(data), u16(data + 2), u16(data + 4), kind);
}

// A record that holds cells, and their row.
bool cells_row(const RecordView& r, int& row)
{
    switch (r.type) {
    case rec_number:
    case rec_rk:
    case rec_mulrk:
    case rec_labelsst:
    case rec_label:
    case rec_rstring:
    case rec_boolerr:
    case rec_formula:
        if (r.size < 2)
            return false;
        row = u16(r.data);
        return true;
    default:
        return false;
    }
}

// Of a sheet read in parts at once, the records from the first record of cells at or past `from` (a stream
// offset) that starts a row, to the first such record at or past `to`. Every part finds them alike.
struct SheetPart {
    qint64 from = -1; // -1: from the sheet's start
    qint64 to = -1;   // -1: to the sheet's end
};

// The shared strings stay out of reach: they may be being decoded meanwhile (read_beside_sst). `stop`
// throws WorkStopped when the read is to end.
template <typename Sink, typename Stop>
void read_cells(const QByteArray& stream, const SheetInfo& info, const Globals& g, Sink& b, Stop stop,
                SheetPart part = {})
{
    Records records(stream);
    if (info.offset >= quint32(stream.size()))
        damaged(QStringLiteral("시트 위치가 스트림 밖에 있습니다"));
    records.seek(int(info.offset));
    RecordView r;
    if (!records.next(r) || r.type != rec_bof)
        damaged(QStringLiteral("시트의 BOF 레코드가 없습니다"));
    // A cell record takes 10 to 20 bytes; only address space until the cells arrive.
    b.reserve(std::size_t(std::min<qint64>((stream.size() - qint64(info.offset)) / 14, 2'000'000)));
    int depth = 1;
    bool awaiting = false; // the last FORMULA cell's text follows in a STRING record
    // In a later part until its first FORMULA: a STRING may belong to the part before.
    bool inherited = part.from >= 0;
    bool skipping = part.from >= 0;
    int last_row = -1;
    for (unsigned n = 0; records.next(r); ++n) {
        if ((n & 1023) == 0)
            stop(); // a look at the thread: not at every one of a million records
        if (r.type == rec_bof) {
            ++depth; // an embedded chart's substream
            continue;
        }
        if (r.type == rec_eof) {
            if (--depth == 0)
                break;
            continue;
        }
        if (depth > 1)
            continue;
        if (part.from >= 0 || part.to >= 0) {
            int row;
            if (cells_row(r, row)) {
                if (last_row >= 0 && row != last_row) {
                    if (skipping && r.offset >= part.from)
                        skipping = false;
                    if (!skipping && part.to >= 0 && r.offset >= part.to)
                        return;
                }
                last_row = row;
            }
            if (skipping)
                continue;
        }
        switch (r.type) {
        case rec_number:
            if (r.size >= 14) {
                Cell c = cell_of(g, r.data, CellKind::Number);
                c.number = f64(r.data + 6);
                b.add(std::move(c));
            }
            break;
        case rec_rk:
            if (r.size >= 10) {
                Cell c = cell_of(g, r.data, CellKind::Number);
                c.number = rk_value(u32(r.data + 6));
                b.add(std::move(c));
            }
            break;
        case rec_mulrk:
            if (r.size >= 6) {
                const quint16 row = u16(r.data);
                const quint16 first = u16(r.data + 2);
                const int n = (r.size - 6) / 6;
                for (int i = 0; i < n; ++i) {
                    const char* p = r.data + 4 + 6 * i;
                    Cell c = cell_at(g, row, quint16(first + i), u16(p), CellKind::Number);
                    c.number = rk_value(u32(p + 2));
                    b.add(std::move(c));
                }
            }
            break;
        case rec_blank:
            // A formatted cell without a value: the merge tab keeps its column.
            if (r.size >= 6)
                b.note_valueless(u16(r.data), u16(r.data + 2));
            break;
        case rec_mulblank:
            if (r.size >= 8) {
                const int n = (r.size - 6) / 2;
                if (n > 0)
                    b.note_valueless(u16(r.data), std::uint32_t(u16(r.data + 2)) + std::uint32_t(n - 1));
            }
            break;
        case rec_labelsst:
            if (r.size >= 10)
                b.add_shared(cell_of(g, r.data, CellKind::Text), u32(r.data + 6));
            break;
        case rec_label:
        case rec_rstring:
            if (r.size >= (g.biff5 ? 8 : 9)) {
                QString text =
                    g.biff5 ? g.bytes.counted(r.data, r.size, 6, true) : record_string(r.data, r.size, 6, true);
                b.count_text(text);
                Cell c = cell_of(g, r.data, CellKind::Text);
                c.text = std::move(text);
                b.add(std::move(c));
            }
            break;
        case rec_boolerr:
            if (r.size >= 8) {
                const bool error = r.data[7] != 0;
                Cell c = cell_of(g, r.data, error ? CellKind::Error : CellKind::Boolean);
                c.number = uchar(r.data[6]);
                if (error)
                    c.text = error_name(int(c.number));
                b.add(std::move(c));
            }
            break;
        case rec_formula:
            if (r.size >= 20) {
                Cell c = cell_of(g, r.data, CellKind::Text);
                c.formula = true;
                awaiting = false;
                inherited = false;
                const char* v = r.data + 6;
                if (u16(v + 6) != 0xFFFF) {
                    c.kind = CellKind::Number;
                    c.number = f64(v);
                } else {
                    switch (uchar(v[0])) {
                    case 0:
                        awaiting = true; // the text follows in a STRING record
                        break;
                    case 1:
                        c.kind = CellKind::Boolean;
                        c.number = uchar(v[2]) != 0;
                        break;
                    case 2:
                        c.kind = CellKind::Error;
                        c.number = uchar(v[2]);
                        c.text = error_name(uchar(v[2]));
                        break;
                    default:
                        break; // an empty text
                    }
                }
                if (awaiting)
                    b.add_awaiting_text(std::move(c));
                else
                    b.add(std::move(c));
            }
            break;
        case rec_string:
            if (inherited)
                throw NotInOrder();
            if (awaiting && g.biff5 && r.size >= 2) {
                QString text = g.bytes.counted(r.data, r.size, 0, true);
                b.count_text(text);
                b.give_awaited_text(std::move(text));
            } else if (awaiting && r.size >= 3) {
                Segments s;
                s.add(r.data, r.size);
                while (records.peek_type(rec_continue) && records.next(r))
                    s.add(r.data, r.size);
                QString text = s.string(true, false);
                b.count_text(text);
                b.give_awaited_text(std::move(text));
            }
            awaiting = false;
            break;
        default:
            break;
        }
    }
}

// May share file's bytes (CompoundFile::stream).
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

// Runs read(stop) on a thread of its own while the shared strings are decoded on this one (where their
// allocations go faster). A failure of the string table is thrown; read's is returned, to be reported after
// what comes before it in the file.
template <typename Read> std::exception_ptr read_beside_sst(Globals& g, Read read)
{
    std::exception_ptr read_failure;
    auto run_read = [&](auto stop) {
        try {
            read(stop);
        } catch (...) {
            read_failure = std::current_exception();
        }
    };
    if (g.sst_records) {
        QThread* const caller = QThread::currentThread();
        std::atomic<bool> cancel{false};
        std::thread helper([&] {
            run_read([&] {
                if (cancel.load(std::memory_order_relaxed) || caller->isInterruptionRequested())
                    throw WorkStopped();
            });
        });
        auto stop_helper = qScopeGuard([&] {
            cancel = true;
            helper.join();
        });
        decode_sst(g);
        stop_helper.dismiss();
        helper.join();
    } else {
        run_read([] { stop_point(); });
    }
    return read_failure;
}

// The strings take about as long as the cells: on two cores they are decoded beside them.
Globals read_sheet_globals(const QByteArray& stream)
{
    return read_globals(stream, std::thread::hardware_concurrency() >= 2);
}

// Thrown in a part of the work of run_parts once another part has failed.
struct PartCancelled {};

// Runs work(k, cancel) for every k below n, 0 on this thread and the others on threads of their own, and
// returns once all have ended, with the failure of the lowest k that failed of itself. `cancel` is set once
// one has failed, for the others to end early (throwing PartCancelled).
template <typename Work> void run_parts(std::size_t n, Work work)
{
    std::atomic<bool> cancel{false};
    std::vector<std::exception_ptr> failures(n);
    auto run = [&](std::size_t k) {
        try {
            work(k, cancel);
        } catch (const PartCancelled&) {
        } catch (...) {
            failures[k] = std::current_exception();
            cancel = true;
        }
    };
    std::vector<std::thread> threads;
    auto join = qScopeGuard([&] {
        cancel = true;
        for (std::thread& t : threads)
            t.join();
    });
    for (std::size_t k = 1; k < n; ++k)
        threads.emplace_back(run, k);
    run(0);
    join.dismiss();
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

// Where a big sheet is parted to be read on several threads: the starts of its later parts, evenly up to
// the next substream's start (or the stream's end), none for a small sheet.
std::vector<qint64> part_splits(const Globals& g, const QByteArray& stream, const SheetInfo& info,
                                qint64 min_part_bytes)
{
    qint64 end = stream.size();
    for (const SheetInfo& s : g.sheets) {
        if (s.offset > info.offset)
            end = std::min<qint64>(end, s.offset);
    }
    // One thread decodes the shared strings meanwhile.
    const qint64 threads = std::max(1, int(std::thread::hardware_concurrency()) - 1);
    const qint64 parts = std::min<qint64>({3, threads, (end - qint64(info.offset)) / min_part_bytes});
    std::vector<qint64> splits;
    for (qint64 k = 1; k < parts; ++k)
        splits.push_back(qint64(info.offset) + (end - qint64(info.offset)) * k / parts);
    return splits;
}

// The sheet at `index` without its cells.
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

} // namespace

bool is_compound_file(const QByteArray& head)
{
    return head.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1"));
}

QStringList xls_sheet_names(const QByteArray& file)
{
    const QByteArray stream = workbook_stream(file);
    QStringList names;
    for (const SheetInfo& s : worksheets(read_globals(stream, false)))
        names << s.name;
    return names;
}

Sheet read_xls_sheet(const QByteArray& file, int index)
{
    const QByteArray stream = workbook_stream(file);
    Globals g = read_sheet_globals(stream);
    Sheet sheet;
    std::vector<SstRef> sst_refs;
    const std::exception_ptr read_failure = read_beside_sst(g, [&](auto stop) {
        const std::vector<SheetInfo> sheets = worksheets(g);
        sheet = sheet_head(g, sheets, index);
        SheetBuilder builder(sheet, sst_refs);
        read_cells(stream, sheets[std::size_t(index)], g, builder, stop);
    });
    // Of several failures the one first in the file wins: the string table's (thrown above), a string
    // number out of range (noted before its cell), then the cells'.
    for (const SstRef& ref : sst_refs) {
        if (ref.index >= g.sst.size())
            damaged(QStringLiteral("공유 문자열 번호 %1이 범위를 벗어났습니다 (문자열 %2개)")
                        .arg(ref.index)
                        .arg(g.sst.size()));
        if (ref.cell < sheet.cells.size())
            sheet.cells[ref.cell].text = g.sst[ref.index];
    }
    if (read_failure)
        std::rethrow_exception(read_failure);
    finish_sheet(sheet);
    return sheet;
}

std::optional<QVector<QStringList>> read_xls_rows(const QByteArray& file, int index, CellRender render, bool used,
                                                  qint64 min_part_bytes)
{
    try {
        const QByteArray stream = workbook_stream(file);
        Globals g = read_sheet_globals(stream);
        const std::vector<SheetInfo> sheets = worksheets(g);
        const Sheet head = sheet_head(g, sheets, index);
        const SheetInfo& info = sheets[std::size_t(index)];
        const std::vector<qint64> splits = part_splits(g, stream, info, std::max<qint64>(1, min_part_bytes));
        std::vector<std::unique_ptr<RowSink>> parts;
        for (std::size_t k = 0; k <= splits.size(); ++k)
            parts.push_back(std::make_unique<RowSink>(head, render, k > 0));
        QThread* const caller = QThread::currentThread();
        const std::exception_ptr read_failure = read_beside_sst(g, [&](auto stop) {
            // The texts are most of the work: the later parts of a big sheet are read on threads of their own.
            run_parts(parts.size(), [&](std::size_t k, const std::atomic<bool>& cancel) {
                const SheetPart part{k > 0 ? splits[k - 1] : -1, k < splits.size() ? splits[k] : -1};
                read_cells(
                    stream, info, g, *parts[k],
                    [&] {
                        if (cancel)
                            throw PartCancelled();
                        // The other parts look at the caller's thread alone, as their own is no worker's.
                        if (k == 0)
                            stop();
                        else if (caller->isInterruptionRequested())
                            throw WorkStopped();
                    },
                    part);
            });
        });
        if (read_failure)
            std::rethrow_exception(read_failure);
        // Each string moved is taken by one part alone; the others are only copied, which any thread may do.
        const std::vector<std::uint8_t> uses = RowSink::count_shared_uses(parts, g.sst.size());
        run_parts(parts.size(),
                  [&](std::size_t k, const std::atomic<bool>&) { parts[k]->give_shared_texts(g.sst, uses); });
        return RowSink::joined_rows(parts, used);
    } catch (const SheetError&) {
    } catch (const NotInOrder&) {
    }
    return std::nullopt; // read_xls_sheet says what is wrong
}

QByteArray read_xls_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("파일을 열 수 없습니다: %1").arg(f.errorString()));
    if (f.size() > max_xls_bytes)
        throw SheetError(QStringLiteral(".xls 파일이 너무 큽니다 (%1 MB).").arg(f.size() >> 20));
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw SheetError(QStringLiteral("파일을 읽을 수 없습니다: %1").arg(f.errorString()));
    return bytes;
}

Sheet read_xls_sheet_file(const QString& path, int index)
{
    return read_xls_sheet(read_xls_file(path), index);
}
