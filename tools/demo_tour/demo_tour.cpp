// A scripted tour of the real client against the local service, for machines without a display: logs in
// as the demo account, writes an LMS, pastes recipients, previews and sends, saving a picture of every step.
//
//   tevano-demo-tour --password PW --shots DIR
#include "config/kor.h"
#include "korean_typing.h"
#include "lib/btnmake.h"
#include "lib/dialog/paste_dialog.h"
#include "lib/dialog/preview_dialog.h"
#include "lib/dialog/send_confirm_dialog.h"
#include "lib/font_manager.h"
#include "lib/modal.h"
#include "lib/mytable.h"
#include "lib/thread/message_sender_thread.h"
#include "startup.h"
#include "ui/login_body.h"
#include "ui/login_window.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/normal_send.h"
#include "ui/top_menu_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <cstdio>

namespace {

const QString kRecipients = QStringLiteral("김민준\t010-2000-0001\n이서연\t01020000002\n010-2000-0003\t박지호");

class Tour {
public:
    explicit Tour(const QString& dir) : dir_(dir) { QDir().mkpath(dir); }

    void shot(QWidget* widget, const QString& name)
    {
        QCoreApplication::processEvents();
        const QString path = QDir(dir_).filePath(QStringLiteral("%1-%2.png").arg(++step_, 2, 10, QLatin1Char('0')).arg(name));
        if (widget->grab().save(path))
            std::printf("screenshot: %s\n", qPrintable(QDir::toNativeSeparators(path)));
        else
            std::printf("screenshot failed: %s\n", qPrintable(path));
        std::fflush(stdout);
    }

    // Every dialog of the tour is shown, pictured and answered as the user would answer it.
    int answer(QDialog& dialog)
    {
        if (auto* paste = qobject_cast<PasteDialog*>(&dialog))
            paste->text_edit->setPlainText(kRecipients);
        dialog.show();
        QTest::qWait(150);
        if (qobject_cast<PasteDialog*>(&dialog))
            shot(&dialog, QStringLiteral("paste"));
        else if (qobject_cast<PreviewDialog*>(&dialog))
            shot(&dialog, QStringLiteral("preview"));
        else if (qobject_cast<SendConfirmDialog*>(&dialog))
            shot(&dialog, QStringLiteral("confirm"));
        else
            shot(&dialog, QStringLiteral("message"));
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            messages << box->text();
            box->buttons().value(0)->click();
            return box->result();
        }
        dialog.accept();
        return QDialog::Accepted;
    }

    QStringList messages;

private:
    QString dir_;
    int step_ = 0;
};

MainWindow* shown_main_window()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<MainWindow*>(w); main && main->isVisible())
            return main;
    }
    return nullptr;
}

int fail(const char* step)
{
    std::printf("demo tour stopped: %s\n", step);
    return 1;
}

int run(const QString& password, const QString& shots)
{
    Tour tour(shots);
    set_modal_handler([&tour](QDialog& dialog) { return tour.answer(dialog); });

    QPointer<LoginWindow> login = new LoginWindow;
    login->show();
    QTest::qWait(500);
    type_korean(login->login_body->id_input, QStringLiteral("demo"));
    type_korean(login->login_body->pw_input, password);
    tour.shot(login, QStringLiteral("login"));
    QTest::mouseClick(login->login_body->login_button, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return login.isNull() && shown_main_window(); }, 30000))
        return fail("login");
    QPointer<MainWindow> window = shown_main_window();
    QTest::qWait(1000);
    tour.shot(window, QStringLiteral("main-window"));

    MessagePanelLeft* left = window->main_content->left_panel;
    MessagePanelRight* right = window->main_content->right_panel;
    QTest::mouseClick(window->top_menu->buttons.value(QStringLiteral("lms")), Qt::LeftButton);
    type_korean(left->title_edit, QStringLiteral("12월 적립금 안내"));
    type_korean(left->content_edit, QStringLiteral("안녕하세요 "));
    QTest::mouseClick(left->btn_insert_name, Qt::LeftButton);
    type_korean(left->content_edit, QStringLiteral("님,\n이번 달 적립금이 도착했습니다.\n테바노 드림"));
    tour.shot(window, QStringLiteral("compose"));

    QTest::mouseClick(right->tab1->btn_paste, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return right->tab1->model->rowCount() == 3; }, 20000))
        return fail("paste");
    tour.shot(window, QStringLiteral("recipients"));

    QTest::mouseClick(right->btn_preview, Qt::LeftButton);
    QTest::mouseClick(right->btn_send, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return right->thread && right->thread->isFinished() && window->isEnabled(); }, 60000))
        return fail("send");
    QTest::qWait(500);
    tour.shot(window, QStringLiteral("after-send"));
    const bool sent = tour.messages.value(tour.messages.size() - 1).contains(QStringLiteral("건이 발송 되었습니다."));

    set_modal_handler({});
    delete window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return sent ? 0 : fail("the service did not accept the job");
}

} // namespace

int main(int argc, char* argv[])
{
    set_application_attributes();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("password"), QStringLiteral("The demo account's password."), QStringLiteral("PW")});
    parser.addOption({QStringLiteral("shots"), QStringLiteral("Folder for the pictures."), QStringLiteral("DIR")});
    parser.process(app);
    QApplication::setFont(FontManager::get_font(12));
    return run(parser.value(QStringLiteral("password")), parser.value(QStringLiteral("shots")));
}
