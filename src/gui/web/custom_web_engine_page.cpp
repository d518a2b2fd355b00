#include "web/custom_web_engine_page.h"

#include "config/logger.h"
#include "lib/func_widgets.h"
#include "lib/modal.h"
#include "web/web_event_bridge.h"
#include "web/weblink.h"

#include <QMessageBox>
#include <QWebChannel>
#include <QWebEngineView>

namespace {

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
    // Named before the box is filled: filling it may polish it, and the style sheet selects by the name it has then.
    box.setObjectName(QStringLiteral("page_box"));
    box.setWindowTitle(QStringLiteral("Tevano"));
    box.setIcon(icon);
    box.setTextFormat(Qt::RichText);
    box.setText(page_box_text(msg));
}

} // namespace

CustomWebEnginePage::CustomWebEnginePage(QWebEngineProfile* profile, QWidget* main_window, QObject* parent)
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
