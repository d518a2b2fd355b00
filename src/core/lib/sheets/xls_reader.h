#pragma once

#include "lib/sheets/cell.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// An .xls workbook (BIFF8 in a compound file): the sheet at `index` among its worksheets, in BOUNDSHEET
// order, with the formats of its XF and FORMAT records and the workbook's DATEMODE.
Sheet read_xls_sheet(const QByteArray& file, int index);
Sheet read_xls_sheet_file(const QString& path, int index);
QStringList xls_sheet_names(const QByteArray& file);

// The compound-file signature that opens every .xls.
bool is_compound_file(const QByteArray& head);
