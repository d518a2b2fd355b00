/*
 * Works out the folders for application data and resources, and opens service pages in the
 * browser.
 */
#include "lib/func.h"

#include "config/cfg.h"
#include "config/logger.h"
#include "platform/platform_qt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString get_appdata_dir(const QString& dir)
{
    QString root = platform_qt::local_appdata_root();
    if (root.isEmpty())
        root = QDir::homePath();
    const QString path = QDir::cleanPath(root + QStringLiteral("/Tevano/") + dir);
    QDir().mkpath(path);
    return path;
}

QString resource_path(const QString& relative_path)
{
    QString base = QDir::currentPath();
    // applicationDirPath needs an application object. Without one, or without an img folder beside
    // the program, the working folder stays the base.
    if (QCoreApplication::instance()) {
        const QString app_dir = QCoreApplication::applicationDirPath();
        if (QFileInfo(app_dir + QStringLiteral("/img")).isDir())
            base = app_dir;
    }
    return QDir(base).filePath(relative_path);
}

QString resource_style_path(const QString& relative_path)
{
    return QDir::fromNativeSeparators(resource_path(relative_path));
}

void open_webpage(const QString& url)
{
    // A failed opening is only logged; the caller gets no sign of it.
    QString error;
    if (!platform_qt::open_url(HOME_URL + url, &error))
        log_error(QStringLiteral("웹페이지 열기 실패 : ") + error);
}
