/*
 * Holds the settings the build fixes, as globals filled before main, and the few values a
 * development build may take from the environment. The service origin is read once at startup,
 * while the extra certificate path is looked up on each call.
 */
#include "cfg.h"

#include "build_config.h"

#include <QtGlobal>

namespace {

QString read_home_url()
{
    QString url = QStringLiteral(TEVANO_HOME_URL_DEFAULT);
    // Other builds ignore the variable. An override without https is dropped silently and the
    // built-in origin stays.
    if (TEVANO_DEV_BUILD) {
        const QString env = qEnvironmentVariable("TEVANO_HOME_URL");
        if (env.startsWith(QLatin1String("https://")))
            url = env;
    }
    // A loop, so that several trailing slashes go too and a path starting with "/" can be
    // appended.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

const QString APP_VERSION = QStringLiteral(TEVANO_APP_VERSION);
const QString HOME_URL = read_home_url();
const QString USER_AGENT = QStringLiteral("Tevano PC");
const QString BEACON_HOST = QStringLiteral(TEVANO_BEACON_HOST);
const QString INSTALLER_PUBLISHER = QString::fromUtf8(TEVANO_INSTALLER_PUBLISHER);
const QMap<QString, QString> MSGTYPE = {
    {QStringLiteral("sms"), QStringLiteral("단문")},
    {QStringLiteral("lms"), QStringLiteral("장문")},
    {QStringLiteral("mms"), QStringLiteral("멀티")},
};
const QVector<QPair<QString, QString>> FONT_PATHS = {
    {QStringLiteral("LIGHT"), QStringLiteral("font/notokr-light.ttf")},
    {QStringLiteral("REGULAR"), QStringLiteral("font/notokr-regular.ttf")},
    {QStringLiteral("BOLD"), QStringLiteral("font/notokr-bold.ttf")},
    {QStringLiteral("MEDIUM"), QStringLiteral("font/notokr-medium.ttf")},
};

QString dev_ca_path()
{
    return TEVANO_DEV_BUILD ? qEnvironmentVariable("TEVANO_DEV_CA") : QString();
}

bool is_dev_build()
{
    return TEVANO_DEV_BUILD;
}
