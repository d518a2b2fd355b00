/*
 * Hosts one service page: it sets up the view, page and script bridge on the service profile and
 * loads addresses that carry the user's codes. The constructor hands over the session cookie
 * first; load_page_with_post then builds the address and starts the load only if the session has a
 * PHPSESSID cookie. Each finished load clears loading_ and injects the activity script, which
 * reports clicks and keys to the bridge. Downloads come from the profile, not the page, and go
 * through a save dialog until discard is called.
 */
#include "web/web_page_loader.h"

#include "config/cfg.h"
#include "config/logger.h"
#include "lib/http_session.h"
#include "lib/modal.h"
#include "web/custom_web_engine_page.h"
#include "web/custom_web_engine_view.h"
#include "web/web_event_bridge.h"
#include "web/web_profile.h"
#include "web/web_session.h"

#include <QFileInfo>
#include <QNetworkCookie>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>

#include <exception>
#include <stdexcept>

namespace {

// Reports clicks and key presses to the bridge; the page itself loads the web channel's client script.
const QString kActivityScript = QStringLiteral(R"JS(
(function () {
    if (window.__tevanoActivity)
        return;
    if (typeof qt !== 'undefined' && qt.webChannelTransport) {
        window.__tevanoActivity = true;
        new QWebChannel(qt.webChannelTransport, function (channel) {
            window.bridge = channel.objects.bridge;
            document.addEventListener('click', function () { bridge.onUserActivity(); });
            document.addEventListener('keydown', function () { bridge.onUserActivity(); });
        });
    } else {
        console.warn('qt 객체가 존재하지 않습니다. QWebChannel 연결 실패');
    }
})();
)JS");

// The query is joined by hand, so characters such as "&" and "=" in a value must be encoded: "a&b"
// becomes "a%26b". The encoded form is pure ASCII, so the Latin-1 conversion loses nothing.
QString query_value(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

WebPageLoader::WebPageLoader(QWidget* parent, std::shared_ptr<HttpSession> session, QWidget* main_window)
    : QWidget(parent), session(std::move(session)), main_window(main_window)
{
    profile = service_profile();
    connect(profile, &QWebEngineProfile::downloadRequested, this, &WebPageLoader::handle_download_requested);
    cookie_store = profile->cookieStore();

    // Without a callback this call reaches copy_session_cookie, and it does so before the page
    // exists and can load anything.
    set_cookies_to_webview(HOME_URL);

    webview = new CustomWebEngineView(this);
    webview->setObjectName(QStringLiteral("web_view"));
    page = new CustomWebEnginePage(profile, main_window, webview);
    webview->setPage(page);
    webview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // Children of the page, so they outlast it: the page may still call them while it goes.
    bridge = new WebEventBridge(webview, main_window, page);
    channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("bridge"), bridge);
    page->setWebChannel(channel);

    // Direct connections run in the order they were made: load_finished goes out first, then
    // loading_ is cleared, then the script is injected.
    connect(page, &QWebEnginePage::loadFinished, this, &WebPageLoader::load_finished);
    connect(page, &QWebEnginePage::loadFinished, this, [this] { loading_ = false; });
    connect(page, &QWebEnginePage::loadFinished, this, &WebPageLoader::inject_js);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(webview);
}

WebPageLoader::~WebPageLoader() = default;

// Despite the name, no POST is sent: usercode and userid travel in the query of an ordinary load.
// The headers and any other keys in data are not used.
void WebPageLoader::load_page_with_post(const QString& url, const QMap<QString, QString>& /*headers*/,
                                        const QMap<QString, QString>& data)
{
    try {
        QUrl address(url);
        // Replaces any query already in url. Strict mode makes a malformed query invalidate the
        // address instead of being corrected, which the check below turns into the error page.
        address.setQuery(QStringLiteral("usercode=") + query_value(data.value(QStringLiteral("usercode"))) +
                             QStringLiteral("&userid=") + query_value(data.value(QStringLiteral("userid"))),
                         QUrl::StrictMode);
        if (!address.isValid())
            throw std::runtime_error(address.errorString().toStdString());
        webview->set_disabled_context_menu_urls({QStringLiteral("msglist.html"), QStringLiteral("denylist.html"),
                                                 QStringLiteral("cashlist.html"), QStringLiteral("orderlist.html"),
                                                 QStringLiteral("myuser.html"), QStringLiteral("myinfo.html")});
        // With a session cookie the callback runs at once, within this call. Without one it is
        // dropped: no load starts, and the view keeps what it shows.
        set_cookies_to_webview(address.toString(), [this, address] {
            loading_ = true;
            webview->load(address);
        });
        // Only the cookie names are logged, never their values, which would put the session id in
        // the log.
        QStringList names;
        if (session) {
            for (const QNetworkCookie& cookie : session->cookies())
                names << QString::fromUtf8(cookie.name());
        }
        log_debug(QStringLiteral("페이지 로드 시작: ") + url + QStringLiteral(" (쿠키: ") +
                  names.join(QStringLiteral(", ")) + QLatin1Char(')'));
    } catch (const std::exception& e) {
        // Escaped because the error text may quote parts of the address, which would otherwise be
        // read as markup.
        webview->setHtml(QStringLiteral("<h1>예외 발생: ") + QString::fromUtf8(e.what()).toHtmlEscaped() +
                         QStringLiteral("</h1>"));
    }
}

// A call with a callback runs it instead of copying the cookie, so the copy is left to the
// constructor's call.
void WebPageLoader::set_cookies_to_webview(const QString& /*url*/, const std::function<void()>& callback)
{
    const QByteArray sid = session ? session->cookie_value(QStringLiteral("PHPSESSID")) : QByteArray();
    if (sid.isEmpty())
        return;
    if (callback) {
        callback();
        return;
    }
    copy_session_cookie(*session);
}

// Needed after each load, since a new document starts without the listeners. The script sets a
// flag on the window, so a second run in the same document adds none.
void WebPageLoader::inject_js()
{
    if (page)
        page->runJavaScript(kActivityScript);
}

void WebPageLoader::handle_download_requested(QWebEngineDownloadItem* download)
{
    // If another receiver of the profile's signal has already accepted or cancelled the download,
    // its state has changed and no second dialog opens.
    if (!download || download->state() != QWebEngineDownloadItem::DownloadRequested)
        return;
    FileDialogRequest request;
    request.title = QStringLiteral("엑셀 파일 저장");
    // Only the last part of the suggested name is proposed, without any folders.
    request.proposed = QFileInfo(download->downloadFileName()).fileName();
    request.filter = QStringLiteral("Excel Files (*.xls *.xlsx *.csv);;All Files (*)");
    request.save = true;
    const QString chosen = choose_file(request);
    if (chosen.isEmpty()) {
        download->cancel();
        return;
    }
    const QFileInfo target(chosen);
    // Folder and name must be set before accept, as they cannot be changed once the download runs.
    // A choice of "/data/list.xlsx" is split into "/data" and "list.xlsx".
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    download->accept();
    log_debug(QStringLiteral("[링크 엑셀 다운로드 시작] ") + target.absoluteFilePath());
}

// Stops this loader from answering downloads while it still exists. Destroying it would end the
// connection too, but only at that moment.
void WebPageLoader::discard()
{
    if (profile)
        disconnect(profile, &QWebEngineProfile::downloadRequested, this, &WebPageLoader::handle_download_requested);
}
