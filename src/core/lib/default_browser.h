#pragma once

#include <QString>
#include <QVariantMap>

// The user's default web browser, looked up once at construction through the platform layer.
class DefaultBrowser {
public:
    DefaultBrowser();

    // {"path": the executable's full path, or "" when none was found}.
    QVariantMap get_browser_info() const;

    // The executable named by a command line: the first double-quoted part when that file exists,
    // else the first blank-separated word without quotes when that file exists, else "".
    static QString executable_from_command(const QString& command_line);

    QString browser_path;
};
