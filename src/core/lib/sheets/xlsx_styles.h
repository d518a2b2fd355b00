#pragma once

#include "lib/sheets/cell.h"
#include "lib/sheets/zip_archive.h"

#include <QString>

#include <vector>

namespace xlsx {

// The number format of each cell style of the styles part (xl/styles.xml), by cellXfs index; a custom
// format code where the part defines one, else the built-in one of its number. Throws a SheetError when
// the part does not parse or has too many styles.
std::vector<NumberFormat> read_cell_formats(const ZipArchive& zip, const QString& part);

} // namespace xlsx
