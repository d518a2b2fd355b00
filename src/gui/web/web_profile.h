#pragma once

#include <QByteArray>
#include <QHash>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>

class QUrl;
class QWebEngineProfile;

// The web engine's default profile, the one profile of every view of the client. The first call configures it,
// before any page exists: persistent cookies forced, the store watched for the session cookie, and a session
// cookie that an earlier run left behind (a crash) deleted.
QWebEngineProfile* service_profile();

// The service's session cookie "PHPSESSID" in the web engine's store: placed at login, deleted at logout and
// when the application quits, so that no session outlives its user on disk.
class WebSessionCookie : public QObject {
    Q_OBJECT
public:
    // The one of service_profile().
    static WebSessionCookie& instance();

    // Puts cookie into the store for origin; a PHPSESSID for the service is awaited until the store has it.
    void place(const QNetworkCookie& cookie, const QUrl& origin);

    // Deletes every PHPSESSID of the service from the store and waits (timers and painting go on) until the store
    // reports them gone, at most timeout_ms. The web engine writes a deletion to its cookie file at once rather
    // than with its next batch, so once they are gone from the store they are gone from disk. False when the time
    // ran out first.
    bool remove(int timeout_ms);

    // Whether the store holds, or is about to hold, a PHPSESSID of the service.
    bool held() const { return pending_ > 0 || !held_.isEmpty(); }

signals:
    void changed();

private:
    explicit WebSessionCookie(QWebEngineProfile* profile);
    friend QWebEngineProfile* service_profile();

    void cookie_added(const QNetworkCookie& cookie);
    void cookie_removed(const QNetworkCookie& cookie);

    QPointer<QWebEngineProfile> profile_;
    // By name, domain and path, as the store tells them apart.
    QHash<QByteArray, QNetworkCookie> held_;
    // Placed and not yet reported by the store.
    int pending_ = 0;
};
