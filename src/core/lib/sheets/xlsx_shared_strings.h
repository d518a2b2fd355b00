#pragma once

#include "lib/sheets/zip_archive.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace xlsx {

// The workbook's shared strings part (xl/sharedStrings.xml), in order; a cell of type "s" names one by
// its index. Throws a SheetError when the part does not parse or holds more text than a sheet may.
std::vector<QString> read_shared_strings(const ZipArchive& zip, const QString& part);

// For the fuzz target: the strings of a whole part `xml` read as a big table is, in pieces while it arrives
// in `chunk`-byte runs, into `pieces`, and by expat into `expat`. Returns whether the pieces took it;
// `expat_ok` whether expat read it without an error.
bool read_strings_both_ways(const QByteArray& xml, std::size_t chunk, std::vector<QString>& pieces,
                            std::vector<QString>& expat, bool& expat_ok);

} // namespace xlsx
