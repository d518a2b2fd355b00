// The installer download of the self-update against the local service: throughput, and how far the peak
// memory of the process rises while a 64 MiB installer streams to disk (it is written chunk by chunk, never
// held whole), without and with the progress dialog. Figures only; nothing here passes or fails on them.
// "--summary": one line a case, update_download_64mib and update_download_64mib_dialog.
#include "devserver_client.h"
#include "lib/auto_updater.h"
#include "lib/download_progress_dialog.h"
#include "test_support.h"

#include "bench_summary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 kSize = 64 * 1024 * 1024;
constexpr qint64 kSmokeSize = 1024 * 1024;

} // namespace

int main(int argc, char** argv)
{
    const bool summary = bench::summary_requested(argc, argv);
    // Under --smoke a small installer in one round, which shows only that each download ends whole.
    const bool smoke = bench::smoke_requested(argc, argv);
    const qint64 size = smoke ? kSmokeSize : kSize;
    const int rounds = smoke ? 1 : 3;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    apply_style_sheet(app);
    TestEnvironment env;
    DevServerClient server;
    if (!server.available()) {
        std::fprintf(stderr, "local service not configured: %s\n", qPrintable(server.missing()));
        return 1;
    }
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("installer.bin"));
    {
        QFile out(source);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1024 * 1024, '\0');
        for (qint64 written = 0; written < size; written += block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            out.write(block);
        }
    }
    if (!server.admin({QStringLiteral("set-update"), QStringLiteral("--latest"), QStringLiteral("2.1.8"),
                       QStringLiteral("--file"), source})) {
        std::fprintf(stderr, "%s\n", qPrintable(server.last_error()));
        return 1;
    }
    const QString url = server.home_url() + QStringLiteral("/download/tevano_2.1.8.exe");
    const QString target = dir.filePath(QStringLiteral("tevano_2.1.8.exe"));

    // The first run pays for loading TLS and the network stack; it is not counted.
    download_new_version_gui(url, target, nullptr);
    bool failed = false;
    for (const bool with_dialog : {false, true}) {
        const char* name = with_dialog ? "update_download_64mib_dialog" : "update_download_64mib";
        bench::Case c;
        for (int round = 0; round < rounds; ++round) {
            DownloadProgressDialog dialog;
            bench::MemoryProbe memory;
            memory.start();
            QElapsedTimer clock;
            clock.start();
            const bool ok = download_new_version_gui(url, target, with_dialog ? &dialog : nullptr);
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            QCoreApplication::processEvents();
            if (!ok || QFileInfo(target).size() != size) {
                c = {};
                break;
            }
            c.add(ms, memory.peak_mb_above());
        }
        if (c.ms.empty()) {
            std::printf("%s failed\n", name);
            failed = true;
        } else if (summary)
            bench::print_summary(name, c);
        else
            std::printf("%-30s download of %lld MiB %-15s median %7.1f ms, %6.1f MB/s, peak +%.1f MB\n", name,
                        static_cast<long long>(size / 1048576), with_dialog ? "with dialog" : "without dialog",
                        c.median_ms(), double(size) / 1048576.0 / (std::max(c.median_ms(), 1.0) / 1000.0), c.peak_mb);
        std::fflush(stdout);
    }
    server.admin({QStringLiteral("set-update"), QStringLiteral("--latest"), QStringLiteral("2.1.7.6")});
    return failed ? 1 : 0;
}
