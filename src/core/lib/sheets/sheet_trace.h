#pragma once

#include <QString>

// Developer traces of the readers (the drawing repair's steps): standard output by default. A front end
// whose standard output carries data (tevano-sheet-dump) sends them elsewhere; set before any reading.
using SheetTraceSink = void (*)(const QString& line);
void set_sheet_trace_sink(SheetTraceSink sink);
void sheet_trace(const QString& line);
