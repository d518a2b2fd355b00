#pragma once

#include <httplib.h>

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A real tevano-devserver on a free loopback port with its own data folder, for one test class.
class DevServerProcess {
public:
    DevServerProcess();
    ~DevServerProcess();

    // Starts the server; false (with the reason in error()) when it did not come up.
    bool start(const QString& demo_password = QStringLiteral("demo-secret"));
    QString error() const { return error_; }

    int port() const { return port_; }
    QString data_dir() const { return dir_.path(); }
    QString ca_path() const { return dir_.path() + QStringLiteral("/ca.pem"); }
    QString journal_path() const { return dir_.path() + QStringLiteral("/journal.jsonl"); }
    QString banner() const { return banner_; }

    struct AdminResult {
        int exit_code = -1;
        QString out;
        QString err;
    };
    // Runs an admin subcommand against this server's data folder.
    AdminResult admin(const QStringList& args) const;
    // add-account with the given extra options; returns the new usercode (empty on failure).
    QString add_account(const QString& id, const QStringList& extra = {}) const;

    // A client that trusts only this server's CA and verifies the certificate.
    std::unique_ptr<httplib::SSLClient> client(const std::string& host = "127.0.0.1") const;

    // Every journal line as an object; lines that are not JSON objects come back empty.
    std::vector<QJsonObject> journal() const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString banner_;
    QString error_;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Reply {
    int status = 0;
    std::string body;
    httplib::Headers headers;
    QJsonObject json; // empty unless the body is a JSON object
    bool is_json = false;
};

Reply post_form(httplib::SSLClient& client, const std::string& path, const Fields& fields,
                const httplib::Headers& headers = {});
// diary.php's fields for an account's whole address book in one reply, as "목록전체추가" asks for it.
Fields whole_address_book(const std::string& usercode);
Reply post_multipart(httplib::SSLClient& client, const std::string& path, const httplib::MultipartFormDataItems& items,
                     const httplib::Headers& headers = {});
Reply get_page(httplib::SSLClient& client, const std::string& path, const httplib::Headers& headers = {});

// Logs in and returns the PHPSESSID value, or empty.
std::string login_session(httplib::SSLClient& client, const std::string& userid, const std::string& password);

std::string gzip(const std::string& data, int level = 9);
// One gzip member of `size` zero bytes (a whole number of MiB), built from one compressed MiB repeated, so
// that a bomb of a gigabyte costs neither the gigabyte nor the time to compress it.
std::string gzip_of_zeros(size_t size);
// A w x h picture encoded as format ("JPG", "PNG"); with noise it barely compresses.
std::string image_bytes(int w, int h, const char* format, bool noise = false);
std::string utf8(const QString& s);
