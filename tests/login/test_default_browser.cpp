// Finding the default browser's executable from the desktop's command line.
#include "test_support.h"

#include "lib/default_browser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <iostream>
#include <sstream>

namespace {
void write_file(const QString& path, const QByteArray& data, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    file.close();
    if (executable)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
} // namespace

class TestDefaultBrowser : public QObject {
    Q_OBJECT

private:
    QString dir;

private slots:
    void initTestCase()
    {
        // Both executables live below the data directory the test environment sets, one of them
        // under a directory with a blank in its name.
        dir = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/browsers");
        write_file(dir + QStringLiteral("/Web Browser/browser.exe"), "#!/bin/sh\n", true);
        write_file(dir + QStringLiteral("/plain"), "#!/bin/sh\n", true);
    }

    void executable_from_command_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("path"); // relative to dir, or empty
        QTest::addRow("quoted path with blanks")
            << QStringLiteral("\"%1/Web Browser/browser.exe\" -- \"%u\"") << QStringLiteral("/Web Browser/browser.exe");
        QTest::addRow("plain first word") << QStringLiteral("%1/plain --new-window %u") << QStringLiteral("/plain");
        // The quoted part is found but names no file, so the result must fall back to the first
        // word.
        QTest::addRow("quoted part missing, first word exists")
            << QStringLiteral("%1/plain \"%1/missing.exe\"") << QStringLiteral("/plain");
        // The first word is pl"ain" with its directory in front; without the quotes it becomes
        // plain, which exists.
        QTest::addRow("quotes stripped from the first word")
            << QStringLiteral("%1/pl\"ain\" %u") << QStringLiteral("/plain");
        QTest::addRow("nothing exists") << QStringLiteral("\"%1/missing.exe\" %u") << QString();
        QTest::addRow("empty") << QString() << QString();
        QTest::addRow("blanks only") << QStringLiteral("   ") << QString();
    }
    void executable_from_command()
    {
        QFETCH(QString, command);
        QFETCH(QString, path);
        // Rows without %1 skip arg(), which warns when there is no place marker to fill. A %u is
        // no marker for arg() and stays in the line.
        const QString line = command.contains(QLatin1String("%1")) ? command.arg(dir) : command;
        QCOMPARE(DefaultBrowser::executable_from_command(line), path.isEmpty() ? QString() : dir + path);
    }

    void lookup_through_the_desktop_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addRow("registered") << true;
        QTest::addRow("none") << false;
    }
    void lookup_through_the_desktop()
    {
        QFETCH(bool, registered);
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        write_file(data + QStringLiteral("/applications/plain.desktop"),
                   "[Desktop Entry]\nType=Application\nName=Plain\nExec=" + (dir + QStringLiteral("/plain")).toUtf8() +
                       " %u\n");
        // No gone.desktop is ever written, so the second row names a default browser that cannot
        // be resolved.
        write_file(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
                   registered ? "[Default Applications]\nx-scheme-handler/https=plain.desktop\n"
                              : "[Default Applications]\nx-scheme-handler/https=gone.desktop\n");
        std::ostringstream out;
        // The lookup and its message happen in the constructor, so standard output is redirected
        // just around it. The old buffer goes back before any check runs, as a failed check leaves
        // the function at once and std::cout would keep pointing to the destroyed stream.
        std::streambuf* old = std::cout.rdbuf(out.rdbuf());
        const DefaultBrowser browser;
        std::cout.rdbuf(old);
        const QString printed = QString::fromStdString(out.str());
        QCOMPARE(browser.get_browser_info().value(QStringLiteral("path")).toString(),
                 registered ? dir + QStringLiteral("/plain") : QString());
        // The error message must appear exactly when no browser was found: a found path with a
        // message fails as well.
        QCOMPARE(printed.startsWith(QStringLiteral("기본 브라우저 검색 중 오류 발생: ")), !registered);
    }
};

TEVANO_TEST_MAIN(TestDefaultBrowser)
#include "test_default_browser.moc"
