#include "config/cfg.h"
#include "lib/func.h"
#include "platform/platform_qt.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

void write_file(const QString& path, const QByteArray& data, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

} // namespace

// The POSIX side of the OS layer; the Windows side is compiled by CI but cannot run here.
class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void appdata_root_follows_localappdata();
    void default_browser_from_desktop_entry();
    void no_default_browser_reports_why();
    void start_detached_runs_program_with_argument();
    void start_detached_missing_program_fails();
    void open_webpage_hands_service_address_to_browser();
};

void TestPlatform::appdata_root_follows_localappdata()
{
    QCOMPARE(platform_qt::local_appdata_root(), qEnvironmentVariable("LOCALAPPDATA"));
}

void TestPlatform::default_browser_from_desktop_entry()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString browser = data + QStringLiteral("/bin/my browser");
    write_file(browser, "#!/bin/sh\n", true);
    write_file(config + QStringLiteral("/mimeapps.list"),
               "[Added Associations]\nx-scheme-handler/https=other.desktop;\n"
               "[Default Applications]\nx-scheme-handler/http=ignored.desktop\n"
               "x-scheme-handler/https=tevano-test.desktop;other.desktop;\n");
    write_file(data + QStringLiteral("/applications/tevano-test.desktop"),
               "[Desktop Entry]\nName=Test\nExec=\"" + browser.toUtf8() +
                   "\" --new-window %u\n[Desktop Action x]\nExec=wrong\n");
    QString error;
    QCOMPARE(platform_qt::default_browser_command(&error), QStringLiteral("\"%1\" --new-window %u").arg(browser));
}

void TestPlatform::no_default_browser_reports_why()
{
    write_file(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
               "[Default Applications]\nx-scheme-handler/https=missing.desktop\n");
    QString error;
    QCOMPARE(platform_qt::default_browser_command(&error), QString());
    QVERIFY(error.contains(QStringLiteral("missing.desktop")));
}

void TestPlatform::start_detached_runs_program_with_argument()
{
    const QString root = qEnvironmentVariable("LOCALAPPDATA");
    const QString out = root + QStringLiteral("/argument.txt");
    const QString script = root + QStringLiteral("/record.sh");
    write_file(script,
               "#!/bin/sh\nprintf '%s' \"$1\" > \"" + out.toUtf8() + ".tmp\" && mv \"" + out.toUtf8() + ".tmp\" \"" +
                   out.toUtf8() + "\"\n",
               true);
    QString error;
    const QString url = QStringLiteral("https://example.test/a b?q=한글&x=1");
    QVERIFY2(platform_qt::start_detached(script, {url}, &error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), url);
}

void TestPlatform::start_detached_missing_program_fails()
{
    QString error;
    QVERIFY(!platform_qt::start_detached(QStringLiteral("/nonexistent/browser"), {QStringLiteral("x")}, &error));
    QVERIFY(!error.isEmpty());
}

void TestPlatform::open_webpage_hands_service_address_to_browser()
{
    const QString root = qEnvironmentVariable("LOCALAPPDATA");
    const QString out = root + QStringLiteral("/opened.txt");
    const QString script = root + QStringLiteral("/browser.sh");
    write_file(script,
               "#!/bin/sh\nprintf '%s' \"$1\" > \"" + out.toUtf8() + ".tmp\" && mv \"" + out.toUtf8() + ".tmp\" \"" +
                   out.toUtf8() + "\"\n",
               true);
    write_file(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
               "[Default Applications]\nx-scheme-handler/https=stand-in.desktop\n");
    write_file(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/stand-in.desktop"),
               "[Desktop Entry]\nExec=" + script.toUtf8() + " %u\n");
    open_webpage(QStringLiteral("/rboard/rboard.html?db=notice"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), HOME_URL + QStringLiteral("/rboard/rboard.html?db=notice"));
}

TEVANO_TEST_MAIN(TestPlatform)
#include "test_platform.moc"
