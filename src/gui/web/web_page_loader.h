#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <functional>
#include <memory>

class HttpSession;
class MainWindow;
class QPrinter;
class QWebChannel;
class QWebEngineCookieStore;
class QWebEngineDownloadItem;
class QWebEngineProfile;

// The object page scripts reach as "bridge": activity for the idle countdown, and printing. Serves one view.
class WebEventBridge : public QObject {
    Q_OBJECT
public:
    WebEventBridge(QWebEngineView* webview, MainWindow* main_window, QObject* parent = nullptr);
    ~WebEventBridge() override;

    // The print job's completion; the user is told nothing either way.
    void handlePrintResult(bool success);

public slots:
    void onUserActivity();
    void triggerPrint();

signals:
    void print_finished(bool success);

private:
    QPointer<MainWindow> main_window_;
    QPointer<QWebEngineView> webview_;
    std::unique_ptr<QPrinter> printer_;
    bool printing_ = false;
};

// The view of a service page: no context menu on the pages whose address holds a blocked fragment.
class CustomWebEngineView : public QWebEngineView {
    Q_OBJECT
public:
    using QWebEngineView::QWebEngineView;

    void set_disabled_context_menu_urls(const QStringList& fragments);
    QStringList disabled_context_menu_urls;

signals:
    // After each context-menu request of the page: whether the menu was shown.
    void context_menu_handled(bool shown);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// The page of a service view: one pop-up at a time, the client's own alert and confirm boxes, console lines
// in the log.
class CustomWebEnginePage : public QWebEnginePage {
    Q_OBJECT
public:
    CustomWebEnginePage(QWebEngineProfile* profile, MainWindow* main_window, QObject* parent = nullptr);

    QWebEngineView* popup_window() const { return popup_window_; }

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;
    bool certificateError(const QWebEngineCertificateError& error) override;

private:
    QPointer<MainWindow> main_window_;
    QPointer<QWebEngineView> popup_window_;
};

// One service page in the content area, opened signed in with the login's session cookie.
class WebPageLoader : public QWidget {
    Q_OBJECT
public:
    WebPageLoader(QWidget* parent, std::shared_ptr<HttpSession> session, MainWindow* main_window);
    ~WebPageLoader() override;

    // Requests url by GET with usercode and userid from data in its query; headers are not applied.
    void load_page_with_post(const QString& url, const QMap<QString, QString>& headers,
                             const QMap<QString, QString>& data);
    // Copies the session's PHPSESSID into the web engine, or runs callback instead; nothing without a cookie.
    void set_cookies_to_webview(const QString& url, const std::function<void()>& callback = nullptr);
    void inject_js();
    void handle_download_requested(QWebEngineDownloadItem* download);

    // Switched away from: this loader answers no more downloads.
    void discard();
    bool loading() const { return loading_; }

    std::shared_ptr<HttpSession> session;
    QPointer<MainWindow> main_window;
    QWebEngineProfile* profile = nullptr;
    QWebEngineCookieStore* cookie_store = nullptr;
    QPointer<CustomWebEngineView> webview;
    QPointer<CustomWebEnginePage> page;
    // Children of the page: they go with it.
    QPointer<WebEventBridge> bridge;
    QPointer<QWebChannel> channel;

private:
    bool loading_ = false;
};

// The logout's end of the web session: every pop-up of main_window closes and its pages answer no downloads,
// and the session cookie leaves the web engine's store and its file, so the next person at the machine sees
// nothing of this account. Waits for the store (timers and painting go on); false when it did not answer in time.
bool end_web_session(QWidget* main_window);
