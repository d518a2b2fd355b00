/*
 * Stores a single login ID through QSettings, opened anew on each call, and picks the first
 * message menu from the dealer's flags.
 */
#include "lib/login.h"

#include <QSettings>

namespace {
const QString kKey = QStringLiteral("saved_id");
}

Save_ID::Save_ID(const QString& organization, const QString& application)
    : organization_(organization), application_(application)
{
}

QString Save_ID::load_id() const
{
    return QSettings(organization_, application_).value(kKey, QString()).toString();
}

void Save_ID::save_id(const QString& user_id)
{
    QSettings settings(organization_, application_);
    settings.setValue(kKey, user_id);
    settings.sync();
}

void Save_ID::remove_id()
{
    QSettings settings(organization_, application_);
    settings.remove(kKey);
    settings.sync();
}

void Save_ID::handle_login(const QString& user_id, bool remember)
{
    // Logging in without remember also erases an ID saved by an earlier login.
    if (remember)
        save_id(user_id);
    else
        remove_id();
}

QString choose_defaultmenu(const QVariantMap& dealerinfo)
{
    for (const QString& type : {QStringLiteral("sms"), QStringLiteral("lms"), QStringLiteral("mms")}) {
        // With view_sms "N" and no view_lms entry, the missing value reads as an empty string, so
        // lms is returned.
        if (dealerinfo.value(QStringLiteral("view_") + type).toString() != QLatin1String("N"))
            return type;
    }
    return QStringLiteral("sms");
}
