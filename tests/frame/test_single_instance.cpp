/*
 * Checks the lock that lets one copy of the program run at a time. Every test takes a fresh random
 * name, so parallel or repeated runs do not meet on the same lock file. A separate probe process
 * tells what another process would see: "locked" when it got the lock, "running" when it was
 * refused. Holder keeps such a process alive for a scope, to stand for a first instance that runs
 * on or is killed.
 */
#include "lib/single.h"
#include "startup.h"
#include "test_support.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <QtTest>

namespace {

QString unique_name()
{
    return QStringLiteral("TevanoTest_") + QUuid::createUuid().toString(QUuid::Id128);
}

QString probe(const QString& name)
{
    QProcess p;
    p.start(QStringLiteral(PROBE_PATH), {name});
    // "timeout" matches neither expected answer, so a hung probe shows up as a failed comparison
    // in the caller.
    if (!p.waitForFinished(10000))
        return QStringLiteral("timeout");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A process that holds the lock until it is killed or its input closes.
struct Holder {
    QProcess proc;
    explicit Holder(const QString& name)
    {
        proc.start(QStringLiteral(PROBE_PATH), {name, QStringLiteral("hold")});
        // Waiting for the answer line means the lock is already settled when the constructor
        // returns.
        proc.waitForReadyRead(10000);
        answer = QString::fromUtf8(proc.readLine()).trimmed();
    }
    ~Holder()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished();
        }
    }
    QString answer;
};

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void first_start_takes_lock_and_file_stays();
    void second_start_is_refused_with_message();
    void start_after_crash_proceeds();
    void unopenable_lock_file_counts_as_running();
};

void TestSingleInstance::first_start_takes_lock_and_file_stays()
{
    const QString name = unique_name();
    QString path;
    {
        SingleInstance instance(name);
        path = instance.lock_path();
        QVERIFY(path.endsWith(QLatin1Char('/') + name + QStringLiteral(".lock")));
        QVERIFY(!instance.already_running());
        QVERIFY(QFile::exists(path));
        QCOMPARE(probe(name), QStringLiteral("running"));
    }
    // The lock ends with the scope but the file stays, so the file's existence alone must not
    // count as a running instance.
    QVERIFY(QFile::exists(path));
    QCOMPARE(probe(name), QStringLiteral("locked"));
}

void TestSingleInstance::second_start_is_refused_with_message()
{
    const QString name = unique_name();
    Holder first(name);
    QCOMPARE(first.answer, QStringLiteral("locked"));

    ModalRecorder rec;
    SingleInstance second(name);
    QVERIFY(refuse_second_instance(second));
    QCOMPARE(rec.shown.size(), 1);
    QCOMPARE(rec.last_plain_text(), QStringLiteral("테바노가 이미 실행 중입니다!"));
    QCOMPARE(first.proc.state(), QProcess::Running);
}

void TestSingleInstance::start_after_crash_proceeds()
{
    const QString name = unique_name();
    {
        Holder crashed(name);
        QCOMPARE(crashed.answer, QStringLiteral("locked"));
        crashed.proc.kill(); // SIGKILL: no clean-up runs
        crashed.proc.waitForFinished();
    }
    ModalRecorder rec;
    SingleInstance next(name);
    QVERIFY(QFile::exists(next.lock_path()));
    QVERIFY(!refuse_second_instance(next));
    QVERIFY(rec.shown.isEmpty());
}

void TestSingleInstance::unopenable_lock_file_counts_as_running()
{
    // The directory is missing, so the lock file cannot be created; that outcome is treated as
    // "already running".
    SingleInstance instance(QStringLiteral("no-such-dir/") + unique_name());
    QVERIFY(instance.already_running());
}

TEVANO_TEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
