#pragma once

// What every sheet fuzz target checks of a sheet that was read: the extent covers every cell, and both
// renderings of every cell run.

#include "lib/sheets/cell_text.h"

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
