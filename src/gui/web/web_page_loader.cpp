#include "ui/web_page_loader.h"

#include "config/cfg.h"
#include "config/logger.h"
#include "lib/func_widgets.h"
#include "lib/http_session.h"
#include "lib/modal.h"
#include "lib/web_profile.h"
#include "lib/weblink.h"
#include "ui/login_body.h"
#include "ui/main_window.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QNetworkCookie>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>

#include <exception>
#include <iostream>
#include <stdexcept>

namespace {

const QString kPopupName = QStringLiteral("tevanoPopup");
// The store answers within milliseconds; the login window waits no longer than this for it.
constexpr int kLogoutRemoveTimeoutMs = 5000;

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

// A pop-up is a plain page, except that it trusts the service's certificate as the client's pages do.
class PopupPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool certificateError(const QWebEngineCertificateError& error) override
    {
        return accept_service_certificate(error);
    }
};

QString query_value(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A page's alert text is plain text, as a browser shows it; the box shows it in its rich-text block.
QString page_box_text(const QString& msg)
{
    QString text = msg.toHtmlEscaped();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("<br />"));
    text.replace(QLatin1Char('\n'), QStringLiteral("<br />"));
    return QStringLiteral("<div height=\"60\">") + text + QStringLiteral("</div>");
}

void style_page_box(QMessageBox& box, const QString& msg, QMessageBox::Icon icon)
{
    box.setWindowTitle(QStringLiteral("Tevano"));
    box.setIcon(icon);
    box.setTextFormat(Qt::RichText);
    box.setText(page_box_text(msg));
    box.setStyleSheet(QStringLiteral("QMessageBox { padding: 20px; }"
                                     "QLabel { font-size: 13px; padding: 20px 10px 20px 10px; }"
                                     "QPushButton { min-width: 80px; min-height: 20px; font-size: 13px; padding: 6px;"
                                     " background-color: white; border: 1px solid #CCCCCC; }"));
}

} // namespace

// ---- WebEventBridge

WebEventBridge::WebEventBridge(QWebEngineView* webview, MainWindow* main_window, QObject* parent)
    : QObject(parent), main_window_(main_window), webview_(webview)
{
}

WebEventBridge::~WebEventBridge() = default;

void WebEventBridge::onUserActivity()
{
    if (main_window_)
        main_window_->reset_logout_timer();
}

void WebEventBridge::triggerPrint()
{
    std::cout << "✅ Print triggered from JS" << std::endl;
    // The web engine prints one job at a time and reads the printer until the job ends.
    if (printing_ || !webview_)
        return;
    printer_ = std::make_unique<QPrinter>();
    QPrintDialog dialog(printer_.get(), webview_);
    if (run_modal(dialog) != QDialog::Accepted)
        return;
    printing_ = true;
    QPointer<WebEventBridge> self(this);
    webview_->page()->print(printer_.get(), [self](bool success) {
        if (self)
            self->handlePrintResult(success);
    });
}

void WebEventBridge::handlePrintResult(bool success)
{
    printing_ = false;
    try {
        std::cout << (success ? "🖨️ Print success" : "❌ Print failed") << std::endl;
        emit print_finished(success);
    } catch (const std::exception& e) {
        log_error(QStringLiteral("handlePrintResult callback exception: ") + QString::fromUtf8(e.what()));
    }
}

// ---- CustomWebEngineView

void CustomWebEngineView::set_disabled_context_menu_urls(const QStringList& fragments)
{
    disabled_context_menu_urls = fragments;
}

void CustomWebEngineView::contextMenuEvent(QContextMenuEvent* event)
{
    const QString address = page()->url().toString().toLower();
    for (const QString& fragment : qAsConst(disabled_context_menu_urls)) {
        if (address.contains(fragment.toLower())) {
            event->ignore();
            emit context_menu_handled(false);
            return;
        }
    }
    QWebEngineView::contextMenuEvent(event);
    emit context_menu_handled(true);
}

// ---- CustomWebEnginePage

CustomWebEnginePage::CustomWebEnginePage(QWebEngineProfile* profile, MainWindow* main_window, QObject* parent)
    : QWebEnginePage(profile, parent), main_window_(main_window)
{
}

QWebEnginePage* CustomWebEnginePage::createWindow(WebWindowType)
{
    if (popup_window_) {
        popup_window_->raise();
        popup_window_->activateWindow();
        return popup_window_->page();
    }
    // A window of its own, owned by the main window: it goes with it, before the web engine, and closing the
    // main window ends the program as when no pop-up is open.
    auto* view = new QWebEngineView(main_window_);
    view->setWindowFlags(Qt::Window);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setObjectName(kPopupName);
    auto* popup_page = new PopupPage(profile(), view);
    view->setPage(popup_page);
    connect(popup_page, &QWebEnginePage::windowCloseRequested, view, &QWidget::close);
    view->setWindowTitle(QStringLiteral("Tevano 팝업"));
    view->resize(600, 800);
    view->show();
    popup_window_ = view;

    auto* popup_bridge = new WebEventBridge(view, main_window_, popup_page);
    auto* popup_channel = new QWebChannel(popup_page);
    popup_channel->registerObject(QStringLiteral("bridge"), popup_bridge);
    popup_page->setWebChannel(popup_channel);
    return popup_page;
}

void CustomWebEnginePage::javaScriptAlert(const QUrl&, const QString& msg)
{
    QMessageBox box;
    style_page_box(box, msg, QMessageBox::Information);
    box.setStandardButtons(QMessageBox::Ok);
    run_modal(box);
}

bool CustomWebEnginePage::javaScriptConfirm(const QUrl&, const QString& msg)
{
    QMessageBox box;
    style_page_box(box, msg, QMessageBox::Question);
    return run_yes_no(box);
}

void CustomWebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                                   int lineNumber, const QString& sourceID)
{
    const QString line = QStringLiteral("JS Console (%1): %2 (line %3 in %4)")
                             .arg(static_cast<int>(level))
                             .arg(message)
                             .arg(lineNumber)
                             .arg(sourceID);
    if (level == InfoMessageLevel)
        log_debug(line);
    else
        log_info(line);
}

bool CustomWebEnginePage::certificateError(const QWebEngineCertificateError& error)
{
    return accept_service_certificate(error);
}

// ---- WebPageLoader

WebPageLoader::WebPageLoader(QWidget* parent, std::shared_ptr<HttpSession> session, MainWindow* main_window)
    : QWidget(parent), session(std::move(session)), main_window(main_window)
{
    profile = service_profile();
    connect(profile, &QWebEngineProfile::downloadRequested, this, &WebPageLoader::handle_download_requested);
    cookie_store = profile->cookieStore();

    set_cookies_to_webview(HOME_URL);

    webview = new CustomWebEngineView(this);
    webview->setObjectName(QStringLiteral("webView"));
    page = new CustomWebEnginePage(profile, main_window, webview);
    webview->setPage(page);
    webview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // Children of the page, so they outlast it: the page may still call them while it goes.
    bridge = new WebEventBridge(webview, main_window, page);
    channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("bridge"), bridge);
    page->setWebChannel(channel);

    connect(page, &QWebEnginePage::loadFinished, this, [this] { loading_ = false; });
    connect(page, &QWebEnginePage::loadFinished, this, &WebPageLoader::inject_js);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(webview);
}

WebPageLoader::~WebPageLoader() = default;

void WebPageLoader::load_page_with_post(const QString& url, const QMap<QString, QString>& /*headers*/,
                                        const QMap<QString, QString>& data)
{
    try {
        QUrl address(url);
        address.setQuery(QStringLiteral("usercode=") + query_value(data.value(QStringLiteral("usercode"))) +
                             QStringLiteral("&userid=") + query_value(data.value(QStringLiteral("userid"))),
                         QUrl::StrictMode);
        if (!address.isValid())
            throw std::runtime_error(address.errorString().toStdString());
        webview->set_disabled_context_menu_urls({QStringLiteral("msglist.html"), QStringLiteral("denylist.html"),
                                                 QStringLiteral("cashlist.html"), QStringLiteral("orderlist.html"),
                                                 QStringLiteral("myuser.html"), QStringLiteral("myinfo.html")});
        set_cookies_to_webview(address.toString(), [this, address] {
            loading_ = true;
            webview->load(address);
        });
        QStringList names;
        if (session) {
            for (const QNetworkCookie& cookie : session->cookies())
                names << QString::fromUtf8(cookie.name());
        }
        log_debug(QStringLiteral("페이지 로드 시작: ") + url + QStringLiteral(" (쿠키: ") +
                  names.join(QStringLiteral(", ")) + QLatin1Char(')'));
    } catch (const std::exception& e) {
        webview->setHtml(QStringLiteral("<h1>예외 발생: ") + QString::fromUtf8(e.what()).toHtmlEscaped() +
                         QStringLiteral("</h1>"));
    }
}

void WebPageLoader::set_cookies_to_webview(const QString& /*url*/, const std::function<void()>& callback)
{
    const QByteArray sid = session ? session->cookie_value(QStringLiteral("PHPSESSID")) : QByteArray();
    if (sid.isEmpty())
        return;
    if (callback) {
        callback();
        return;
    }
    LoginBody::set_cookie_to_webengine(QStringLiteral("PHPSESSID"), QString::fromUtf8(sid), QUrl(HOME_URL).host());
}

void WebPageLoader::inject_js()
{
    if (page)
        page->runJavaScript(kActivityScript);
}

void WebPageLoader::handle_download_requested(QWebEngineDownloadItem* download)
{
    if (!download || download->state() != QWebEngineDownloadItem::DownloadRequested)
        return;
    FileDialogRequest request;
    request.title = QStringLiteral("엑셀 파일 저장");
    request.proposed = QFileInfo(download->downloadFileName()).fileName();
    request.filter = QStringLiteral("Excel Files (*.xls *.xlsx *.csv);;All Files (*)");
    request.save = true;
    const QString chosen = choose_file(request);
    if (chosen.isEmpty()) {
        download->cancel();
        return;
    }
    const QFileInfo target(chosen);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    download->accept();
    log_debug(QStringLiteral("[링크 엑셀 다운로드 시작] ") + target.absoluteFilePath());
}

void WebPageLoader::discard()
{
    if (profile)
        disconnect(profile, &QWebEngineProfile::downloadRequested, this, &WebPageLoader::handle_download_requested);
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
