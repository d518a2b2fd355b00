#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QPrinter;
class QWebEngineView;
class QWidget;

// The object page scripts reach as "bridge": activity for the idle countdown, and printing. Serves one view.
class WebEventBridge : public QObject {
    Q_OBJECT
public:
    WebEventBridge(QWebEngineView* webview, QWidget* main_window, QObject* parent = nullptr);
    ~WebEventBridge() override;

    // The print job's completion; the user is told nothing either way.
    void handlePrintResult(bool success);

public slots:
    void onUserActivity();
    void triggerPrint();

signals:
    void print_finished(bool success);

private:
    QPointer<QWidget> main_window_;
    QPointer<QWebEngineView> webview_;
    std::unique_ptr<QPrinter> printer_;
    bool printing_ = false;
};
