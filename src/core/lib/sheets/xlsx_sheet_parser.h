#pragma once

#include "lib/sheets/cell.h"
#include "lib/sheets/zip_archive.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace xlsx {

// The cells of a worksheet part into `cells`, in the part's order; a style index at or over
// `format_count` counts as style 0, a cell of type "s" takes its text from `shared`. A big part is parsed
// on two threads. Throws a SheetError naming the part when it does not parse or breaks a sheet limit.
void read_sheet_cells(const ZipArchive& zip, const QString& part, std::vector<Cell>& cells, std::size_t format_count,
                      bool date1904, const std::vector<QString>& shared);

} // namespace xlsx
