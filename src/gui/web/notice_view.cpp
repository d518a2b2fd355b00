#include "web/notice_view.h"

#include "config/cfg.h"
#include "web/weblink.h"

#include <QCoreApplication>
#include <QUrl>
#include <QWebEngineSettings>
#include <QWebEngineView>

QWidget* build_notice_view(QWidget* parent, QWebEngineView*& view)
{
    CloudflareBeaconInterceptor::install_on_default_profile();

    view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("notice_view"));
    view->setFixedSize(500, 300);
    auto* page = new weblink::CustomWebEnginePage(view);
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    // The notice must not take the keyboard from the ID field when it finishes loading.
    page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    view->setPage(page);
    view->load(QUrl(HOME_URL + QStringLiteral("/flatformconn/notice.php")));
    // A window still open when the application ends must not leave its page to outlive the web engine.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, view, [&view] {
        delete view;
        view = nullptr;
    });
    return view;
}
