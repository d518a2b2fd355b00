/*
 * Holds the steps the sheet readers share once cells are read: looking up the code of a built-in
 * number format, and bringing a sheet into its final form. finish_sheet orders the cells, drops
 * repeated positions, takes out cells without a value and then sets the extents, each step relying
 * on the one before. check_sheet_extent guards the size and reports by throwing SheetError.
 */
#include "lib/sheets/cell.h"

#include <algorithm>

// The number formats every workbook has without writing them down.
QString builtin_number_format(int id)
{
    switch (id) {
    case 0:
        return QStringLiteral("General");
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 5:
        return QStringLiteral("\"$\"#,##0_);(\"$\"#,##0)");
    case 6:
        return QStringLiteral("\"$\"#,##0_);[Red](\"$\"#,##0)");
    case 7:
        return QStringLiteral("\"$\"#,##0.00_);(\"$\"#,##0.00)");
    case 8:
        return QStringLiteral("\"$\"#,##0.00_);[Red](\"$\"#,##0.00)");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 12:
        return QStringLiteral("# ?/?");
    case 13:
        return QStringLiteral("# ?\?/?\?");
    case 14:
        return QStringLiteral("mm-dd-yy");
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("m/d/yy h:mm");
    case 37:
        return QStringLiteral("#,##0_);(#,##0)");
    case 38:
        return QStringLiteral("#,##0_);[Red](#,##0)");
    case 39:
        return QStringLiteral("#,##0.00_);(#,##0.00)");
    case 40:
        return QStringLiteral("#,##0.00_);[Red](#,##0.00)");
    case 41:
        return QStringLiteral("_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)");
    case 42:
        return QStringLiteral("_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)");
    case 43:
        return QStringLiteral("_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)");
    case 44:
        return QStringLiteral("_(\"$\"* #,##0.00_)_(\"$\"* (#,##0.00)_(\"$\"* \"-\"?\?_)_(@_)");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mmss.0");
    case 48:
        return QStringLiteral("##0.0E+0");
    case 49:
        return QStringLiteral("@");
    default:
        break;
    }
    // The East Asian built-in date and time formats (Korean Excel writes these ids).
    if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return QStringLiteral("yyyy-mm-dd");
    // Other ids, such as 23 or 164, fall through to here, so the result does not tell an unknown
    // id from id 0. Formats a file defines itself have to be looked up in that file.
    return QStringLiteral("General");
}

void finish_sheet(Sheet& sheet)
{
    auto before = [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; };
    std::vector<Cell>& cells = sheet.cells;
    // Files are normally in order already, so the check usually saves the sort. The sort must be
    // stable: cells of the same position have to stay in file order for the last one to win below.
    if (!std::is_sorted(cells.begin(), cells.end(), before))
        std::stable_sort(cells.begin(), cells.end(), before);
    // A position written twice keeps its last value, as a spreadsheet program would show it.
    auto same = [](const Cell& a, const Cell& b) { return a.row == b.row && a.column == b.column; };
    // Compacts in place: `out` is the number of cells kept so far, and cells[out - 1] is the
    // latest of them. For A1=1, A1=2, B1=3 the second cell overwrites the first, B1 moves to index
    // 1, and the resize leaves two cells. This works only on sorted cells, where duplicates are
    // neighbours.
    std::size_t out = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (out > 0 && same(cells[out - 1], cells[i])) {
            cells[out - 1] = std::move(cells[i]);
        } else {
            // Until the first duplicate both indexes are equal, and the test avoids moving a cell
            // onto itself.
            if (out != i)
                cells[out] = std::move(cells[i]);
            ++out;
        }
    }
    cells.resize(out);
    // Cells without a value only widen the used extent.
    cells.erase(std::remove_if(cells.begin(), cells.end(),
                               [&](const Cell& c) {
                                   if (c.kind != CellKind::Empty)
                                       return false;
                                   // The position is recorded before the cell goes, since the used
                                   // extent cannot be worked out from `cells` afterwards.
                                   // remove_if calls the predicate once per cell, and noting only
                                   // takes maxima, so the order does not matter.
                                   sheet.note_valueless(c.row, c.column);
                                   return true;
                               }),
                cells.end());
    // Counted in 64 bits, so that adding 1 to the largest 32-bit index cannot wrap to 0. With no
    // cells left both stay 0.
    qint64 rows = 0;
    qint64 columns = 0;
    for (const Cell& c : cells) {
        rows = std::max<qint64>(rows, qint64(c.row) + 1);
        columns = std::max<qint64>(columns, qint64(c.column) + 1);
    }
    // Must come before the casts to int, which the limits keep in range. When it throws, `cells`
    // has already been reordered and thinned but the counts are not set, so the sheet is not
    // usable as finished.
    check_sheet_extent(rows, columns);
    sheet.row_count = int(rows);
    sheet.column_count = int(columns);
    // Takes the maximum because the used extent may already be wider from cells without a value,
    // noted by a reader or just above.
    sheet.used_row_count = std::max(sheet.used_row_count, sheet.row_count);
    sheet.used_column_count = std::max(sheet.used_column_count, sheet.column_count);
}

void check_sheet_extent(qint64 rows, qint64 columns)
{
    // Each side is tested first, which also bounds the product below to 2^34, far from
    // overflowing.
    if (rows > sheet_limits::max_rows || columns > sheet_limits::max_columns)
        throw SheetError(QStringLiteral("시트의 크기가 엑셀의 한도를 넘습니다 (%1행, %2열).").arg(rows).arg(columns));
    // A sheet can be within both sides and still be too large as a rectangle: 1,000,000 rows by 10
    // columns is exactly the limit and passes, by 11 columns it throws. Two distant cells are
    // enough, since the extent counts and not the number of cells.
    if (rows * columns > sheet_limits::max_cells)
        throw SheetError(QStringLiteral("시트가 너무 큽니다 (%1행 × %2열). 필요한 부분만 새 파일로 저장해 주세요.")
                             .arg(rows)
                             .arg(columns));
}
