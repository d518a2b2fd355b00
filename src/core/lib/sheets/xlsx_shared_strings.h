#pragma once

#include "lib/sheets/zip_archive.h"

#include <QString>

#include <vector>

namespace xlsx {

// The workbook's shared strings part (xl/sharedStrings.xml), in order; a cell of type "s" names one by
// its index. Throws a SheetError when the part does not parse or holds more text than a sheet may.
std::vector<QString> read_shared_strings(const ZipArchive& zip, const QString& part);

} // namespace xlsx
