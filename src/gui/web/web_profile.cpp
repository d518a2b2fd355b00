#include "web/web_profile.h"

#include "config/cfg.h"
#include "config/logger.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace {

const QByteArray kSessionCookie = QByteArrayLiteral("PHPSESSID");
// The store answers within milliseconds; this bounds a quit that the engine no longer answers.
constexpr int kQuitRemoveTimeoutMs = 5000;

// A cookie the service would receive: named PHPSESSID, for the service's host or a domain above it.
bool is_service_session(const QNetworkCookie& cookie)
{
    if (cookie.name() != kSessionCookie)
        return false;
    QString domain = cookie.domain();
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    const QString host = QUrl(HOME_URL).host();
    return !domain.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain));
}

QByteArray cookie_key(const QNetworkCookie& cookie)
{
    return cookie.name() + '\n' + cookie.domain().toUtf8() + '\n' + cookie.path().toUtf8();
}

} // namespace

QWebEngineProfile* service_profile()
{
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    if (profile->findChild<WebSessionCookie*>(QString(), Qt::FindDirectChildrenOnly))
        return profile;
    // Only here, before the first page: a change of policy makes the engine open a second network context on the
    // same cookie file while the first one still holds it locked, and the second one never writes.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    new WebSessionCookie(profile);
    return profile;
}

WebSessionCookie& WebSessionCookie::instance()
{
    return *service_profile()->findChild<WebSessionCookie*>(QString(), Qt::FindDirectChildrenOnly);
}

WebSessionCookie::WebSessionCookie(QWebEngineProfile* profile) : QObject(profile), profile_(profile)
{
    QWebEngineCookieStore* store = profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &WebSessionCookie::cookie_added);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &WebSessionCookie::cookie_removed);
    // One that a run without its clean-up (a crash) left on disk; the login sets a fresh one.
    store->deleteCookie(QNetworkCookie(kSessionCookie), QUrl(HOME_URL));
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (!remove(kQuitRemoveTimeoutMs))
                log_warning(QStringLiteral("종료 시 웹 세션 쿠키 삭제를 확인하지 못했습니다"));
        });
    }
}

void WebSessionCookie::place(const QNetworkCookie& cookie, const QUrl& origin)
{
    if (!profile_)
        return;
    if (is_service_session(cookie))
        ++pending_;
    profile_->cookieStore()->setCookie(cookie, origin);
}

bool WebSessionCookie::remove(int timeout_ms)
{
    if (!profile_)
        return true;
    QWebEngineCookieStore* store = profile_->cookieStore();
    // By name for the service's address, which also takes what a page set; then each one the store reported,
    // whatever its domain and path.
    store->deleteCookie(QNetworkCookie(kSessionCookie), QUrl(HOME_URL));
    for (const QNetworkCookie& cookie : qAsConst(held_))
        store->deleteCookie(cookie);
    if (!held())
        return true;

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &WebSessionCookie::changed, &loop, [this, &loop] {
        if (!held())
            loop.quit();
    });
    deadline.start(timeout_ms);
    loop.exec();
    // A placement the store refused is never reported; the deletion above came after it in any case.
    pending_ = 0;
    return held_.isEmpty();
}

void WebSessionCookie::cookie_added(const QNetworkCookie& cookie)
{
    if (!is_service_session(cookie))
        return;
    held_.insert(cookie_key(cookie), cookie);
    if (pending_ > 0)
        --pending_;
    emit changed();
}

void WebSessionCookie::cookie_removed(const QNetworkCookie& cookie)
{
    if (!is_service_session(cookie))
        return;
    held_.remove(cookie_key(cookie));
    emit changed();
}
