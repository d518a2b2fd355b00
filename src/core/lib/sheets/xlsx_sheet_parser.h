#pragma once

#include "lib/sheets/cell.h"
#include "lib/sheets/zip_archive.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace xlsx {

// The cells of a worksheet part into `sheet.cells`, in the part's order, and the extent of the cells
// without a value (Sheet::note_valueless); a style index past `sheet.formats` counts as style 0, a cell
// of type "s" takes its text from `shared`, dates follow `sheet.date1904`. A big part is parsed on two
// threads. Throws a SheetError naming the part when it does not parse or breaks a sheet limit.
void read_sheet_cells(const ZipArchive& zip, const QString& part, Sheet& sheet, const std::vector<QString>& shared);

// For the fuzz target: the cells of `xml` (a whole worksheet part with `document`, else the inside of
// <sheetData>) read by the plain tokenizer into `plain` and by expat into `expat`. Returns whether the
// tokenizer took it; `expat_ok` whether expat read it without an error.
bool read_rows_both_ways(const QByteArray& xml, bool document, std::vector<Cell>& plain, std::vector<Cell>& expat,
                         bool& expat_ok);

} // namespace xlsx
