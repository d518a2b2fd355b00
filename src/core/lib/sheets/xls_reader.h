#pragma once

#include "lib/sheets/cell.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// An .xls workbook (BIFF8 in a compound file): the sheet at `index` among its worksheets, in BOUNDSHEET
// order, with the formats of its XF and FORMAT records and the workbook's DATEMODE.
Sheet read_xls_sheet(const QByteArray& file, int index);
Sheet read_xls_sheet_file(const QString& path, int index);
// The file's bytes, within the size an .xls may have.
QByteArray read_xls_file(const QString& path);

// The same sheet's rectangle of texts, `render` applied to every cell, without holding the sheet's cells:
// to the extent of every cell it has with `used`, else of the cells with a value; every row as wide. For
// a sheet whose cells come in row and column order, each position once, as writers store them; nullopt
// for any other sheet or any failure, which read_xls_sheet then reads or reports. A big sheet is read in
// parts of at least `min_part_bytes` of records on up to three threads, joined before the call returns.
using CellRender = QString (*)(const Sheet&, const Cell&);
constexpr qint64 xls_part_bytes = qint64(1) << 20;
std::optional<QVector<QStringList>> read_xls_rows(const QByteArray& file, int index, CellRender render, bool used,
                                                  qint64 min_part_bytes = xls_part_bytes);
QStringList xls_sheet_names(const QByteArray& file);

// The compound-file signature that opens every .xls.
bool is_compound_file(const QByteArray& head);
