#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class CustomWebEnginePage;
class CustomWebEngineView;
class HttpSession;
class QWebChannel;
class QWebEngineCookieStore;
class QWebEngineDownloadItem;
class QWebEngineProfile;
class WebEventBridge;

// One service page in the content area, opened signed in with the login's session cookie. Its header keeps the
// web engine's own headers out of the widgets that show it.
class WebPageLoader : public QWidget {
    Q_OBJECT
public:
    WebPageLoader(QWidget* parent, std::shared_ptr<HttpSession> session, QWidget* main_window);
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

signals:
    // The page's load ended, ok or not.
    void load_finished(bool ok);

public:
    std::shared_ptr<HttpSession> session;
    QPointer<QWidget> main_window;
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
