#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

// Compiled-in configuration. Read them only after main() has started: they are plain globals.

extern const QString APP_VERSION;
// The service origin: https, no trailing slash.
extern const QString HOME_URL;
extern const QString USER_AGENT;
// Host of the CDN's analytics beacon that every web view blocks.
extern const QString BEACON_HOST;
// The name a downloaded installer's Authenticode signature must carry (Windows); empty refuses them all.
extern const QString INSTALLER_PUBLISHER;
extern const QMap<QString, QString> MSGTYPE;
// Weight name and font file, in registration order.
extern const QVector<QPair<QString, QString>> FONT_PATHS;

// A PEM file whose certificates are trusted besides the system's; empty outside development builds.
QString dev_ca_path();
bool is_dev_build();
