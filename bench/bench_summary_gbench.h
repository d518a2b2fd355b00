#pragma once
// "--summary" for the programs built on Google Benchmark: each benchmark five times, one line with the
// median time of an iteration and the peak memory of a run above the process's size before it.
#include "bench_summary.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace bench {

class PeakMemory : public benchmark::MemoryManager {
public:
    void Start() override { probe_.start(); }
    void Stop(Result& result) override
    {
        last_mb_ = probe_.peak_mb_above();
        result.max_bytes_used = int64_t(last_mb_ * 1024 * 1024);
    }
    void Stop(Result* result) override { Stop(*result); }
    // The benchmark just run (its runs are reported after its memory run, before the next one begins).
    double last_mb() const { return last_mb_; }

private:
    MemoryProbe probe_;
    double last_mb_ = 0;
};

class SummaryReporter : public benchmark::BenchmarkReporter {
public:
    explicit SummaryReporter(const PeakMemory& memory) : memory_(memory) {}
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median" || run.iterations <= 0)
                continue;
            std::printf("%s %.4f ms %.1f MB\n", name.c_str(), run.real_accumulated_time / double(run.iterations) * 1e3,
                        memory_.last_mb());
            std::fflush(stdout);
        }
    }

private:
    const PeakMemory& memory_;
};

// Runs the registered benchmarks, in summary form when asked.
inline int run_benchmarks(int argc, char** argv)
{
    const bool summary = summary_requested(argc, argv);
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    if (summary)
        args.push_back(repetitions);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    PeakMemory memory;
    SummaryReporter reporter(memory);
    if (summary) {
        benchmark::RegisterMemoryManager(&memory);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::RegisterMemoryManager(nullptr);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
