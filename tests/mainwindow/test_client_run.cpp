// The client as a process against the local service: a visit to a service page, with or without a
// logout from it, ends with the event loop's exit code and no web page outliving the web engine, and leaves
// no session cookie in the web engine's cookie file for the next start.
#include "devserver_client.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QtTest>

#include <sqlite3.h>

namespace {

// What one run of the client printed and how it ended.
struct ClientRun {
    QString out;
    QString err;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString both() const { return out + QStringLiteral("\n--- stderr ---\n") + err; }
};

// Runs the client once with its application data, settings, web profile and instance lock in home.
bool run_client(const QString& home, const QMap<QString, QString>& probe, ClientRun* run)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCALAPPDATA"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("TMPDIR"), home);
    for (auto it = probe.cbegin(); it != probe.cend(); ++it)
        env.insert(QStringLiteral("TEVANO_PROBE_") + it.key(), it.value());

    QProcess client;
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(QStringLiteral(PROBE_DIR));
    client.start(QStringLiteral(PROBE_PATH), QStringList());
    if (!client.waitForStarted() || !client.waitForFinished(150000))
        return false;
    run->out = QString::fromUtf8(client.readAllStandardOutput());
    run->err = QString::fromUtf8(client.readAllStandardError());
    run->status = client.exitStatus();
    run->code = client.exitCode();
    return true;
}

// A visit of account to the menu page: log in, open it, then end by logout ("1", "idle") or by closing ("0").
QMap<QString, QString> visit(const DevAccount& account, const QString& page, const QString& logout, bool popup = false)
{
    return {{QStringLiteral("ID"), account.userid},
            {QStringLiteral("PW"), account.password},
            {QStringLiteral("PAGE"), page},
            {QStringLiteral("LOGOUT"), logout},
            {QStringLiteral("POPUP"), popup ? QStringLiteral("1") : QStringLiteral("0")}};
}

// The web engine's cookie file below home (one profile, one file), or "" when there is none.
QString cookie_file(const QString& home)
{
    QStringList found;
    QDirIterator it(home, {QStringLiteral("Cookies")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found.size() == 1 ? found.first() : QString();
}

// The number of cookies named name in the cookie file, read as the web engine wrote it; -1 with *error set
// when the file cannot be read.
int stored_cookies(const QString& path, const QByteArray& name, QString* error)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM cookies WHERE name = ?", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_bind_text(st, 1, name.constData(), name.size(), SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    if (count < 0)
        *error = QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral(" : ") + path;
    sqlite3_close(db);
    return count;
}

// The requests after mark that carried a live session of userid.
int session_requests(const DevServerClient& server, qint64 mark, const QString& userid)
{
    int count = 0;
    for (const QJsonObject& entry : server.journal_since(mark))
        count += entry.value(QLatin1String("session_user")).toString() == userid;
    return count;
}

const QString kLockedStore = QStringLiteral("database is locked");

} // namespace

class TestClientRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(server_.available(), qPrintable(server_.missing())); }
    void page_visit_ends_cleanly_data();
    void page_visit_ends_cleanly();
    void no_session_cookie_for_the_next_start_data();
    void no_session_cookie_for_the_next_start();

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
    REQUIRE_ACCOUNT(account, server_.create_account());

    // A folder of its own per run: application data, settings, web profile and the instance lock.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const qint64 mark = server_.journal_mark();
    ClientRun run;
    QVERIFY2(
        run_client(home.path(), visit(account, page, logout ? QStringLiteral("1") : QStringLiteral("0"), popup), &run),
        "the client did not end");
    const QString& out = run.out;
    const QString both = run.both();

    QVERIFY2(out.contains(QStringLiteral("logged in\n")), qPrintable(both));
    QVERIFY2(out.contains(QStringLiteral("page loaded\n")), qPrintable(both));
    QVERIFY2(!popup || out.contains(QStringLiteral("popup open\n")), qPrintable(both));
    QVERIFY2(out.contains(logout ? QStringLiteral("logged out; closing\n") : QStringLiteral("closing\n")),
             qPrintable(both));
    QVERIFY2(!run.err.contains(QStringLiteral("WebEnginePage still not deleted")), qPrintable(both));
    // The web engine writes its cookie file all along: nothing else holds it.
    QVERIFY2(!run.err.contains(kLockedStore), qPrintable(both));
    QVERIFY2(run.status == QProcess::NormalExit, qPrintable(both));
    QVERIFY2(run.code == 0, qPrintable(QStringLiteral("exit code %1\n").arg(run.code) + both));
    // The page was really asked for, on this account's behalf; a pop-up closed at once may not have asked yet.
    const int requests = server_.requests(path, mark, account.usercode).size();
    QVERIFY2(requests >= 1 && requests <= (popup ? 2 : 1), qPrintable(QString::number(requests)));
}

void TestClientRun::no_session_cookie_for_the_next_start_data()
{
    QTest::addColumn<QString>("logout");
    QTest::addColumn<QString>("ending");
    QTest::addRow("logout button, quit") << QStringLiteral("1") << QStringLiteral("logged out; closing\n");
    QTest::addRow("idle logout, quit") << QStringLiteral("idle") << QStringLiteral("logged out; closing\n");
    QTest::addRow("quit without logout") << QStringLiteral("0") << QStringLiteral("closing\n");
}

// The session stays valid at the service after a logout (the client sends nothing), so a cookie left in the
// web engine's file would sign the next person in; the journal shows whether any request rode it.
void TestClientRun::no_session_cookie_for_the_next_start()
{
    QFETCH(QString, logout);
    QFETCH(QString, ending);
    const DevAccount account = server_.create_account();
    QVERIFY2(!account.userid.isEmpty(), qPrintable(server_.last_error()));
    QTemporaryDir home;
    QVERIFY(home.isValid());

    const qint64 first_mark = server_.journal_mark();
    ClientRun first;
    QVERIFY2(run_client(home.path(), visit(account, QStringLiteral("menuBtn7"), logout), &first),
             "the client did not end");
    QVERIFY2(first.out.contains(QStringLiteral("page loaded\n")) && first.out.contains(ending),
             qPrintable(first.both()));
    QVERIFY2(!first.err.contains(kLockedStore), qPrintable(first.both()));
    QVERIFY2(first.status == QProcess::NormalExit && first.code == 0, qPrintable(first.both()));
    // The page was opened signed in: the web engine did hold the session cookie.
    const auto pages = server_.requests(QStringLiteral("/appweb2/myinfo.html"), first_mark, account.usercode);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first().value(QLatin1String("session_user")).toString(), account.userid);

    const QString file = cookie_file(home.path());
    QVERIFY2(!file.isEmpty(), "no cookie file of the web engine");
    QString error;
    QCOMPARE(stored_cookies(file, QByteArrayLiteral("PHPSESSID"), &error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // The same profile opens again; nobody logs in.
    const qint64 reopen = server_.journal_mark();
    ClientRun second;
    QVERIFY2(run_client(home.path(), {{QStringLiteral("NOTICE"), QStringLiteral("1")}}, &second),
             "the client did not end");
    QVERIFY2(second.out.contains(QStringLiteral("notice loaded; closing\n")), qPrintable(second.both()));
    QVERIFY2(second.status == QProcess::NormalExit && second.code == 0, qPrintable(second.both()));
    QVERIFY(!server_.requests(QStringLiteral("/flatformconn/notice.php"), reopen).isEmpty());
    QCOMPARE(session_requests(server_, reopen, account.userid), 0);
    QCOMPARE(stored_cookies(file, QByteArrayLiteral("PHPSESSID"), &error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

TEVANO_TEST_MAIN(TestClientRun)
#include "test_client_run.moc"
