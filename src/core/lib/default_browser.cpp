/*
 * Asks the platform layer for the default browser's command line once, in the constructor, and
 * reduces it to a path that exists on disk. A failed lookup is printed and leaves browser_path
 * empty, which get_browser_info then hands on.
 */
#include "lib/default_browser.h"

#include "platform/platform_qt.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <iostream>

namespace {
bool is_file(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}
} // namespace

DefaultBrowser::DefaultBrowser()
{
    QString error;
    const QString command = platform_qt::default_browser_command(&error);
    if (command.isEmpty()) {
        std::cout << "기본 브라우저 검색 중 오류 발생: " << error.toStdString() << std::endl;
        return;
    }
    browser_path = executable_from_command(command);
}

QVariantMap DefaultBrowser::get_browser_info() const
{
    return {{QStringLiteral("path"), browser_path}};
}

QString DefaultBrowser::executable_from_command(const QString& command_line)
{
    const QString line = command_line.trimmed();
    if (line.isEmpty())
        return {};
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    const QRegularExpressionMatch match = quoted.match(line);
    // For "C:\a b\x.exe" -- "%1" the first match captures C:\a b\x.exe, blanks included; when that
    // is no file, the first word is tried.
    if (match.hasMatch() && is_file(match.captured(1)))
        return match.captured(1);
    QString word = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    word.remove(QLatin1Char('"'));
    return is_file(word) ? word : QString();
}
