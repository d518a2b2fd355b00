#pragma once

#include <QPointer>
#include <QString>
#include <QWebEnginePage>
#include <QWebEngineView>

class QWebEngineProfile;
class QWidget;

// The object name of every pop-up window a service page opens.
inline const QString kPopupName = QStringLiteral("tevano_popup");

// The page of a service view: one pop-up at a time, the client's own alert and confirm boxes, console lines
// in the log.
class CustomWebEnginePage : public QWebEnginePage {
    Q_OBJECT
public:
    CustomWebEnginePage(QWebEngineProfile* profile, QWidget* main_window, QObject* parent = nullptr);

    QWebEngineView* popup_window() const { return popup_window_; }

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;
    bool certificateError(const QWebEngineCertificateError& error) override;

private:
    QPointer<QWidget> main_window_;
    QPointer<QWebEngineView> popup_window_;
};
