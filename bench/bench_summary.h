#pragma once
// What every benchmark program shares: "--summary" (one line per case, "<case> <median ms> ms <peak MB
// above its baseline> MB", for scripts comparing runs), the peak resident memory of a case above what the
// process held when it began, and the longest time the GUI thread did not turn meanwhile.
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace bench {

// Takes `flag` out of the arguments, reporting whether it was there.
inline bool flag_requested(int& argc, char** argv, const char* flag)
{
    bool found = false;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], flag) == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return found;
}

inline bool summary_requested(int& argc, char** argv)
{
    return flag_requested(argc, argv, "--summary");
}

// "--smoke": a small size and one round, so that CTest sees every case run end to end in a moment. Its
// figures mean nothing; a failed case makes the program fail.
inline bool smoke_requested(int& argc, char** argv)
{
    return flag_requested(argc, argv, "--smoke");
}

// Kilobytes from one "Name:   123 kB" line of /proc/self/status; 0 where there is none (not Linux).
inline qint64 status_kb(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The peak resident set above the one at start(): the kernel's high-water mark is reset to the present
// size first, so an earlier case's peak does not hide this one's.
class MemoryProbe {
public:
    void start()
    {
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        if (refs.open(QIODevice::WriteOnly))
            refs.write("5");
        baseline_kb_ = status_kb("VmRSS");
    }
    double peak_mb_above() const { return std::max<qint64>(0, status_kb("VmHWM") - baseline_kb_) / 1024.0; }
    double now_mb_above() const { return std::max<qint64>(0, status_kb("VmRSS") - baseline_kb_) / 1024.0; }

private:
    qint64 baseline_kb_ = 0;
};

// A 5 ms timer on the thread it lives on: the longest gap between its turns is the longest stall.
class StallProbe {
public:
    StallProbe()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ms_ = std::max(longest_ms_, since_.restart()); });
    }
    void start()
    {
        longest_ms_ = 0;
        since_.start();
        timer_.start(5);
    }
    qint64 stop()
    {
        timer_.stop();
        longest_ms_ = std::max(longest_ms_, since_.elapsed());
        return longest_ms_;
    }
    qint64 longest_ms() const { return longest_ms_; }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ms_ = 0;
};

// The rounds of one case: their times, their peaks and their stalls.
struct Case {
    std::vector<double> ms;
    double peak_mb = 0;
    qint64 stall_ms = 0;

    void add(double round_ms, double round_peak_mb, qint64 round_stall_ms = 0)
    {
        ms.push_back(round_ms);
        peak_mb = std::max(peak_mb, round_peak_mb);
        stall_ms = std::max(stall_ms, round_stall_ms);
    }
    double median_ms() const
    {
        if (ms.empty())
            return -1;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double best_ms() const { return ms.empty() ? -1 : *std::min_element(ms.begin(), ms.end()); }
};

inline void print_summary(const char* name, const Case& c)
{
    std::printf("%s %.1f ms %.1f MB\n", name, c.median_ms(), c.peak_mb);
    std::fflush(stdout);
}

// The longer line for a reader: best and median, the peak and, where the GUI thread was watched, its stall.
inline void print_detail(const char* name, const char* what, const Case& c, bool watched_gui)
{
    std::printf("%-26s %-46s best %7.1f ms, median %7.1f ms, peak +%.1f MB", name, what, c.best_ms(), c.median_ms(),
                c.peak_mb);
    if (watched_gui)
        std::printf(", longest GUI stall %lld ms", static_cast<long long>(c.stall_ms));
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace bench
