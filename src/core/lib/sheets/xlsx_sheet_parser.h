#pragma once

#include "lib/sheets/cell.h"
#include "lib/sheets/zip_archive.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstddef>
#include <vector>

namespace xlsx {

// The cells of a worksheet part into `sheet.cells`, in the part's order, and the extent of the cells
// without a value (Sheet::note_valueless); a style index past `sheet.formats` counts as style 0, a cell
// of type "s" takes its text from `shared`, dates follow `sheet.date1904`. A big part is parsed on up
// to four threads. Throws a SheetError naming the part when it does not parse or breaks a sheet limit.
void read_sheet_cells(const ZipArchive& zip, const QString& part, Sheet& sheet, const std::vector<QString>& shared);

// A cell as text, from its value and format alone (not its place: cells of one value share their text);
// it runs on the parsing threads, so it must be safe on any thread.
using CellRender = QString (*)(const Sheet&, const Cell&);

// Row r of `rows` gets the texts of row r's cells up to its last cell with a value (rows between are
// empty lists); `sheet` gets the extents finish_sheet would give it, its `cells` stay empty. For a big
// part whose cells come in order: each piece is rendered on the thread that parsed it, so the cells of the
// whole part are never held beside the texts. False, with nothing kept, when the part needs the cell path
// (a small part, cells out of order, or anything the pieces cannot take).
bool read_sheet_rows(const ZipArchive& zip, const QString& part, Sheet& sheet, const std::vector<QString>& shared,
                     CellRender render, QVector<QStringList>& rows);

// The texts of `cells` (in row and column order, no position twice) laid out as read_sheet_rows lays them
// out, calling stop_point() at every row.
QVector<QStringList> render_rows(const Sheet& sheet, const std::vector<Cell>& cells, CellRender render);

// For the fuzz target: the cells of `xml` (a whole worksheet part with `document`, else the inside of
// <sheetData>) read by the plain tokenizer into `plain` and by expat into `expat`. Returns whether the
// tokenizer took it; `expat_ok` whether expat read it without an error.
bool read_rows_both_ways(const QByteArray& xml, bool document, std::vector<Cell>& plain, std::vector<Cell>& expat,
                         bool& expat_ok);

} // namespace xlsx
