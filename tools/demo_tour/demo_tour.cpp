// A scripted tour of the real client against the local service, for machines without a display: logs in,
// writes an LMS, pastes recipients, previews and sends, then finds the job in the service's history page, saving
// a picture of every step.
//
//   tevano-demo-tour [--id ID] --password-file FILE --shots DIR
//
// The password comes from a file, not the command line, where every user of the machine could read it.
//
// Exit code 0 when the tour ran to its end; 1, with a line naming the step, when a step failed.
#include "korean_typing.h"
#include "lib/btnmake.h"
#include "lib/dialog/paste_dialog.h"
#include "lib/dialog/preview_dialog.h"
#include "lib/dialog/send_confirm_dialog.h"
#include "lib/font_manager.h"
#include "lib/modal.h"
#include "lib/mytable.h"
#include "startup.h"
#include "ui/login_body.h"
#include "ui/login_window.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/normal_send.h"
#include "ui/top_menu_bar.h"
#include "ui/web_page_loader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

// As copied from a spreadsheet: name and number in either order, or a number alone.
const QString kRecipients = QStringLiteral("김민준\t010-2000-0001\n이서연\t01020000002\n010-2000-0003\t박지호\n");
const int kRecipientCount = 3;
// The start of the typed text, as the history page shows it.
const QString kTextStart = QStringLiteral("안녕하세요 [이름]님");

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString plain(const QString& rich)
{
    QString t = rich;
    t.replace(QRegularExpression(QStringLiteral("<br\\s*/?>")), QStringLiteral(" "));
    t.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    t.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return t.simplified();
}

class Tour {
public:
    explicit Tour(const QString& dir) : dir_(dir) { QDir().mkpath(dir); }

    bool shot(QWidget* widget, const QString& name)
    {
        QCoreApplication::processEvents();
        const QString path =
            QDir(dir_).absoluteFilePath(QStringLiteral("%1-%2.png").arg(++step_, 2, 10, QLatin1Char('0')).arg(name));
        if (!widget->grab().save(path, "PNG")) {
            say(QStringLiteral("screenshot failed: ") + QDir::toNativeSeparators(path));
            return false;
        }
        say(QStringLiteral("screenshot   : ") + QDir::toNativeSeparators(path));
        return true;
    }

    // Every dialog of the tour is shown, pictured and answered with its own buttons, as the user would.
    int answer(QDialog& dialog)
    {
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog, 5000);
        if (auto* paste = qobject_cast<PasteDialog*>(&dialog)) {
            ++pastes;
            // The way a user brings rows from a spreadsheet: the clipboard and Ctrl+V.
            QApplication::clipboard()->setText(kRecipients);
            paste->text_edit->setFocus();
            QTest::keyClick(paste->text_edit, Qt::Key_V, Qt::ControlModifier);
            if (paste->text_edit->toPlainText().isEmpty()) // a platform without a clipboard
                paste->text_edit->setPlainText(kRecipients);
            shot(&dialog, QStringLiteral("paste"));
            return click(dialog, button_with_text(dialog, QStringLiteral("적용하기")));
        }
        if (auto* preview = qobject_cast<PreviewDialog*>(&dialog)) {
            ++previews;
            shot(&dialog, QStringLiteral("preview"));
            return click(dialog, preview->close_button);
        }
        if (auto* confirm = qobject_cast<SendConfirmDialog*>(&dialog)) {
            ++confirms;
            messages_at_confirm = messages.size();
            shot(&dialog, QStringLiteral("confirm"));
            return click(dialog, confirm->send_button);
        }
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            messages << plain(box->text());
            say(QStringLiteral("message      : ") + messages.last());
            shot(&dialog, QStringLiteral("message"));
            return click(dialog, box->buttons().value(0));
        }
        shot(&dialog, QStringLiteral("dialog"));
        dialog.accept();
        return QDialog::Accepted;
    }

    int pastes = 0;
    int previews = 0;
    int confirms = 0;
    int messages_at_confirm = 0;
    QStringList messages;

private:
    static QAbstractButton* button_with_text(QDialog& dialog, const QString& text)
    {
        for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }

    static int click(QDialog& dialog, QAbstractButton* button)
    {
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        else
            dialog.accept();
        dialog.hide();
        return dialog.result();
    }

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

int fail(const QString& step, const Tour& tour)
{
    QString why = tour.messages.isEmpty() ? QString() : QStringLiteral(": ") + tour.messages.last();
    say(QStringLiteral("demo tour failed at ") + step + why);
    return 1;
}

// The history page's newest row once it is the job sent at or after `since`: the typed text and a later time.
QString newest_history_row(MainWindow* window, const QDateTime& since)
{
    static const QRegularExpression time(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    auto row = std::make_shared<QString>();
    const bool found = QTest::qWaitFor(
        [&] {
            auto* loader = qobject_cast<WebPageLoader*>(window->main_content->current_widget);
            if (!loader || !loader->page || loader->loading())
                return false;
            loader->page->runJavaScript(
                QStringLiteral("(function () { var rows = document.querySelectorAll('table.list tr');"
                               " return rows.length > 1 ? rows[1].innerText : ''; })()"),
                [row](const QVariant& text) { *row = text.toString().simplified(); });
            const QDateTime at =
                QDateTime::fromString(time.match(*row).captured(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            return row->contains(kTextStart) && at.isValid() && at >= since;
        },
        30000);
    return found ? *row : QString();
}

void close_window(QPointer<MainWindow> window)
{
    set_modal_handler({});
    delete window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int run(const QString& id, const QString& password, const QString& shots)
{
    Tour tour(shots);
    set_modal_handler([&tour](QDialog& dialog) { return tour.answer(dialog); });

    QPointer<LoginWindow> login = new LoginWindow;
    login->show();
    (void)QTest::qWaitForWindowExposed(login, 5000);
    // A saved ID may already stand in the field.
    for (QWidget* field :
         {static_cast<QWidget*>(login->login_body->id_input), static_cast<QWidget*>(login->login_body->pw_input)}) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
    }
    type_korean(login->login_body->id_input, id);
    type_korean(login->login_body->pw_input, password);
    tour.shot(login, QStringLiteral("login"));
    QTest::mouseClick(login->login_body->login_button, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return (login.isNull() && shown_main_window()) || !tour.messages.isEmpty(); }, 30000) ||
        !shown_main_window())
        return fail(QStringLiteral("the login"), tour);
    QPointer<MainWindow> window = shown_main_window();
    MessagePanelLeft* left = window->main_content->left_panel;
    MessagePanelRight* right = window->main_content->right_panel;
    // The sender numbers arrive after the window opens; the send needs one.
    (void)QTest::qWaitFor([&] { return left->sender_combo->count() > 0; }, 10000);
    tour.shot(window, QStringLiteral("main-window"));

    QTest::mouseClick(window->top_menu->buttons.value(QStringLiteral("lms")), Qt::LeftButton);
    left->title_edit->setFocus();
    type_korean(left->title_edit, QStringLiteral("12월 적립금 안내"));
    left->content_edit->setFocus();
    type_korean(left->content_edit, QStringLiteral("안녕하세요 "));
    QTest::mouseClick(left->btn_insert_name, Qt::LeftButton);
    type_korean(left->content_edit, QStringLiteral("님,\n이번 달 적립금이 도착했습니다.\n테바노 드림"));
    tour.shot(window, QStringLiteral("compose"));

    QTest::mouseClick(right->tab1->btn_paste, Qt::LeftButton);
    if (tour.pastes == 0 || !QTest::qWaitFor([&] { return right->tab1->model->rowCount() == kRecipientCount; }, 20000))
        return fail(QStringLiteral("pasting the recipients"), tour);
    tour.shot(window, QStringLiteral("recipients"));

    // The preview and the confirmation open while the click is handled; a refusal comes as a message instead.
    QTest::mouseClick(right->btn_preview, Qt::LeftButton);
    if (tour.previews == 0)
        return fail(QStringLiteral("the preview (no preview opened)"), tour);
    // The service stamps the job to the second.
    QDateTime sent_at = QDateTime::currentDateTime();
    sent_at.setTime(QTime(sent_at.time().hour(), sent_at.time().minute(), sent_at.time().second()));
    QTest::mouseClick(right->btn_send, Qt::LeftButton);
    if (tour.confirms == 0)
        return fail(QStringLiteral("the send (no confirmation opened)"), tour);
    const auto sent = [&] {
        for (const QString& m : tour.messages.mid(tour.messages_at_confirm)) {
            if (m.contains(QStringLiteral("발송 되었습니다")))
                return true;
        }
        return false;
    };
    // The result arrives as a message once the send has ended; any other message after the confirmation
    // is its failure.
    if (!QTest::qWaitFor([&] { return tour.messages.size() > tour.messages_at_confirm; }, 120000) || !sent())
        return fail(QStringLiteral("the send"), tour);
    (void)QTest::qWaitFor([&] { return window->isEnabled(); }, 10000);
    tour.shot(window, QStringLiteral("after-send"));

    // The loop closes where the user looks for the job: "발송내역", the service's history page.
    QTest::mouseClick(window->top_menu->buttons.value(QStringLiteral("menuBtn4")), Qt::LeftButton);
    const QString row = newest_history_row(window, sent_at);
    if (row.isEmpty()) {
        close_window(window);
        return fail(QStringLiteral("the history page (the job is not its newest row)"), tour);
    }
    say(QStringLiteral("history      : ") + row);
    tour.shot(window, QStringLiteral("history"));
    say(QStringLiteral("demo tour    : done"));
    close_window(window);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    set_application_attributes();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A scripted tour of the client against the local service."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("id"), QStringLiteral("The account's ID."), QStringLiteral("ID"), QStringLiteral("demo")});
    parser.addOption({QStringLiteral("password-file"), QStringLiteral("A file whose first line is the password."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("shots"), QStringLiteral("Folder for the pictures."), QStringLiteral("DIR")});
    parser.process(app);
    if (!parser.isSet(QStringLiteral("password-file")) || !parser.isSet(QStringLiteral("shots"))) {
        std::fprintf(stderr, "tevano-demo-tour: --password-file and --shots are needed\n");
        return 2;
    }
    QFile file(parser.value(QStringLiteral("password-file")));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tevano-demo-tour: cannot read the password file: %s\n",
                     file.errorString().toUtf8().constData());
        return 2;
    }
    const QString password = QString::fromUtf8(file.readLine()).trimmed();
    QApplication::setFont(FontManager::get_font(12));
    return run(parser.value(QStringLiteral("id")), password, parser.value(QStringLiteral("shots")));
}
