// Costs of the message rules on the sizes the client meets: a full LMS text measured on every
// keystroke, and a 100,000-row recipient list checked and de-duplicated. "--summary": one line for each.

#include "lib/euckr.h"
#include "lib/func.h"

#include "bench_summary_gbench.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// 2000 EUC-KR bytes of Hangul (with make-up syllables), ASCII and line breaks.
QString mixed_text_2000()
{
    const QString pattern = QStringLiteral("안녕하세요 Tevano 문자 서비스입니다 똠얌꿍.\n");
    QString text;
    int bytes = 0;
    for (int i = 0;; ++i) {
        const QChar c = pattern.at(i % pattern.size());
        // The count is dereferenced unchecked, so each character of the pattern has to be
        // encodable in EUC-KR.
        const int len = *euckr_byte_count(QString(c));
        if (bytes + len > 2000)
            break;
        text += c;
        bytes += len;
    }
    // The loop above stops at the first character that would pass 2000, which can leave a gap. At
    // 1999 bytes with a two-byte syllable next, one 'a' fills it, so the text is exactly 2000
    // bytes, as the limit cases below need.
    while (bytes < 2000) {
        text += QLatin1Char('a');
        ++bytes;
    }
    return text;
}

// 100,000 numbers in the forms users paste, about one in ten a repeat of an earlier one.
QVector<RecipientPair> recipients_100k()
{
    // The fixed seed gives every benchmark, and every run, the same list.
    QRandomGenerator rng(42);
    QVector<RecipientPair> pairs;
    pairs.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        // The first row has nothing earlier to repeat, so it is always new. A repeat copies name
        // and phone exactly as written, and may itself copy a repeat.
        if (i > 0 && rng.bounded(10) == 0) {
            pairs.push_back(pairs.at(int(rng.bounded(i))));
            continue;
        }
        // Eight digits split into two padded halves: 1234567 becomes 0123 and 4567, written as
        // 010-0123-4567, 01001234567, 1001234567 or 010 0123 4567 depending on i % 4.
        const uint n = rng.bounded(100000000u);
        const QString middle = QStringLiteral("%1").arg(n / 10000, 4, 10, QLatin1Char('0'));
        const QString last = QStringLiteral("%1").arg(n % 10000, 4, 10, QLatin1Char('0'));
        QString phone;
        switch (i % 4) {
        case 0:
            phone = QStringLiteral("010-") + middle + QLatin1Char('-') + last;
            break;
        case 1:
            phone = QStringLiteral("010") + middle + last;
            break;
        case 2:
            phone = QStringLiteral("10") + middle + last; // a spreadsheet dropped the zero
            break;
        default:
            phone = QStringLiteral("010 ") + middle + QLatin1Char(' ') + last;
        }
        pairs.push_back({QStringLiteral("이름%1").arg(i), phone});
    }
    return pairs;
}

// The text is built before the loop and so is not timed. DoNotOptimize keeps the compiler from
// dropping a call whose result nobody uses.
void measure_2000(benchmark::State& state)
{
    const QString text = mixed_text_2000();
    for (auto _ : state)
        benchmark::DoNotOptimize(euckr_byte_count(text));
    // Throughput is reckoned in EUC-KR bytes, not in the UTF-16 size of the QString.
    state.SetBytesProcessed(state.iterations() * 2000);
}
// Registers the function during static initialisation, before main runs, so a new benchmark needs
// no entry there.
BENCHMARK(measure_2000)->Unit(benchmark::kMicrosecond);

// The text is exactly at the limit, so this is the case with nothing to cut.
void limit_2000_within(benchmark::State& state)
{
    const QString text = mixed_text_2000();
    for (auto _ : state)
        benchmark::DoNotOptimize(check_byte_limit(text, 2000));
    state.SetBytesProcessed(state.iterations() * 2000);
}
BENCHMARK(limit_2000_within)->Unit(benchmark::kMicrosecond);

// One byte over the limit: the smallest excess, with nearly the whole text kept.
void limit_2000_cut_to_1999(benchmark::State& state)
{
    const QString text = mixed_text_2000();
    for (auto _ : state)
        benchmark::DoNotOptimize(check_byte_limit(text, 1999));
    state.SetBytesProcessed(state.iterations() * 2000);
}
BENCHMARK(limit_2000_cut_to_1999)->Unit(benchmark::kMicrosecond);

// Only 90 of the 2000 bytes may stay. The rate still counts the full input, so it compares
// directly with the two cases above.
void limit_2000_cut_to_sms(benchmark::State& state)
{
    const QString text = mixed_text_2000();
    for (auto _ : state)
        benchmark::DoNotOptimize(check_byte_limit(text, 90));
    state.SetBytesProcessed(state.iterations() * 2000);
}
BENCHMARK(limit_2000_cut_to_sms)->Unit(benchmark::kMicrosecond);

// A full round trip, with the encoded bytes and the decoded text made anew in each iteration.
void encode_decode_2000(benchmark::State& state)
{
    const QString text = mixed_text_2000();
    for (auto _ : state)
        benchmark::DoNotOptimize(euckr_decode(*euckr_encode(text)));
    state.SetBytesProcessed(state.iterations() * 2000);
}
BENCHMARK(encode_decode_2000)->Unit(benchmark::kMicrosecond);

void is_mobile_100k(benchmark::State& state)
{
    const QVector<RecipientPair> pairs = recipients_100k();
    for (auto _ : state) {
        for (const RecipientPair& p : pairs)
            benchmark::DoNotOptimize(isMobile(p.second));
    }
    state.SetItemsProcessed(state.iterations() * pairs.size());
}
BENCHMARK(is_mobile_100k)->Unit(benchmark::kMillisecond);

// De-duplicates the phones as pasted, in their mixed forms, whereas the combined case below passes
// on what isMobile returned.
void unique_numbers_100k(benchmark::State& state)
{
    const QVector<RecipientPair> pairs = recipients_100k();
    for (auto _ : state)
        benchmark::DoNotOptimize(get_unique_numbers(pairs));
    state.SetItemsProcessed(state.iterations() * pairs.size());
}
BENCHMARK(unique_numbers_100k)->Unit(benchmark::kMillisecond);

// What a paste of 100,000 rows costs the rules: the mobile test on each row, then de-duplication.
void mobile_then_unique_100k(benchmark::State& state)
{
    const QVector<RecipientPair> pairs = recipients_100k();
    for (auto _ : state) {
        // Built inside the timed loop on purpose of the count: its allocation and filling belong
        // to the cost of a paste.
        QVector<RecipientPair> valid;
        valid.reserve(pairs.size());
        for (const RecipientPair& p : pairs) {
            // isMobile answers with either the number or the text "not_mobile". The comparison has
            // to come before the move, which empties the string into the list.
            QString mobile = isMobile(p.second);
            if (mobile != QLatin1String("not_mobile"))
                valid.push_back({p.first, std::move(mobile)});
        }
        benchmark::DoNotOptimize(get_unique_numbers(valid));
    }
    state.SetItemsProcessed(state.iterations() * pairs.size());
}
BENCHMARK(mobile_then_unique_100k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_benchmarks(argc, argv);
}
