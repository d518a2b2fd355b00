#pragma once

#include <QVariantMap>
#include <QWidget>

#include <memory>

class HttpSession;
class KoreanLineEdit;
class MainWindow;
class QCheckBox;
class QPushButton;
class QWebEngineView;

// The sign-in form beside the service's notice page; runs the login and hands over to the main window.
class LoginBody : public QWidget {
    Q_OBJECT
public:
    explicit LoginBody(QWidget* parent = nullptr);

    // The login on a click of "로그인" (or Return in either field).
    void handle_login();

    // The session of this login window: it receives PHPSESSID and goes to the main window.
    std::shared_ptr<HttpSession> session;
    // The record of the last successful login, and the main window it opened.
    QVariantMap user_data;
    MainWindow* main_window = nullptr;

    KoreanLineEdit* id_input = nullptr;
    KoreanLineEdit* pw_input = nullptr;
    QPushButton* login_button = nullptr;
    QCheckBox* save_id_checkbox = nullptr;
    QPushButton* find_button = nullptr;
    QPushButton* join_button = nullptr;
    QWebEngineView* notice_view = nullptr;

private:
    QWidget* build_form();
    QWidget* build_notice();
    void open_main_window(const QString& defaultmenu);
};
