#pragma once

#include "lib/user_activity.h"
#include "ui/main_content.h"

#include <QMainWindow>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class BottomBar;
class HttpSession;
class LoginWindow;
class TopMainBar;
class TopMenuBar;

// The frameless working window after a login: title bar, menu bar, content area and bottom bar.
class MainWindow : public QMainWindow, public UserActivitySink {
    Q_OBJECT
public:
    MainWindow(const QVariantMap& user_data, std::shared_ptr<HttpSession> session, QWidget* parent = nullptr);
    ~MainWindow() override;

    std::shared_ptr<HttpSession> session;
    // The record as the login produced it; balance refreshes do not change it.
    QVariantMap user_data;

    TopMainBar* top_bar = nullptr;
    TopMenuBar* top_menu = nullptr;
    MainContent* main_content = nullptr;
    BottomBar* bottom_bar = nullptr;
    // Created on logout; it deletes itself when closed, so the pointer clears then.
    QPointer<LoginWindow> login_window;

public slots:
    void load_page(const QString& page_name);
    // The content area's request for a service page: HOME_URL + path with the account in its data.
    WidgetArgs service_page(const QString& path) const;
    void return_to_login();
    // Every page and view of this window goes before the web engine's profile, which ends with the
    // application; the window itself stays, hidden after a logout.
    void release_web_content();

public:
    // Every click and key press of the user, here or in a page, panel or tab of this window: restarts the idle
    // countdown.
    void note_user_activity() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // During a load, paste or address-book work: asks whether to stop it, and closes once it has stopped.
    // During a send: stays open, and says why.
    void closeEvent(QCloseEvent* event) override;

private:
    // The close that waits for work to stop.
    QMetaObject::Connection close_when_stopped_;
};
