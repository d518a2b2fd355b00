/*
 * Gives integration tests a handle on a locally running service: they change its state through its
 * command line and read its traffic from its data folder. The constructor collects the environment
 * variables that are absent, and admin() refuses to run while there are any. Creating accounts,
 * showing records and setting faults go through admin(), which starts one child process per call
 * and leaves the reason for a failure in last_error_. The journal and the demo account are read
 * straight from files, with no process involved. To see just its own traffic, a test takes
 * journal_mark() before it acts and passes that mark to requests().
 */
#include "devserver_client.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// Shared by the clients of this process, so two of them cannot hand out the same number.
QAtomicInt g_counter;

QString env(const char* name, QStringList* missing)
{
    // A variable set to an empty string counts as missing, exactly like an unset one.
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        *missing << QString::fromLatin1(name);
    return value;
}

QString random_token(int length)
{
    // The alphabet leaves out l, o, 0 and 1, so a token holds no characters that are easily
    // mistaken for one another.
    static const QString chars = QStringLiteral("abcdefghijkmnpqrstuvwxyz23456789");
    QString out;
    for (int i = 0; i < length; ++i)
        out += chars.at(QRandomGenerator::global()->bounded(chars.size()));
    return out;
}

QString field(const QJsonObject& entry, const char* section, const QString& name)
{
    // An absent section or name ends as an empty string, because a missing JSON value converts to
    // an empty object and then to "".
    return entry.value(QLatin1String(section)).toObject().value(name).toString();
}

bool matches_account(const QJsonObject& entry, const QString& account)
{
    // One request may carry the account in its form and another in its query, so both sections are
    // tried; blanks around the value are ignored, so " t1 " matches "t1".
    for (const char* section : {"form", "query"}) {
        if (field(entry, section, QStringLiteral("userid")).trimmed() == account ||
            field(entry, section, QStringLiteral("usercode")).trimmed() == account)
            return true;
    }
    return false;
}

} // namespace

DevServerClient::DevServerClient()
{
    home_url_ = env("TEVANO_HOME_URL", &missing_);
    ca_path_ = env("TEVANO_DEV_CA", &missing_);
    data_dir_ = env("TEVANO_DEVSERVER_DATA", &missing_);
    bin_ = env("TEVANO_DEVSERVER_BIN", &missing_);
}

bool DevServerClient::admin(const QStringList& args, QString* output)
{
    if (!available()) {
        last_error_ = QStringLiteral("local service not configured: ") + missing();
        return false;
    }
    QProcess process;
    process.start(bin_, QStringList{QStringLiteral("--data"), data_dir_} + args);
    // False covers a program that could not start as well as one still running after two minutes.
    // The message is built before kill(), which would replace the error string, and the second
    // wait reaps the child before the QProcess is destroyed.
    if (!process.waitForFinished(120000)) {
        last_error_ = QStringLiteral("%1 did not finish: %2").arg(bin_, process.errorString());
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // Handed over before the exit code is looked at, so a caller also gets what a failing command
    // printed.
    if (output)
        *output = out;
    // The exit code means nothing after a crash, hence the test of the exit status beside it.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        last_error_ = QStringLiteral("%1 %2 failed (%3): %4")
                          .arg(bin_, args.join(QLatin1Char(' ')))
                          .arg(process.exitCode())
                          .arg(QString::fromUtf8(process.readAllStandardError()).trimmed());
        return false;
    }
    last_error_.clear();
    return true;
}

QJsonObject DevServerClient::stored_job(const DevAccount& account)
{
    return shown_object(QStringLiteral("show-job"), account);
}

QJsonObject DevServerClient::stored_account(const DevAccount& account)
{
    return shown_object(QStringLiteral("show-account"), account);
}

QJsonObject DevServerClient::shown_object(const QString& command, const DevAccount& account)
{
    QString out;
    if (!admin({command, QStringLiteral("--id"), account.userid}, &out))
        return {};
    const QJsonObject object = QJsonDocument::fromJson(out.toUtf8()).object();
    // admin() has cleared last_error_ by now, so output that is no JSON object needs its own
    // message; otherwise the caller would get an empty object and no reason.
    if (object.isEmpty())
        last_error_ = QStringLiteral("%1 %2 printed no record: %3").arg(command, account.userid, out.trimmed());
    return object;
}

DevAccount DevServerClient::create_account(const DevAccountOptions& options, const QString& id_prefix)
{
    DevAccount account;
    // With prefix "t", process 4711 and the first call this gives "t4711x1" plus four random
    // characters. The x keeps process 12 with count 34 apart from process 123 with count 4, and
    // the random end covers a process number that comes round again on the same data folder.
    const QString userid = QStringLiteral("%1%2x%3%4")
                               .arg(id_prefix)
                               .arg(QCoreApplication::applicationPid())
                               .arg(g_counter.fetchAndAddRelaxed(1) + 1)
                               .arg(random_token(4));
    const QString password = options.password.isEmpty() ? QStringLiteral("pw-") + random_token(10) : options.password;
    QStringList args{QStringLiteral("add-account"), QStringLiteral("--id"), userid, QStringLiteral("--password"),
                     password};
    // An empty value drops the option altogether, which leaves the choice to the service. The list
    // fields call this once per entry, repeating the option.
    auto add = [&args](const char* name, const QString& value) {
        if (!value.isEmpty())
            args << QStringLiteral("--") + QLatin1String(name) << value;
    };
    add("company", options.company);
    add("balance", options.balance);
    add("pay-sms", options.pay_sms);
    add("pay-lms", options.pay_lms);
    add("pay-mms", options.pay_mms);
    // An entry view_sms = "N" becomes the two arguments --dealerinfo and view_sms=N.
    for (auto it = options.dealerinfo.cbegin(); it != options.dealerinfo.cend(); ++it)
        add("dealerinfo", it.key() + QLatin1Char('=') + it.value());
    for (const QString& sender : options.senders)
        add("sender", sender);
    add("default-sender", options.default_sender);
    for (const QString& number : options.more_default_senders)
        add("default-sender", number);
    for (const QString& number : options.deny)
        add("deny", number);
    if (options.disabled)
        args << QStringLiteral("--disabled");
    if (options.mymsgs > 0)
        add("mymsgs", QString::number(options.mymsgs));
    if (options.contacts > 0)
        add("contacts", QString::number(options.contacts));

    QString output;
    if (!admin(args, &output)) {
        account.error = last_error_;
        return account;
    }
    // Filled in after the command has succeeded, so an empty userid is the sign of failure.
    account.userid = userid;
    account.password = password;
    account.usercode = output.trimmed();
    return account;
}

DevAccount DevServerClient::demo_account() const
{
    DevAccount account;
    QFile log(data_dir_ + QStringLiteral("/server.log"));
    if (!log.open(QIODevice::ReadOnly))
        return account;
    // The whole log is matched as one string; the multiline option lets ^ and $ stop at its line
    // ends. The first matching line wins.
    static const QRegularExpression line(QStringLiteral("^demo id (\\S+) password (\\S+)$"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(log.readAll()));
    if (m.hasMatch()) {
        account.userid = m.captured(1);
        account.password = m.captured(2);
    }
    return account;
}

bool DevServerClient::set_fault(const QString& path, const QString& kind, const QString& account, int ms)
{
    QStringList args{
        QStringLiteral("fault"), QStringLiteral("set"), QStringLiteral("--path"), path, QStringLiteral("--kind"), kind};
    if (ms > 0)
        args << QStringLiteral("--ms") << QString::number(ms);
    if (!account.isEmpty())
        args << QStringLiteral("--account") << account;
    return admin(args);
}

bool DevServerClient::clear_faults(const QString& path, const QString& account)
{
    QStringList args{QStringLiteral("fault"), QStringLiteral("clear")};
    if (!path.isEmpty())
        args << QStringLiteral("--path") << path;
    if (!account.isEmpty())
        args << QStringLiteral("--account") << account;
    return admin(args);
}

QVector<QJsonObject> DevServerClient::journal() const
{
    return journal_since(0);
}

qint64 DevServerClient::journal_mark() const
{
    // The mark is a byte offset, the file's present size. Before the first request there may be no
    // file, and 0 then means reading from its start once it exists.
    QFile file(data_dir_ + QStringLiteral("/journal.jsonl"));
    return file.exists() ? file.size() : 0;
}

QVector<QJsonObject> DevServerClient::journal_since(qint64 mark) const
{
    QVector<QJsonObject> out;
    QFile file(data_dir_ + QStringLiteral("/journal.jsonl"));
    // A journal that cannot be opened gives the same empty list as one without requests.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(mark))
        return out;
    // Only whole lines: the server may be writing the next one right now.
    const QByteArray data = file.readAll();
    // With {"a":1}, a newline and then {"b" in the data, end is 7 and just the first object is
    // parsed. The unfinished line shows up in a later call with the same mark.
    const int end = data.lastIndexOf('\n');
    if (end < 0)
        return out;
    for (const QByteArray& line : data.left(end).split('\n')) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        // Blank lines and text that is not a JSON object are passed over silently.
        if (doc.isObject())
            out.push_back(doc.object());
    }
    return out;
}

QVector<QJsonObject> DevServerClient::requests(const QString& path, qint64 mark, const QString& account) const
{
    QVector<QJsonObject> out;
    const QVector<QJsonObject> entries = journal_since(mark);
    for (const QJsonObject& entry : entries) {
        // The path must match exactly, while an empty account lets the requests of any account
        // through.
        if (entry.value(QLatin1String("path")).toString() != path)
            continue;
        if (!account.isEmpty() && !matches_account(entry, account))
            continue;
        out.push_back(entry);
    }
    return out;
}

QString form_field(const QJsonObject& entry, const QString& name)
{
    return field(entry, "form", name);
}
