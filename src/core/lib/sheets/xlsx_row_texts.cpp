/*
 * Lays a sheet's ordered cells out as rows of text and lets equal texts within a column share one
 * string. lay_out_rows formats the cells and fills the gaps between cells and between rows with
 * empty entries; render_rows does this for a whole sheet from row 0. ColumnTexts::share works
 * afterwards on rows already laid out: it hashes their texts without the lock, then swaps in the
 * stored strings under it, so several threads can hand their rows to one object.
 */
#include "lib/sheets/xlsx_row_texts.h"

#include "lib/sheets/number_texts.h"
#include "lib/thread/work_stop.h"

#include <QHash>

#include <algorithm>

namespace xlsx {

// rows[i] gets the texts of row base + i; cells in row and column order, rows from base + rows.size() on.
void lay_out_rows(const Sheet& sheet, const std::vector<Cell>& cells, CellRender render, std::uint32_t base,
                  QVector<QStringList>& rows, bool stops)
{
    NumberTexts numbers;
    std::size_t i = 0;
    while (i < cells.size()) {
        const std::uint32_t row = cells[i].row;
        std::size_t end = i + 1;
        while (end < cells.size() && cells[end].row == row)
            ++end;
        if (stops)
            stop_point();
        // With cells in row order this only grows the list: with base 10, two rows held and the
        // next cell in row 15, rows 12 to 14 become empty lists.
        rows.resize(int(row - base));
        QStringList texts;
        texts.reserve(int(cells[end - 1].column) + 1);
        for (; i < end; ++i) {
            while (texts.size() < int(cells[i].column))
                texts.append(QString());
            texts.append(numbers.text(sheet, cells[i], render));
        }
        rows.append(std::move(texts));
    }
}

void ColumnTexts::share(QVector<QStringList>& rows)
{
    std::vector<uint> hashes;
    for (const QStringList& row : rows) {
        const int width = std::min(row.size(), max_columns);
        for (int c = 0; c < width; ++c) {
            const QString& text = row.at(c);
            const bool skip = text.isEmpty() || dropped_[std::size_t(c)].load(std::memory_order_relaxed);
            // 0 marks a cell to pass over, so a real hash of 0 becomes 1. The second pass must
            // visit the same cells in the same order to stay in step.
            hashes.push_back(skip ? 0 : std::max(qHash(text), 1u));
        }
    }
    const uint* hash = hashes.data();
    const std::lock_guard<std::mutex> lock(mutex_);
    for (QStringList& row : rows) {
        const int width = std::min(row.size(), max_columns);
        if (columns_.size() < std::size_t(width))
            columns_.resize(std::size_t(width));
        for (int c = 0; c < width; ++c) {
            const uint h = *hash++;
            if (h == 0)
                continue;
            Column& column = columns_[std::size_t(c)];
            if (column.table.empty()) {
                if (column.dropped || tables_ == max_tables)
                    continue;
                ++tables_;
                column.table.resize(slot_count);
            }
            // The low 13 bits pick the slot, and a different text replaces the one there. The
            // texts are compared as well, since different texts can have equal hashes.
            Slot& slot = column.table[h & (slot_count - 1)];
            ++column.lookups;
            if (slot.hash == h && slot.text == row.at(c)) {
                row[c] = slot.text;
                ++column.hits;
            } else {
                slot.hash = h;
                slot.text = row.at(c);
            }
            // A column whose texts do not come back within a table's span (numbers, notes, names far apart)
            // soon stops paying for its lookups: a hit costs more than a miss.
            if (column.lookups == slot_count && column.hits * 16 < column.lookups) {
                column.table = std::vector<Slot>();
                column.dropped = true;
                dropped_[std::size_t(c)] = true;
            }
        }
    }
}

QVector<QStringList> render_rows(const Sheet& sheet, const std::vector<Cell>& cells, CellRender render)
{
    QVector<QStringList> rows;
    lay_out_rows(sheet, cells, render, 0, rows, true);
    return rows;
}

} // namespace xlsx
