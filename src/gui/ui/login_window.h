#pragma once

#include <QWidget>

class LoginBody;
class TopBar;

// The frameless sign-in window that start-up and logout show; it deletes itself when closed.
class LoginWindow : public QWidget {
    Q_OBJECT
public:
    LoginWindow();

    TopBar* top_bar = nullptr;
    LoginBody* login_body = nullptr;
};
