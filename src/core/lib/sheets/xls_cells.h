#pragma once

// The cell records of an .xls worksheet, read into a sink: the whole Sheet or its rows of text. Only the
// lib/sheets/xls_*.cpp files (and the .xls fuzz target) include this.

#include "lib/sheets/cell.h"
#include "lib/sheets/cell_text.h"
#include "lib/sheets/xls_globals.h"
#include "lib/sheets/xls_records.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace xls {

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

// Cells out of row and column order, or a position written twice: the sheet goes the general way.
struct NotInOrder {};

inline Cell cell_at(const Globals& g, quint16 row, quint16 column, quint16 xf, CellKind kind)
{
    Cell cell;
    cell.row = row;
    cell.column = column;
    cell.format = xf < g.xf_formats.size() ? xf : 0;
    cell.kind = kind;
    return cell;
}

// The cell of a record that opens with row, column and XF.
inline Cell cell_of(const Globals& g, const char* data, CellKind kind)
{
    return cell_at(g, u16(data), u16(data + 2), u16(data + 4), kind);
}

// A record that holds cells, and their row.
inline bool cells_row(const RecordView& r, int& row)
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

} // namespace xls
