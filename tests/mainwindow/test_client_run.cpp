// The client as a process against the local service: a visit to a service page, with or without a
// logout from it, ends with the event loop's exit code and no web page outliving the web engine.
#include "devserver_client.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

class TestClientRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(server_.available(), qPrintable(server_.missing())); }
    void page_visit_ends_cleanly_data();
    void page_visit_ends_cleanly();

private:
    DevServerClient server_;
};

void TestClientRun::page_visit_ends_cleanly_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("logout");
    QTest::addColumn<bool>("popup");
    const QVector<QPair<QString, QString>> pages{
        {QStringLiteral("menuBtn4"), QStringLiteral("/appweb2/msglist.html")},
        {QStringLiteral("menuBtn5"), QStringLiteral("/appweb2/orderlist.html")},
        {QStringLiteral("menuBtn6"), QStringLiteral("/appweb2/myuser.html")},
        {QStringLiteral("menuBtn7"), QStringLiteral("/appweb2/myinfo.html")}};
    for (const auto& [page, path] : pages) {
        QTest::addRow("%s, close", qPrintable(page)) << page << path << false << false;
        QTest::addRow("%s, logout, close", qPrintable(page)) << page << path << true << false;
    }
    QTest::addRow("menuBtn6, pop-up, close")
        << QStringLiteral("menuBtn6") << QStringLiteral("/appweb2/myuser.html") << false << true;
    QTest::addRow("menuBtn6, pop-up, logout, close")
        << QStringLiteral("menuBtn6") << QStringLiteral("/appweb2/myuser.html") << true << true;
}

void TestClientRun::page_visit_ends_cleanly()
{
    QFETCH(QString, page);
    QFETCH(QString, path);
    QFETCH(bool, logout);
    QFETCH(bool, popup);
    const DevAccount account = server_.create_account();
    QVERIFY2(!account.userid.isEmpty(), qPrintable(server_.last_error()));

    // A folder of its own per run: application data, settings, web profile and the instance lock.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCALAPPDATA"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("TMPDIR"), home.path());
    env.insert(QStringLiteral("TEVANO_PROBE_ID"), account.userid);
    env.insert(QStringLiteral("TEVANO_PROBE_PW"), account.password);
    env.insert(QStringLiteral("TEVANO_PROBE_PAGE"), page);
    env.insert(QStringLiteral("TEVANO_PROBE_LOGOUT"), logout ? QStringLiteral("1") : QStringLiteral("0"));
    env.insert(QStringLiteral("TEVANO_PROBE_POPUP"), popup ? QStringLiteral("1") : QStringLiteral("0"));

    const qint64 mark = server_.journal_mark();
    QProcess client;
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(QStringLiteral(PROBE_DIR));
    client.start(QStringLiteral(PROBE_PATH), QStringList());
    QVERIFY(client.waitForStarted());
    QVERIFY2(client.waitForFinished(150000), "the client did not end");
    const QString out = QString::fromUtf8(client.readAllStandardOutput());
    const QString err = QString::fromUtf8(client.readAllStandardError());
    const QString both = out + QStringLiteral("\n--- stderr ---\n") + err;

    QVERIFY2(out.contains(QStringLiteral("logged in\n")), qPrintable(both));
    QVERIFY2(out.contains(QStringLiteral("page loaded\n")), qPrintable(both));
    QVERIFY2(!popup || out.contains(QStringLiteral("popup open\n")), qPrintable(both));
    QVERIFY2(out.contains(logout ? QStringLiteral("logged out; closing\n") : QStringLiteral("closing\n")),
             qPrintable(both));
    QVERIFY2(!err.contains(QStringLiteral("WebEnginePage still not deleted")), qPrintable(both));
    QVERIFY2(client.exitStatus() == QProcess::NormalExit, qPrintable(both));
    QVERIFY2(client.exitCode() == 0, qPrintable(QStringLiteral("exit code %1\n").arg(client.exitCode()) + both));
    // The page was really asked for, on this account's behalf; a pop-up closed at once may not have asked yet.
    const int requests = server_.requests(path, mark, account.usercode).size();
    QVERIFY2(requests >= 1 && requests <= (popup ? 2 : 1), qPrintable(QString::number(requests)));
}

TEVANO_TEST_MAIN(TestClientRun)
#include "test_client_run.moc"
