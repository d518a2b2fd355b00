/*
 * Receives calls from page scripts: activity is passed on for the main window, and a print request
 * goes through the dialog to the web engine and ends in handlePrintResult. printing_ is set once a
 * job is handed over and cleared by its result, so a request made during a job is dropped.
 */
#include "web/web_event_bridge.h"

#include "config/logger.h"
#include "lib/modal.h"
#include "lib/user_activity.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>

#include <exception>
#include <iostream>

WebEventBridge::WebEventBridge(QWebEngineView* webview, QWidget* main_window, QObject* parent)
    : QObject(parent), main_window_(main_window), webview_(webview)
{
}

WebEventBridge::~WebEventBridge() = default;

void WebEventBridge::onUserActivity()
{
    note_user_activity(main_window_);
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
    // The result arrives later, when the bridge may be gone; the QPointer is then null and the
    // result is dropped.
    QPointer<WebEventBridge> self(this);
    webview_->page()->print(printer_.get(), [self](bool success) {
        if (self)
            self->handlePrintResult(success);
    });
}

void WebEventBridge::handlePrintResult(bool success)
{
    // Cleared before the signal, so a slot that throws cannot leave printing blocked.
    printing_ = false;
    try {
        std::cout << (success ? "🖨️ Print success" : "❌ Print failed") << std::endl;
        emit print_finished(success);
    } catch (const std::exception& e) {
        log_error(QStringLiteral("handlePrintResult callback exception: ") + QString::fromUtf8(e.what()));
    }
}
