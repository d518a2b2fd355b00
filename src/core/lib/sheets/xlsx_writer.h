#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

// Writes a workbook of one worksheet: the headers as its first row, then the rows. A cell holding a
// number (int, double, ...) is written as a number, anything else as text. The file at path appears
// only when the whole workbook was written; an existing file is replaced then, and kept on failure or
// when the thread is asked to stop (stop_point at every row, see lib/thread/work_stop.h).
bool write_xlsx(const QString& path, const QStringList& headers, const QVector<QVariantList>& rows, QString* error);
