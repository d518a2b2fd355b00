#include "lib/sheets/xls_reader.h"

#include "lib/sheets/number_texts.h"
#include "lib/sheets/xls_cells.h"
#include "lib/sheets/xls_globals.h"
#include "lib/thread/run_pieces.h"
#include "lib/thread/work_stop.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

using namespace xls;

namespace {

// What the parts of a sheet hold together.
struct PartTotals {
    std::atomic<qint64> chars{0};
    std::atomic<qint64> cells{0}; // in the rows they have ended
};

// The sheet's rectangle of texts rendered straight from the records, for a sheet whose cells come in row
// and column order, each position once, as every writer stores them. The same rows as rendering the
// finished Sheet, without holding its cells; anything else throws NotInOrder.
class RowSink : public TextBudget {
public:
    using Render = QString (*)(const Sheet&, const Cell&);

    // `from_first_cell`: the rows begin at the first cell's (a later part of the sheet), else at the top.
    // `totals` counts the texts and cells of all parts.
    RowSink(const Sheet& head, Render render, PartTotals& totals, bool from_first_cell = false)
        : head_(head), render_(render), totals_(totals), from_first_cell_(from_first_cell)
    {
    }

    // The parts hold no more text together than a read in one part would before it fails.
    void count_text(const QString& s)
    {
        TextBudget::count_text(s);
        if (totals_.chars.fetch_add(s.size()) + s.size() > sheet_limits::max_text_chars)
            throw NotInOrder(); // the general path reports it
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
        if (row_open_) {
            // Nor more cells together: each part keeps its own extent within the limits, not their sum.
            if (totals_.cells.fetch_add(row_.size()) + row_.size() > sheet_limits::max_cells)
                throw NotInOrder();
            rows_.append(std::move(row_));
        }
        row_open_ = false;
    }

    const Sheet& head_;
    Render render_;
    PartTotals& totals_;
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

} // namespace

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
        PartTotals totals;
        std::vector<std::unique_ptr<RowSink>> parts;
        for (std::size_t k = 0; k <= splits.size(); ++k)
            parts.push_back(std::make_unique<RowSink>(head, render, totals, k > 0));
        const std::exception_ptr read_failure = read_beside_sst(g, [&](auto stop) {
            // The texts are most of the work: the later parts of a big sheet are read on threads of their own.
            run_pieces(int(parts.size()), [&](int piece, const std::atomic<bool>& cancel) {
                const auto k = std::size_t(piece);
                const SheetPart part{k > 0 ? splits[k - 1] : -1, k < splits.size() ? splits[k] : -1};
                read_cells(
                    stream, info, g, *parts[k],
                    [&] {
                        if (cancel)
                            throw PieceCancelled();
                        // The other parts' threads answer for the caller's stop, without its stop points.
                        if (k == 0)
                            stop();
                        else if (stop_requested())
                            throw WorkStopped();
                    },
                    part);
            });
        });
        if (read_failure)
            std::rethrow_exception(read_failure);
        // Each string moved is taken by one part alone; the others are only copied, which any thread may do.
        const std::vector<std::uint8_t> uses = RowSink::count_shared_uses(parts, g.sst.size());
        run_pieces(int(parts.size()),
                   [&](int k, const std::atomic<bool>&) { parts[std::size_t(k)]->give_shared_texts(g.sst, uses); });
        return RowSink::joined_rows(parts, used);
    } catch (const SheetError&) {
    } catch (const NotInOrder&) {
    }
    return std::nullopt; // read_xls_sheet says what is wrong
}
