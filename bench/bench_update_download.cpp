// The installer download of the self-update against the local service: throughput, and how far the peak
// memory of the process rises while a 64 MiB installer streams to disk (it is written chunk by chunk, never
// held whole). Figures only; nothing here passes or fails on them.
#include "bench_summary.h"
#include "devserver_client.h"
#include "lib/auto_updater.h"
#include "lib/download_progress_dialog.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr qint64 kSize = 64 * 1024 * 1024;
constexpr qint64 kSmokeSize = 1024 * 1024;

// The process's peak resident set so far (VmHWM), in KiB.
qint64 peak_rss_kib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    // Under --smoke a small installer, which shows only that each download ends whole.
    const qint64 size = bench::smoke_requested(argc, argv) ? kSmokeSize : kSize;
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
        DownloadProgressDialog dialog;
        const qint64 rss_before = peak_rss_kib();
        QElapsedTimer clock;
        clock.start();
        const bool ok = download_new_version_gui(url, target, with_dialog ? &dialog : nullptr);
        const qint64 ms = clock.elapsed();
        QCoreApplication::processEvents();
        const qint64 rss_after = peak_rss_kib();
        if (!ok || QFileInfo(target).size() != size) {
            std::printf("download %s: failed\n", with_dialog ? "with dialog" : "without dialog");
            failed = true;
            continue;
        }
        std::printf("download of %lld MiB %-15s %6lld ms, %6.1f MB/s, peak RSS rose by %lld KiB\n",
                    static_cast<long long>(size / 1048576), with_dialog ? "with dialog" : "without dialog",
                    static_cast<long long>(ms), double(size) / 1048576.0 / (double(qMax<qint64>(ms, 1)) / 1000.0),
                    static_cast<long long>(rss_after - rss_before));
        std::fflush(stdout);
    }
    server.admin({QStringLiteral("set-update"), QStringLiteral("--latest"), QStringLiteral("2.1.7.6")});
    return failed ? 1 : 0;
}
