/*
 * Runs one send worker to its end and gathers the signals it emits into a report, with a helper
 * that lists leftover temporary files. The event loop keeps turning during the wait, so a 50 ms
 * timer can show whether the calling thread was blocked.
 */
#include "sender_run.h"

#include "lib/func.h"

#include <QDir>
#include <QTest>
#include <QTimer>

SenderReport run_sender(const SendData& data, HttpSession& session, const QString& usercode, int* timer_ticks)
{
    SenderReport report;
    QVariantMap user;
    user.insert(QStringLiteral("usercode"), usercode);
    MessageSenderThread thread(data, &session, user);
    // Lives on the calling thread and serves as the connection context, so signals emitted by the
    // worker are queued to this thread. The report is therefore written here only and needs no
    // lock.
    QObject receiver;
    QObject::connect(&thread, &MessageSenderThread::finished, &receiver, [&](const QJsonObject& result) {
        ++report.reports;
        report.result = result;
    });
    QObject::connect(&thread, &MessageSenderThread::error, &receiver, [&](const QString& message) {
        ++report.reports;
        report.error = message;
    });
    QObject::connect(&thread, &MessageSenderThread::outcome_unknown, &receiver, [&](const QString& detail) {
        ++report.reports;
        report.unknown = detail;
    });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (timer_ticks)
            ++*timer_ticks;
    });
    ticker.start(50);
    thread.start();
    // The worker gives up by itself (the upload's own time limit); the test's time-out is the backstop.
    const bool ended = QTest::qWaitFor([&] { return thread.isFinished(); }, 300000);
    thread.wait();
    // Every report was queued before the thread ended.
    QCoreApplication::processEvents();
    if (!ended)
        report.error = QStringLiteral("the send worker did not end");
    return report;
}

QStringList tempdata_files()
{
    return QDir(get_appdata_dir(QStringLiteral("tempdata"))).entryList(QDir::Files | QDir::Hidden);
}
