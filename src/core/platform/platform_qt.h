/*
 * Declares free functions in which a non-null error is overwritten by each call that takes one,
 * with an empty text on success.
 */
#pragma once

// Qt-typed wrappers over the platform layer.

#include <QString>
#include <QStringList>

namespace platform_qt {

QString local_appdata_root();
QString temp_dir();
QString default_browser_command(QString* error);
bool start_detached(const QString& program, const QStringList& args, QString* error);
bool open_url(const QString& url, QString* error);
bool load_common_controls(QString* error);
bool set_environment(const QString& name, const QString& value);

} // namespace platform_qt
