#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// An account on the local service, made for one test.
struct DevAccount {
    QString userid;
    QString password;
    QString usercode;
};

// What a new account gets besides the service's defaults; empty fields keep the defaults.
struct DevAccountOptions {
    QMap<QString, QString> dealerinfo; // e.g. view_sms = "N"
    QString balance;                   // in won, e.g. "12000" or "12000.5"
    QString pay_sms;
    QString pay_lms;
    QString pay_mms;
    QString company;
    QStringList senders; // registered sender numbers; the first is the default unless default_sender is set
    QString default_sender;
    QStringList more_default_senders; // marked default as well
    QStringList deny;                 // deny-list numbers
    bool disabled = false;
    int mymsgs = 0;   // saved messages to generate
    int contacts = 0; // address-book contacts to generate
    QString password; // empty: a random one
};

// The running local service of an integration test, from TEVANO_HOME_URL, TEVANO_DEV_CA,
// TEVANO_DEVSERVER_DATA and TEVANO_DEVSERVER_BIN. Admin work goes through the server's own
// subcommands on its data folder; what the client sent is read back from DATA/journal.jsonl.
class DevServerClient {
public:
    DevServerClient();

    // True when all four variables are set; otherwise missing() names the absent ones.
    bool available() const { return missing_.isEmpty(); }
    QString missing() const { return missing_.join(QStringLiteral(", ")); }

    QString home_url() const { return home_url_; }
    QString ca_path() const { return ca_path_; }
    QString data_dir() const { return data_dir_; }
    QString bin() const { return bin_; }

    // A fresh account with an ID no other call (in any process) gets. On failure the returned userid
    // is empty and last_error() says why.
    DevAccount create_account(const DevAccountOptions& options = DevAccountOptions(),
                              const QString& id_prefix = QStringLiteral("t"));
    // The seeded demo account, with the password the server printed at start ("" when not found).
    DevAccount demo_account() const;

    // Makes `path` misbehave: kind is "http500", "delay" (with ms), "notjson" or "codetext";
    // account (a userid or usercode) limits it to that account's requests.
    bool set_fault(const QString& path, const QString& kind, const QString& account = QString(), int ms = 0);
    // Removes the faults of path (all when empty) for account (all when empty).
    bool clear_faults(const QString& path = QString(), const QString& account = QString());

    // Runs "BIN --data DATA args..."; true on exit code 0. stdout goes to *output.
    bool admin(const QStringList& args, QString* output = nullptr);
    QString last_error() const { return last_error_; }

    // The journal so far, one object per request (time, method, path, query, form, files, cookies,
    // user_agent, content_type, status, fault).
    QVector<QJsonObject> journal() const;
    // A position in the journal; entries after it are read with journal_since.
    qint64 journal_mark() const;
    QVector<QJsonObject> journal_since(qint64 mark) const;
    // The requests for path after mark, optionally only those whose form or query field userid or
    // usercode equals account.
    QVector<QJsonObject> requests(const QString& path, qint64 mark = 0, const QString& account = QString()) const;

private:
    QString home_url_;
    QString ca_path_;
    QString data_dir_;
    QString bin_;
    QStringList missing_;
    QString last_error_;
};
