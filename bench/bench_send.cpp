// The send file of a 100,000-recipient job: JSON text, gzip at level 9 and the write, apart and together,
// for a recipient-list job and for a merge job with one message per recipient. Wall-clock times.
// "--summary": the list job whole (JSON, gzip, write) with the compressor on two cores and on one.

#include "lib/send_data.h"
#include "lib/send_file.h"

#include "bench_summary_gbench.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Random names and numbers, so the compressor meets what real lists give it rather than a repeated row.
SendData job_100k(bool merged)
{
    static const QString family = QStringLiteral("김이박최정강조윤장임한오서신권황안송류홍");
    static const QString given = QStringLiteral("민서준지우현하윤도영수진예은채원성호재혁");
    // The fixed seed gives the same names, numbers and amounts on every run, so sizes and times
    // can be compared between runs.
    QRandomGenerator rng(7);
    SendData d;
    d.msgtype = merged ? 2 : 1;
    d.sendernum = QStringLiteral("01012345678");
    d.msgtitle = QStringLiteral("안내");
    d.msgcontent = merged ? QStringLiteral("<<이름>>님, 이번 달 적립금은 <<금액>>원입니다.\n테바노 드림")
                          : QStringLiteral("[이름]님 안녕하세요. 테바노입니다.");
    d.phone.reserve(100000);
    d.name.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        // n stays below 100,000,000 and splits into two groups of four digits, each padded with
        // zeros: 1234567 gives 123 and 4567, hence "010-0123-4567".
        const uint n = rng.bounded(100000000u);
        d.phone << QStringLiteral("010-%1-%2")
                       .arg(n / 10000, 4, 10, QLatin1Char('0'))
                       .arg(n % 10000, 4, 10, QLatin1Char('0'));
        // Each of these syllables is a single UTF-16 unit, so at() picks a whole one and size()
        // counts syllables.
        QString name = family.at(int(rng.bounded(family.size())));
        name += given.at(int(rng.bounded(given.size())));
        name += given.at(int(rng.bounded(given.size())));
        // A merge job carries a finished text for each recipient, while a list job keeps one
        // shared text and a separate name per phone. Either list grows in step with d.phone, so
        // the same index means the same recipient.
        if (merged)
            d.msgcontents << QStringLiteral("%1님, 이번 달 적립금은 %2원입니다.\n테바노 드림")
                                 .arg(name, QString::number(rng.bounded(1000000u)));
        else
            d.name << name;
    }
    return d;
}

// Builds the job on the first call and hands out the same object afterwards, so callers that ask
// for it before their timed loop keep the building out of their figures.
const SendData& list_job()
{
    static const SendData d = job_100k(false);
    return d;
}

const SendData& merge_job()
{
    static const SendData d = job_100k(true);
    return d;
}

void report_sizes(benchmark::State& state, const QByteArray& json, const QByteArray& gz)
{
    // Decimal megabytes, not MiB. The throughput set below also counts the JSON before
    // compression, so rates stay comparable when the compressed size changes.
    state.counters["json_MB"] = json.size() / 1e6;
    state.counters["gzip_MB"] = gz.size() / 1e6;
    state.SetBytesProcessed(state.iterations() * json.size());
}

void serialise_compress_write(benchmark::State& state, const SendData& job)
{
    // Made outside the loop, so neither creating the folder nor deleting it with its files is
    // timed.
    QTemporaryDir dir;
    // Needed only for the size counters; the timed loop passes the job itself to gzip_send_data.
    const QByteArray json = send_data_json(job);
    QByteArray gz;
    QString error;
    for (auto _ : state) {
        gz = *gzip_send_data(job, &error);
        const auto path =
            write_send_file(dir.path(), send_file_name(QStringLiteral("U1"), QDateTime::currentDateTime()), gz, &error);
        benchmark::DoNotOptimize(path);
    }
    report_sizes(state, json, gz);
}

void BM_ListJob100k_SerialiseCompressWrite(benchmark::State& state)
{
    serialise_compress_write(state, list_job());
}

void BM_MergeJob100k_SerialiseCompressWrite(benchmark::State& state)
{
    serialise_compress_write(state, merge_job());
}

void BM_ListJob100k_SerialiseOnly(benchmark::State& state)
{
    QByteArray json;
    for (auto _ : state) {
        json = send_data_json(list_job());
        benchmark::DoNotOptimize(json.data());
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}

// Argument: the cores the compressor may use (0: all it wants); 1 is one plain run of zlib.
void BM_ListJob100k_CompressOnly(benchmark::State& state)
{
    // Serialised before the loop, so only gzip_member is timed.
    const QByteArray json = send_data_json(list_job());
    QByteArray gz;
    QString error;
    for (auto _ : state) {
        gz = *gzip_member(json, &error, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(gz.data());
    }
    report_sizes(state, json, gz);
}

} // namespace

// UseRealTime is needed because the compressor may use several cores: the default CPU time covers
// the main thread alone and would leave out work done on others.
BENCHMARK(BM_ListJob100k_SerialiseCompressWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_MergeJob100k_SerialiseCompressWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ListJob100k_SerialiseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListJob100k_CompressOnly)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// Runs seven rounds for the summary line, which shows their median time and highest peak. If any
// round fails, the rounds already taken are dropped and an empty Case is returned, whose median
// prints as -1.0 ms.
bench::Case list_job_whole(int cores)
{
    QTemporaryDir dir;
    const SendData& job = list_job();
    bench::Case c;
    for (int i = 0; i < 7; ++i) {
        // A new probe per round takes its baseline afresh, and it starts before the clock so that
        // reading /proc is not timed.
        bench::MemoryProbe memory;
        memory.start();
        QElapsedTimer clock;
        clock.start();
        QString error;
        const std::optional<QByteArray> gz = gzip_send_data(job, &error, cores);
        const auto path =
            gz ? write_send_file(dir.path(), send_file_name(QStringLiteral("U1"), QDateTime::currentDateTime()), *gz,
                                 &error)
               : std::nullopt;
        // path is empty if either the compression or the write failed, so this one test covers
        // both.
        if (!path)
            return {};
        c.add(double(clock.nsecsElapsed()) / 1e6, memory.peak_mb_above());
    }
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    if (bench::summary_requested(argc, argv)) {
        // Builds the job first; otherwise the first case would carry that memory in its peak.
        list_job();
        bench::print_summary("send_list_100k_2cores", list_job_whole(2));
        bench::print_summary("send_list_100k_1core", list_job_whole(1));
        return 0;
    }
    // The flag was looked for above and is absent here, so run_benchmarks takes its ordinary,
    // non-summary path.
    return bench::run_benchmarks(argc, argv);
}
