/*
 * Checks the rolling log file: its line format, the daily change of file, how many old files are
 * kept, writes from several threads and the application's own set-up. Apart from the last two, the
 * tests go through FileLogger, which stamps records with a chosen time so that days pass without
 * waiting. Each test then reads the files back from a temporary folder and compares whole lines or
 * file names.
 */
#include "config/logger.h"
#include "test_support.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>
#include <vector>

namespace {

// The text is read as local time, so a line formatted in local time shows the same digits in
// whichever time zone the test runs.
spdlog::log_clock::time_point at(const QString& local)
{
    const QDateTime t = QDateTime::fromString(local, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return spdlog::log_clock::time_point(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

// A file that cannot be opened gives an empty list, which makes the caller's comparison fail.
// Skipping empty parts drops the piece after the final newline, so one record is one entry.
QStringList read_lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A logger with a single sink on the given folder. The sink is declared before the logger because
// members are initialised in that order and the logger is built from it.
struct FileLogger {
    explicit FileLogger(const QString& dir) : sink(std::make_shared<DailyRolloverSink>(dir)), logger("t", sink)
    {
        // spdlog loggers start at info, which would swallow the debug row of line_format.
        logger.set_level(spdlog::level::debug);
    }
    // Passes the record's time explicitly and flushes at once, so the file can be read straight
    // after the call.
    void log(const QString& when, spdlog::level::level_enum level, const QString& msg)
    {
        logger.log(at(when), {}, level, msg.toStdString());
        logger.flush();
    }
    std::shared_ptr<DailyRolloverSink> sink;
    spdlog::logger logger;
};

} // namespace

class TestLogger : public QObject {
    Q_OBJECT
private slots:
    void line_format_data();
    void line_format();
    void rolls_at_first_record_after_midnight_data();
    void rolls_at_first_record_after_midnight();
    void rolls_at_start_when_file_is_from_earlier_day();
    void keeps_thirty_newest();
    void threads_write_whole_lines();
    void setup_logger_writes_info_to_app_log();
};

// Levels travel as int, which Qt Test can store without registering spdlog's enum as a metatype.
void TestLogger::line_format_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("name");
    QTest::addRow("debug") << int(spdlog::level::debug) << "DEBUG";
    QTest::addRow("info") << int(spdlog::level::info) << "INFO";
    QTest::addRow("warning") << int(spdlog::level::warn) << "WARNING";
    QTest::addRow("error") << int(spdlog::level::err) << "ERROR";
    QTest::addRow("critical") << int(spdlog::level::critical) << "CRITICAL";
}

void TestLogger::line_format()
{
    QFETCH(int, level);
    QFETCH(QString, name);
    QTemporaryDir dir;
    FileLogger log(dir.path());
    log.log(QStringLiteral("2026-03-04 05:06:07"), spdlog::level::level_enum(level), QStringLiteral("테바노 시작"));
    const QStringList lines = read_lines(dir.filePath(QStringLiteral("app.log")));
    QCOMPARE(lines, QStringList{QStringLiteral("2026-03-04 05:06:07 : [%1] 테바노 시작").arg(name)});
}

void TestLogger::rolls_at_first_record_after_midnight_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addRow("plain folder") << QString();
    // LOCALAPPDATA lies below the user's profile, often named in Korean.
    QTest::addRow("Korean folder") << QStringLiteral("Users/홍길동/AppData/Local/Tevano/logs");
}

void TestLogger::rolls_at_first_record_after_midnight()
{
    QFETCH(QString, folder);
    QTemporaryDir root;
    // The plain row has no subfolder, so "." is passed to stay in the root.
    QVERIFY(QDir(root.path()).mkpath(folder.isEmpty() ? QStringLiteral(".") : folder));
    const QDir dir(root.filePath(folder));
    FileLogger log(dir.path());
    log.log(QStringLiteral("2026-05-01 23:59:58"), spdlog::level::info, QStringLiteral("before"));
    // Nothing may be rolled while the records belong to one day; the next one comes three seconds
    // later, past midnight. The old file is then named after the day of its records, not the day
    // of the roll.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("app.log.2026-05-01"))));
    log.log(QStringLiteral("2026-05-02 00:00:01"), spdlog::level::info, QStringLiteral("after"));

    QCOMPARE(read_lines(dir.filePath(QStringLiteral("app.log.2026-05-01"))),
             QStringList{QStringLiteral("2026-05-01 23:59:58 : [INFO] before")});
    QCOMPARE(read_lines(dir.filePath(QStringLiteral("app.log"))),
             QStringList{QStringLiteral("2026-05-02 00:00:01 : [INFO] after")});
}

void TestLogger::rolls_at_start_when_file_is_from_earlier_day()
{
    QTemporaryDir dir;
    const QString current = dir.filePath(QStringLiteral("app.log"));
    {
        QFile f(current);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("2026-04-27 18:00:00 : [INFO] old run\n");
        f.close();
        // Opened a second time because setFileTime needs an open file, and writing after it would
        // set the time back to now. The line's text and the file's time both say 27 April, so that
        // is the expected suffix, although the new record is dated 3 May.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(
            QDateTime::fromString(QStringLiteral("2026-04-27 18:00:00"), QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            QFileDevice::FileModificationTime));
    }
    FileLogger log(dir.path());
    log.log(QStringLiteral("2026-05-03 09:00:00"), spdlog::level::info, QStringLiteral("new run"));
    QCOMPARE(read_lines(dir.filePath(QStringLiteral("app.log.2026-04-27"))),
             QStringList{QStringLiteral("2026-04-27 18:00:00 : [INFO] old run")});
    QCOMPARE(read_lines(current), QStringList{QStringLiteral("2026-05-03 09:00:00 : [INFO] new run")});
}

// Days 0 to 33 exist beforehand. The record of day 34 goes to app.log, and that of day 35 rolls it
// into a dated file, making 35. Keeping 30 removes days 0 to 4, so 2026-01-06 is the oldest left
// and 2026-02-04 the newest.
void TestLogger::keeps_thirty_newest()
{
    QTemporaryDir dir;
    const QDate first(2026, 1, 1);
    // Thirty-four dated files already, plus a stranger that must survive.
    for (int i = 0; i < 34; ++i) {
        QFile f(dir.filePath(QStringLiteral("app.log.") + first.addDays(i).toString(Qt::ISODate)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QFile other(dir.filePath(QStringLiteral("app.log.bak")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    FileLogger log(dir.path());
    log.log(first.addDays(34).toString(Qt::ISODate) + QStringLiteral(" 10:00:00"), spdlog::level::info,
            QStringLiteral("a"));
    log.log(first.addDays(35).toString(Qt::ISODate) + QStringLiteral(" 10:00:00"), spdlog::level::info,
            QStringLiteral("b"));

    // The pattern leaves out app.log and app.log.bak; ISO dates sorted by name are also in date
    // order.
    QStringList dated = QDir(dir.path()).entryList({QStringLiteral("app.log.20*")}, QDir::Files, QDir::Name);
    QCOMPARE(dated.size(), 30);
    QCOMPARE(dated.first(), QStringLiteral("app.log.") + first.addDays(5).toString(Qt::ISODate));
    QCOMPARE(dated.last(), QStringLiteral("app.log.") + first.addDays(34).toString(Qt::ISODate));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("app.log.bak"))));
}

// Four threads write 200 long lines each through one logger. Records cut into each other would
// break the line pattern or the count of 800.
void TestLogger::threads_write_whole_lines()
{
    QTemporaryDir dir;
    FileLogger log(dir.path());
    const QString payload(500, QLatin1Char('x'));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                log.logger.info("{} {}", t, payload.toStdString());
        });
    // All writers must have finished before the flush and the read, or lines could be missing.
    for (auto& th : threads)
        th.join();
    log.logger.flush();
    const QStringList lines = read_lines(dir.filePath(QStringLiteral("app.log")));
    QCOMPARE(lines.size(), 800);
    const QRegularExpression whole(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d : \\[INFO\\] [0-3] x{500}$"));
    for (const QString& line : lines)
        QVERIFY2(whole.match(line).hasMatch(), qPrintable(line.left(80)));
}

// Uses the application's logger with the real clock, so the time is matched by pattern. The single
// line shows that the debug record stayed out of the file.
void TestLogger::setup_logger_writes_info_to_app_log()
{
    // TestEnvironment points LOCALAPPDATA at a fresh folder.
    setup_logger();
    log_debug(QStringLiteral("console only"));
    log_info(QStringLiteral("로그 확인"));
    app_logger()->flush();
    const QString path = qEnvironmentVariable("LOCALAPPDATA") + QStringLiteral("/Tevano/logs/app.log");
    const QStringList lines = read_lines(path);
    QCOMPARE(lines.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d : \\[INFO\\] 로그 확인$"))
                .match(lines.first())
                .hasMatch());
}

TEVANO_TEST_MAIN(TestLogger)
#include "test_logger.moc"
