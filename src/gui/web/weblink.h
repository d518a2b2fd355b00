#pragma once

#include "lib/default_browser.h"

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

class QWebEngineCertificateError;
class QWebEngineProfile;

// The answer of every web page of the client to a certificate error: only the local service's chain, pinned
// by the client's TLS policy, is let through.
bool accept_service_certificate(const QWebEngineCertificateError& error);

// Blocks the CDN's analytics beacon script in every web view of the profile it is installed on.
class CloudflareBeaconInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Installs a new interceptor on the default profile, replacing (and deleting) the one installed before.
    static CloudflareBeaconInterceptor* install_on_default_profile();

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    static bool is_beacon(const QString& address);

signals:
    void beacon_blocked(const QUrl& url);
};

// In a namespace of its own: the embedded service pages have a page class of the same name.
namespace weblink {

// The page of the login window's notice view: console output on stdout, clicked links handed to the
// default browser instead of being followed here.
class CustomWebEnginePage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit CustomWebEnginePage(QObject* parent = nullptr);

signals:
    // A clicked link was refused here; started tells whether a browser was started with it.
    void link_handed_over(const QUrl& url, bool started);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    bool certificateError(const QWebEngineCertificateError& error) override;
};

} // namespace weblink
