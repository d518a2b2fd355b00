/*
 * Passes each trace line to the function in one atomic pointer, by default a flushed UTF-8 write
 * to standard output, which a null sink restores.
 */
#include "lib/sheets/sheet_trace.h"

#include <atomic>
#include <cstdio>

namespace {

void to_stdout(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::atomic<SheetTraceSink> sink{&to_stdout};

} // namespace

void set_sheet_trace_sink(SheetTraceSink s)
{
    sink.store(s ? s : &to_stdout);
}

void sheet_trace(const QString& line)
{
    sink.load()(line);
}
