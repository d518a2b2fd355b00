#pragma once

// How the cells of a worksheet become rows of text, with the texts that repeat shared.

#include "lib/sheets/cell.h"
#include "lib/sheets/xlsx_sheet_parser.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace xlsx {

// rows[i] gets the texts of row base + i; cells in row and column order, rows from base + rows.size() on.
void lay_out_rows(const Sheet& sheet, const std::vector<Cell>& cells, CellRender render, std::uint32_t base,
                  QVector<QStringList>& rows, bool stops);

// Lists repeat their dates and groups down a column, more rows apart than a piece holds: the pieces share one
// table of the latest texts of each column, and a text equal to one there takes that one's string, so each
// repeat holds no memory of its own. A piece hashes its texts first and holds the table once, for all its rows;
// tables for the first few columns that hold texts, so a wide sheet does not pay for one a column.
class ColumnTexts {
public:
    void share(QVector<QStringList>& rows);

private:
    static constexpr int max_columns = 64;
    static constexpr std::size_t slot_count = std::size_t(1) << 13;
    static constexpr int max_tables = 8;
    struct Slot {
        uint hash = 0;
        QString text;
    };
    struct Column {
        std::vector<Slot> table;
        std::size_t lookups = 0;
        std::size_t hits = 0;
        bool dropped = false;
    };
    std::mutex mutex_;
    std::vector<Column> columns_;
    std::array<std::atomic<bool>, max_columns> dropped_{}; // read before the lock: a piece may still hash a dropped one
    int tables_ = 0;
};

} // namespace xlsx
