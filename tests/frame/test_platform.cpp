/*
 * Checks the operating system layer as the application uses it: the data folder, finding the
 * default browser, starting programs and setting environment variables. The desktop's
 * configuration is imitated with files written below the XDG folders named in the environment.
 * Where a program is really started, StandInBrowser reports the arguments it received.
 */
#include "config/cfg.h"
#include "lib/func.h"
#include "platform/platform_qt.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

// The POSIX side of the OS layer; the Windows side has a program of its own, run under Wine.
class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void appdata_root_follows_localappdata();
    void default_browser_from_desktop_entry();
    void no_default_browser_reports_why();
    void start_detached_runs_program_with_argument();
    void start_detached_missing_program_fails();
    void open_webpage_hands_service_address_to_browser();
    void set_environment_keeps_korean_text();
};

void TestPlatform::appdata_root_follows_localappdata()
{
    QCOMPARE(platform_qt::local_appdata_root(), qEnvironmentVariable("LOCALAPPDATA"));
}

// Surrounds the right answer with wrong ones: another section, the http scheme, a second entry in
// the list and an Exec line in a later group. The command must come back as written, quotes and %u
// included, and the space in the path shows why the quotes matter.
void TestPlatform::default_browser_from_desktop_entry()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString browser = data + QStringLiteral("/bin/my browser");
    write_test_file(browser, "#!/bin/sh\n", true);
    write_test_file(config + QStringLiteral("/mimeapps.list"),
                    "[Added Associations]\nx-scheme-handler/https=other.desktop;\n"
                    "[Default Applications]\nx-scheme-handler/http=ignored.desktop\n"
                    "x-scheme-handler/https=tevano-test.desktop;other.desktop;\n");
    write_test_file(data + QStringLiteral("/applications/tevano-test.desktop"),
                    "[Desktop Entry]\nName=Test\nExec=\"" + browser.toUtf8() +
                        "\" --new-window %u\n[Desktop Action x]\nExec=wrong\n");
    QString error;
    QCOMPARE(platform_qt::default_browser_command(&error), QStringLiteral("\"%1\" --new-window %u").arg(browser));
}

// The association names an entry that this test does not write; the error must mention it, so that
// a user can tell what is wrong.
void TestPlatform::no_default_browser_reports_why()
{
    write_test_file(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
                    "[Default Applications]\nx-scheme-handler/https=missing.desktop\n");
    QString error;
    QCOMPARE(platform_qt::default_browser_command(&error), QString());
    QVERIFY(error.contains(QStringLiteral("missing.desktop")));
}

void TestPlatform::start_detached_runs_program_with_argument()
{
    StandInBrowser browser;
    QString error;
    // Takes what stands between the first two quotes: "/x/my browser" %u gives /x/my browser.
    const QString program = platform_qt::default_browser_command(&error).section(QLatin1Char('"'), 1, 1);
    // The space, the "&" and the Korean text would be split or altered by a shell; the address
    // must arrive as one unchanged argument.
    const QString url = QStringLiteral("https://example.test/a b?q=한글&x=1");
    QVERIFY2(platform_qt::start_detached(program, {url}, &error), qPrintable(error));
    QCOMPARE(browser.wait_for_arguments(), QStringList{url});
}

void TestPlatform::start_detached_missing_program_fails()
{
    QString error;
    QVERIFY(!platform_qt::start_detached(QStringLiteral("/nonexistent/browser"), {QStringLiteral("x")}, &error));
    QVERIFY(!error.isEmpty());
}

// The caller passes a path, and HOME_URL is expected in front of it.
void TestPlatform::open_webpage_hands_service_address_to_browser()
{
    StandInBrowser browser;
    open_webpage(QStringLiteral("/rboard/rboard.html?db=notice"));
    QCOMPARE(browser.wait_for_arguments(), QStringList{HOME_URL + QStringLiteral("/rboard/rboard.html?db=notice")});
}

// Writes to a variable of its own, so the real PATH stays as it is for the rest of the run.
void TestPlatform::set_environment_keeps_korean_text()
{
    const QString value = QStringLiteral("/home/홍길동/Qt/bin:") + qEnvironmentVariable("PATH");
    QVERIFY(platform_qt::set_environment(QStringLiteral("TEVANO_TEST_PATH"), value));
    QCOMPARE(qEnvironmentVariable("TEVANO_TEST_PATH"), value);
}

TEVANO_TEST_MAIN(TestPlatform)
#include "test_platform.moc"
