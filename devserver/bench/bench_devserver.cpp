// Prints how long the big requests take: a 100,000-recipient send and the whole address book
// of 100,000 contacts at scale 1000000. Figures only; nothing here passes or fails on time. With --smoke
// (as CTest runs it) 1,000 of each and one round, to show that both still work.
#include "devserver_harness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Milliseconds; -1 in both fields means that a round failed.
struct Figures {
    qint64 best = 0;
    qint64 median = 0;
};

// Times each round of run, including whatever checks it makes on the answer, and gives up at the
// first one that returns false. rounds must be at least 1, because the fastest time is read from
// the front of the sorted list. With five rounds the median is the third value; with one, best and
// median are the same.
Figures measure(int rounds, const std::function<bool()>& run)
{
    std::vector<qint64> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        if (!run())
            return {-1, -1};
        times.push_back(t.elapsed());
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = QCoreApplication::arguments().contains(QStringLiteral("--smoke"));
    const int count = smoke ? 1000 : 100000;
    const int rounds = smoke ? 1 : 5;
    DevServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "server did not start: %s\n", qPrintable(server.error()));
        return 1;
    }
    const QString code =
        server.add_account(QStringLiteral("bench"), {"--balance", "100000000", "--sender", "01012345678"});
    QElapsedTimer load;
    load.start();
    // The contacts must be in place before the address book is measured, since each of its rounds
    // expects exactly this many back.
    if (server.admin({"load-contacts", "--id", "bench", "--count", QString::number(count)}).exit_code != 0)
        return 1;
    std::printf("load-contacts %d: %lld ms\n", count, static_cast<long long>(load.elapsed()));

    auto client = server.client();
    const Figures diary = measure(rounds, [&] {
        const Reply r = post_form(*client, "/flatformconn/diary.php", whole_address_book(utf8(code)));
        // A short or failed answer counts as a failed round, so a quick error cannot pass for a
        // good time.
        return r.json.value(QStringLiteral("info")).toArray().size() == count;
    });
    std::printf("diary.php scale 1000000, %d contacts: best %lld ms, median %lld ms\n", count,
                static_cast<long long>(diary.best), static_cast<long long>(diary.median));

    // Item 12345 becomes "010-2001-2345"; all the numbers are distinct, so no recipient is a
    // duplicate of another.
    QJsonArray phones, names;
    for (int i = 0; i < count; ++i) {
        phones.append(QStringLiteral("010-%1-%2").arg(2000 + i / 10000).arg(i % 10000, 4, 10, QLatin1Char('0')));
        names.append(QStringLiteral("고객%1").arg(i));
    }
    const QJsonObject job{{"msgtype", 1},
                          {"sendernum", "01012345678"},
                          {"phone", phones},
                          {"name", names},
                          {"msgcontent", "[이름]님 테바노 벤치마크 문자입니다."},
                          {"msgcontents", QJsonArray()}};
    // Compressed once, before the timing starts, so the rounds measure the upload and the answer
    // rather than gzip. Every round posts these same bytes.
    const std::string file = gzip(QJsonDocument(job).toJson(QJsonDocument::Compact).toStdString());
    const Figures send = measure(rounds, [&] {
        const Reply r = post_multipart(*client, "/flatformconn/sendsms.php",
                                       {{"mode", "send", "", ""},
                                        {"datamode", "zip", "", ""},
                                        {"usercode", utf8(code), "", ""},
                                        {"msgfile", file, "bench.txt", "application/json"}});
        // A missing total reads as 0 and fails the round.
        return r.json.value(QStringLiteral("total")).toInt() == count;
    });
    std::printf("sendsms.php %d recipients (%zu bytes gzip): best %lld ms, median %lld ms\n", count, file.size(),
                static_cast<long long>(send.best), static_cast<long long>(send.median));
    // Slowness never fails the program, but a failed round does, through the -1 that measure
    // returns; this is what the smoke run relies on.
    return diary.best < 0 || send.best < 0 ? 1 : 0;
}
