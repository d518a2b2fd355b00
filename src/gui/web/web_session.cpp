#include "web/web_session.h"

#include "config/cfg.h"
#include "config/logger.h"
#include "lib/http_session.h"
#include "web/custom_web_engine_page.h"
#include "web/web_page_loader.h"
#include "web/web_profile.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QPointer>
#include <QUrl>
#include <QVector>
#include <QWebEngineView>

namespace {

// The store answers within milliseconds; the login window waits no longer than this for it.
constexpr int kLogoutRemoveTimeoutMs = 5000;

} // namespace

bool copy_session_cookie(const HttpSession& session)
{
    const QByteArray sid = session.cookie_value(QStringLiteral("PHPSESSID"));
    if (sid.isEmpty())
        return false;
    const QString domain = QUrl(HOME_URL).host();
    QNetworkCookie cookie(QByteArrayLiteral("PHPSESSID"), sid);
    cookie.setDomain(domain);
    cookie.setPath(QStringLiteral("/"));
    cookie.setExpirationDate(QDateTime::currentDateTime().addDays(1));
    cookie.setSecure(false);
    cookie.setHttpOnly(false);
    WebSessionCookie::instance().place(cookie, QUrl(QStringLiteral("https://") + domain));
    return true;
}

bool end_web_session(QWidget* main_window)
{
    if (main_window) {
        for (QWebEngineView* popup : main_window->findChildren<QWebEngineView*>(kPopupName))
            popup->close();
        // The hidden window's page may still run scripts; it asks nobody where to save anything.
        for (WebPageLoader* loader : main_window->findChildren<WebPageLoader*>())
            loader->discard();
    }
    if (WebSessionCookie::instance().remove(kLogoutRemoveTimeoutMs))
        return true;
    log_warning(QStringLiteral("로그아웃 시 웹 세션 쿠키 삭제를 확인하지 못했습니다"));
    return false;
}

void destroy_web_views(QWidget* root)
{
    // Guarded: a view may hold another one, which then goes with it.
    QVector<QPointer<QWebEngineView>> views;
    for (QWebEngineView* view : root->findChildren<QWebEngineView*>())
        views.push_back(view);
    for (const QPointer<QWebEngineView>& view : views)
        delete view.data();
}
