#pragma once

// What an .xls workbook's globals substream holds: its sheets, formats and shared strings. Only the
// lib/sheets/xls_*.cpp files (and the .xls fuzz target) include this.

#include "lib/sheets/cell.h"
#include "lib/sheets/xls_records.h"
#include "lib/thread/work_stop.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

namespace xls {

struct SheetInfo {
    QString name;
    quint32 offset = 0;
    int type = 0;
};

struct Globals {
    std::vector<SheetInfo> sheets;
    // The shared strings' records, decoded by decode_sst into `sst`.
    std::optional<Segments> sst_records;
    std::size_t sst_expected = 0; // strings in sst_records, as their count has it
    std::vector<QString> sst;
    qint64 sst_chars = 0;
    std::vector<NumberFormat> xf_formats;
    bool date1904 = false;
    bool biff5 = false;
    ByteStrings bytes;
};

void decode_sst(Globals& g);
// With `later_sst`, the shared strings are left for decode_sst.
Globals read_globals(const QByteArray& stream, bool later_sst);
// The strings take about as long as the cells: on two cores they are decoded beside them.
Globals read_sheet_globals(const QByteArray& stream);
// May share file's bytes (CompoundFile::stream).
QByteArray workbook_stream(const QByteArray& file);
std::vector<SheetInfo> worksheets(const Globals& g);
// The sheet at `index` without its cells.
Sheet sheet_head(const Globals& g, const std::vector<SheetInfo>& sheets, int index);

// Runs read(stop) on a thread of its own while the shared strings are decoded on this one (where their
// allocations go faster). A failure of the string table is thrown; read's is returned, to be reported after
// what comes before it in the file.
template <typename Read> std::exception_ptr read_beside_sst(Globals& g, Read read)
{
    std::exception_ptr read_failure;
    auto run_read = [&](auto stop) {
        try {
            read(stop);
        } catch (...) {
            read_failure = std::current_exception();
        }
    };
    if (g.sst_records) {
        const QThread* const caller = stop_owner();
        std::atomic<bool> cancel{false};
        std::thread helper([&] {
            const StopFollows follow(caller);
            run_read([&] {
                if (cancel.load(std::memory_order_relaxed) || stop_requested())
                    throw WorkStopped();
            });
        });
        auto stop_helper = qScopeGuard([&] {
            cancel = true;
            helper.join();
        });
        decode_sst(g);
        stop_helper.dismiss();
        helper.join();
    } else {
        run_read([] { stop_point(); });
    }
    return read_failure;
}

} // namespace xls
