#pragma once

// What every sheet fuzz target checks of a sheet that was read: the extent covers every cell, and both
// renderings of every cell run.

#include "lib/sheets/cell_text.h"

#include <QStringList>
#include <QVector>

#include <cstdlib>

inline void check_sheet(const Sheet& sheet)
{
    if (sheet.row_count < 0 || sheet.column_count < 0 ||
        qint64(sheet.row_count) * sheet.column_count > sheet_limits::max_cells)
        std::abort();
    for (const Cell& c : sheet.cells) {
        if (int(c.row) >= sheet.row_count || int(c.column) >= sheet.column_count || c.kind == CellKind::Empty)
            std::abort();
        (void)recipient_cell_text(sheet, c);
        (void)display_cell_text(sheet, c);
    }
}

// The sheet's rectangle as the tabs take it, the plain way: `used` to the extent of every cell it has, else
// of the cells with a value; every cell through `render`, absent ones empty.
inline QVector<QStringList> rendered_rows(const Sheet& sheet, QString (*render)(const Sheet&, const Cell&), bool used)
{
    const int rows = used ? sheet.used_row_count : sheet.row_count;
    const int columns = used ? sheet.used_column_count : sheet.column_count;
    check_sheet_extent(rows, columns);
    QVector<QStringList> out(rows);
    for (QStringList& row : out) {
        for (int c = 0; c < columns; ++c)
            row.append(QString());
    }
    for (const Cell& c : sheet.cells)
        out[int(c.row)][int(c.column)] = render(sheet, c);
    return out;
}
