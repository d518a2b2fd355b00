#pragma once

#include <QString>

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
