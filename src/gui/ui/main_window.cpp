#include "ui/main_window.h"

#include "config/cfg.h"
#include "lib/draft_keeper.h"
#include "lib/func_widgets.h"
#include "lib/http_session.h"
#include "lib/loading_widget.h"
#include "ui/bottom_bar.h"
#include "ui/login_window.h"
#include "ui/main_content.h"
#include "ui/messagepanel_left.h"
#include "ui/top_main_bar.h"
#include "ui/top_menu_bar.h"
#include "web/web_session.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <iostream>

MainWindow::MainWindow(const QVariantMap& user_data, std::shared_ptr<HttpSession> session, QWidget* parent)
    : QMainWindow(parent), session(std::move(session)), user_data(user_data)
{
    setWindowTitle(QStringLiteral("Tevano"));
    setFixedSize(1024, 800);
    setObjectName(QStringLiteral("main_window"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    setCentralWidget(central);

    top_bar = new TopMainBar(this);
    // The menu marks the default active while it is built; that first request must reach no one.
    top_menu = new TopMenuBar(this, this->user_data, this);
    connect(top_menu, &TopMenuBar::page_requested, this, &MainWindow::load_page);
    main_content = new MainContent(this->session, this, this->user_data, this);
    bottom_bar = new BottomBar(this);
    connect(bottom_bar, &BottomBar::logout_requested, this, &MainWindow::return_to_login);

    layout->addWidget(top_bar);
    layout->addWidget(top_menu);
    layout->addWidget(main_content, 1);
    layout->addWidget(bottom_bar);

    top_bar->set_user_data(this->user_data);

    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::release_web_content);
}

MainWindow::~MainWindow() = default;

void MainWindow::load_page(const QString& page_name)
{
    if (page_name == QLatin1String("sms") || page_name == QLatin1String("lms") || page_name == QLatin1String("mms")) {
        // A long text is cut to the short type's limit only when the user agrees.
        if (!main_content->left_panel->accept_type(page_name)) {
            top_menu->restore_previous_button();
            return;
        }
        WidgetArgs args;
        args.msgtype = page_name;
        main_content->load_widget(QStringLiteral("msg"), args);
        return;
    }
    static const QMap<QString, QString> pages{{QStringLiteral("menuBtn4"), QStringLiteral("/appweb2/msglist.html")},
                                              {QStringLiteral("menuBtn5"), QStringLiteral("/appweb2/orderlist.html")},
                                              {QStringLiteral("menuBtn6"), QStringLiteral("/appweb2/myuser.html")},
                                              {QStringLiteral("menuBtn7"), QStringLiteral("/appweb2/myinfo.html")}};
    if (!pages.contains(page_name)) {
        std::cout << "지원하지 않는 페이지: " << page_name.toStdString() << std::endl;
        return;
    }
    main_content->load_widget(QStringLiteral("web"), service_page(pages.value(page_name)));
}

WidgetArgs MainWindow::service_page(const QString& path) const
{
    WidgetArgs args;
    args.url = HOME_URL + path;
    args.headers.insert(QStringLiteral("USER_AGENT"), USER_AGENT);
    args.data.insert(QStringLiteral("usercode"), user_data.value(QStringLiteral("usercode")).toString());
    args.data.insert(QStringLiteral("userid"), user_data.value(QStringLiteral("userid")).toString());
    return args;
}

void MainWindow::note_user_activity()
{
    if (bottom_bar)
        bottom_bar->reset_timer();
}

void MainWindow::return_to_login()
{
    // Stopped first, so that this window, once closed, never logs out a second time.
    bottom_bar->timer->stop();
    // What was being written waits in the draft file for the next login.
    main_content->draft_keeper->stop();
    // The login window shows only once the session cookie is gone; meanwhile input here does nothing.
    setEnabled(false);
    end_web_session(this);
    setEnabled(true);
    login_window = new LoginWindow();
    login_window->show();
    close();
}

void MainWindow::release_web_content()
{
    main_content->release_pages();
    destroy_web_views(this);
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    note_user_activity();
    QMainWindow::mousePressEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    note_user_activity();
    QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    main_content->draft_keeper->flush();
    LoadingOverlay* work = nullptr;
    for (LoadingOverlay* overlay : findChildren<LoadingOverlay*>()) {
        if (overlay->busy()) {
            work = overlay;
            break;
        }
    }
    // A logout closes the window as it stands; what it was loading would reach no one.
    if (!work || login_window) {
        if (work)
            work->cancel();
        QMainWindow::closeEvent(event);
        return;
    }
    if (work->note_shown()) {
        event->ignore();
        show_custom_warning(QStringLiteral("발송 중에는 취소할 수 없습니다.<br />발송이 끝난 뒤 창을 닫아 주세요."));
        return;
    }
    if (!work->cancellable()) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (!ask_custom_question(QStringLiteral("진행 중인 작업이 있습니다.<br />작업을 중단하고 창을 닫으시겠습니까?")))
        return;
    // The work stops at its next row; its thread must not outlive the panels, so the close waits for it.
    disconnect(close_when_stopped_);
    close_when_stopped_ = connect(work, &LoadingOverlay::work_ended, this, [this] {
        disconnect(close_when_stopped_);
        close();
    });
    work->cancel();
}
