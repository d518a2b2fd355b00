#pragma once

#include <QString>
#include <QVariantMap>

// The login ID remembered by "아이디 저장", kept in the Qt settings store.
class Save_ID {
public:
    explicit Save_ID(const QString& organization = QStringLiteral("Tevano"),
                     const QString& application = QStringLiteral("PC"));

    // The saved ID, or "" when there is none.
    QString load_id() const;
    void save_id(const QString& user_id);
    void remove_id();
    // Saves when remember is true, removes otherwise.
    void handle_login(const QString& user_id, bool remember);

private:
    QString organization_;
    QString application_;
};

// The message type the main window opens first: the first of sms, lms, mms whose view_ flag in
// dealerinfo is not "N" (a missing flag counts as not "N"), and sms when all are hidden.
QString choose_defaultmenu(const QVariantMap& dealerinfo);
