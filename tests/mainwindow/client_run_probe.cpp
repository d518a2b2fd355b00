// The whole client, started as the product starts it, driven through one user's visit: log in with
// TEVANO_PROBE_ID / TEVANO_PROBE_PW, open the menu page TEVANO_PROBE_PAGE and wait for it, then either
// close the main window or log out from the page (TEVANO_PROBE_LOGOUT=1 with the button, =idle by letting the
// idle countdown run out) and close the new login window.
// With TEVANO_PROBE_POPUP=1 the page first opens a pop-up, which is still open when the window closes.
// With TEVANO_PROBE_NOTICE=1 nobody logs in: the login window's notice page loads, then the window closes.
// It prints each step to stdout; the process's exit code is whatever start-up returns.
#include "startup.h"
#include "lib/btnmake.h"
#include "config/kor.h"
#include "ui/bottom_bar.h"
#include "ui/login_body.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/top_bar.h"
#include "ui/top_main_bar.h"
#include "ui/top_menu_bar.h"
#include "ui/web_page_loader.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kStepBoundMs = 60000;

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

template <typename T> T* shown_window()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    }
    return nullptr;
}

class Driver : public QObject {
public:
    Driver()
    {
        connect(&poll_, &QTimer::timeout, this, [this] { step(); });
        poll_.start(50);
        connect(&bound_, &QTimer::timeout, this, [this] {
            std::printf("stuck at step %d\n", state_);
            std::fflush(stdout);
            std::_Exit(3);
        });
        bound_.setSingleShot(true);
        bound_.start(kStepBoundMs);
    }

private:
    void next()
    {
        ++state_;
        bound_.start(kStepBoundMs);
    }

    void step()
    {
        switch (state_) {
        case 0:
            if (qEnvironmentVariable("TEVANO_PROBE_NOTICE") == QLatin1String("1")) {
                wait_for_notice();
                break;
            }
            if (auto* login = shown_window<LoginWindow>()) {
                login->login_body->id_input->setText(qEnvironmentVariable("TEVANO_PROBE_ID"));
                login->login_body->pw_input->setText(qEnvironmentVariable("TEVANO_PROBE_PW"));
                next();
                // The login waits on this thread; leave the poll first.
                QTimer::singleShot(0, login->login_body->login_button, &QPushButton::click);
            }
            break;
        case 1:
            if (auto* main = shown_window<MainWindow>()) {
                main_ = main;
                say("logged in");
                next();
                main->top_menu->buttons.value(qEnvironmentVariable("TEVANO_PROBE_PAGE"))->click();
            }
            break;
        case 2:
            if (auto* view = main_ ? main_->findChild<QWebEngineView*>() : nullptr; view && view->isVisible()) {
                next();
                view_ = view;
                // The load may have ended between two polls.
                if (auto* loader = qobject_cast<WebPageLoader*>(view->parentWidget()); loader && !loader->loading()) {
                    say("page loaded");
                    next();
                    break;
                }
                connect(view, &QWebEngineView::loadFinished, this, [this](bool ok) {
                    say(ok ? "page loaded" : "page failed");
                    if (state_ == 3)
                        next();
                });
            }
            break;
        case 3:
            break;
        case 4:
            if (qEnvironmentVariable("TEVANO_PROBE_POPUP") == QLatin1String("1")) {
                auto* popup = main_->findChild<QWebEngineView*>(QStringLiteral("tevanoPopup"));
                if (!popup) {
                    if (!popup_asked_ && view_)
                        view_->page()->runJavaScript(QStringLiteral("window.open(location.href, 'probe')"));
                    popup_asked_ = true;
                    break;
                }
                if (!popup->isVisible())
                    break;
                say("popup open");
            }
            next();
            if (qEnvironmentVariable("TEVANO_PROBE_LOGOUT") == QLatin1String("1")) {
                main_->bottom_bar->logout_button->click();
            } else if (qEnvironmentVariable("TEVANO_PROBE_LOGOUT") == QLatin1String("idle")) {
                main_->bottom_bar->reset_timer();
                for (int second = 0; second < 3600 && main_->isVisible(); ++second)
                    main_->bottom_bar->update_countdown();
            } else {
                say("closing");
                main_->top_bar->close_button->click();
            }
            break;
        case 5:
            if (auto* login = shown_window<LoginWindow>()) {
                say("logged out; closing");
                next();
                login->top_bar->findChild<QPushButton*>(QStringLiteral("close"))->click();
            }
            break;
        default:
            break;
        }
    }

    // The notice view loads on its own; the window closes once it has.
    void wait_for_notice()
    {
        auto* login = shown_window<LoginWindow>();
        if (!login)
            return;
        next();
        QWebEngineView* notice = login->login_body->notice_view;
        connect(notice, &QWebEngineView::loadFinished, this, [this, login](bool ok) {
            say(ok ? "notice loaded; closing" : "notice failed; closing");
            next();
            login->top_bar->findChild<QPushButton*>(QStringLiteral("close"))->click();
        });
    }

    QTimer poll_;
    QTimer bound_;
    int state_ = 0;
    QPointer<MainWindow> main_;
    QPointer<QWebEngineView> view_;
    bool popup_asked_ = false;
};

void start_driver()
{
    new Driver;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start_driver)

int main(int argc, char* argv[])
{
    return run_tevano(argc, argv);
}
