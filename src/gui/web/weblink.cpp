/*
 * Decides what web pages may load and where clicked links go. A request interceptor on the shared
 * profile drops the analytics beacon script before it is fetched, whichever page asks for it. The
 * page class sends clicked links to an external browser and leaves other navigation to Qt, while
 * certificate errors go through one shared check that ends in the TLS policy.
 */
#include "web/weblink.h"

#include "config/cfg.h"
#include "lib/tls.h"
#include "web/web_profile.h"
#include "platform/platform_qt.h"

#include <QPointer>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>

#include <iostream>

bool accept_service_certificate(const QWebEngineCertificateError& error)
{
    // An error that the engine marks as not overridable is refused before the chain is looked at.
    return error.isOverridable() && tls::accept_dev_chain(error.certificateChain(), error.url().host());
}

CloudflareBeaconInterceptor* CloudflareBeaconInterceptor::install_on_default_profile()
{
    static QPointer<CloudflareBeaconInterceptor> installed;
    QWebEngineProfile* profile = service_profile();
    auto* interceptor = new CloudflareBeaconInterceptor(profile);
    profile->setUrlRequestInterceptor(interceptor);
    // Deleted only after the profile points to the new interceptor, so the profile never holds a
    // dangling one. If the profile has already destroyed its child, the QPointer is null and the
    // delete does nothing.
    delete installed.data();
    installed = interceptor;
    return interceptor;
}

bool CloudflareBeaconInterceptor::is_beacon(const QString& address)
{
    // A substring match, so the script is also caught with a query behind it, as in
    // "/beacon.min.js?v=1".
    return address.contains(BEACON_HOST + QStringLiteral("/beacon.min.js"));
}

void CloudflareBeaconInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QString address = info.requestUrl().toString();
    if (!is_beacon(address))
        return;
    std::cout << "Cloudflare Beacon 차단: " << address.toStdString() << std::endl;
    info.block(true);
    emit beacon_blocked(info.requestUrl());
}

namespace weblink {

CustomWebEnginePage::CustomWebEnginePage(QObject* parent) : QWebEnginePage(parent) {}

void CustomWebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                                   int lineNumber, const QString& sourceID)
{
    std::cout << "\n[JavaScript Error]\n"
              << "  message : " << message.toStdString() << "\n"
              << "  source  : " << sourceID.toStdString() << "\n"
              << "  line    : " << lineNumber << "\n"
              << std::endl;
    QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

bool CustomWebEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // Loads started by code, redirects and form submissions are not link clicks and stay in this
    // view.
    if (type != NavigationTypeLinkClicked)
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);

    const DefaultBrowser browser;
    const QString path = browser.get_browser_info().value(QStringLiteral("path")).toString();
    const QString scheme = url.scheme().toLower();
    bool started = false;
    // Other schemes, such as mailto, and an empty browser path start nothing; the signal then
    // carries started = false.
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !path.isEmpty()) {
        QString error;
        started = platform_qt::start_detached(path, {url.toString(QUrl::FullyEncoded)}, &error);
        if (!started)
            std::cout << "기본 브라우저 실행 실패: " << error.toStdString() << std::endl;
    }
    emit link_handed_over(url, started);
    // Refused even when no browser started, so a clicked link never replaces the page shown here.
    return false;
}

bool CustomWebEnginePage::certificateError(const QWebEngineCertificateError& error)
{
    return accept_service_certificate(error);
}

} // namespace weblink
