/*
 * Drives the real client through its windows for the send tests. SignedInClient types an account
 * into a login window, waits for the main window to replace it and then hands out that window's
 * panels, all null if the login failed. SendDialogs plugs an answer function into ModalRecorder
 * that fills in, reads or accepts each dialog of a send and keeps what it showed. A test sets the
 * answers it wants before it clicks, and reads the recorded texts afterwards.
 */
#include "send_fixture.h"

#include "lib/dialog/paste_dialog.h"
#include "lib/dialog/preview_dialog.h"
#include "lib/dialog/send_confirm_dialog.h"
#include "config/kor.h"
#include "ui/login_body.h"
#include "ui/login_window.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"
#include "ui/messagepanel_right/messagepanel_right.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

namespace {

// Hidden main windows are passed over, so a window that exists but has not been shown yet does not
// count as signed in. Returns null when there is none.
MainWindow* visible_main_window()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<MainWindow*>(w); main && main->isVisible())
            return main;
    }
    return nullptr;
}

} // namespace

SignedInClient::SignedInClient(const DevAccount& account)
{
    // The QPointer turns null when the login window is deleted, which the wait below uses as one
    // of its two signs of success.
    QPointer<LoginWindow> login = new LoginWindow;
    login->show();
    login->login_body->id_input->setText(account.userid);
    login->login_body->pw_input->setText(account.password);
    ModalRecorder quiet;
    QTest::mouseClick(login->login_body->login_button, Qt::LeftButton);
    // Both conditions must hold: the login window is gone and a main window is visible. After 30
    // seconds without that, window_ stays null and callers must check window().
    if (QTest::qWaitFor([&] { return login.isNull() && visible_main_window(); }, 30000))
        window_ = visible_main_window();
}

SignedInClient::~SignedInClient()
{
    if (window_) {
        window_->hide();
        delete window_.data();
    }
    // Objects released with deleteLater are destroyed here, so that none of them lives on into the
    // next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

MessagePanelLeft* SignedInClient::left() const
{
    return window_ ? window_->main_content->left_panel : nullptr;
}

MessagePanelRight* SignedInClient::right() const
{
    return window_ ? window_->main_content->right_panel : nullptr;
}

SendDialogs::SendDialogs()
{
    // The function captures this, so a copy of it is valid only while this SendDialogs lives. The
    // specific dialog types are tried before the message box.
    answer = [this](QDialog& dialog) -> int {
        if (auto* paste = qobject_cast<PasteDialog*>(&dialog)) {
            paste->text_edit->setPlainText(paste_text);
            return QDialog::Accepted;
        }
        if (auto* preview = qobject_cast<PreviewDialog*>(&dialog)) {
            for (const KoreanPlainTextEdit* box : preview->sample_boxes)
                preview_samples << box->toPlainText();
            preview_lines = label_texts(preview->info_labels);
            preview_titles = label_texts(preview->title_labels);
            preview_bytes = label_texts(preview->byte_labels);
            return QDialog::Accepted;
        }
        if (auto* confirmation = qobject_cast<SendConfirmDialog*>(&dialog)) {
            ++confirmations;
            confirm_lines = label_texts(confirmation->info_labels);
            confirm_title = confirmation->title_label ? confirmation->title_label->text() : QString();
            return confirm ? QDialog::Accepted : QDialog::Rejected;
        }
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        // Only a box with exactly two buttons counts as a question, and only while question_yes is
        // set. The button is found by its caption, so the captions must match exactly.
        if (box && question_yes && box->buttons().size() == 2) {
            questions << plain_warning_text(box->text());
            question_defaults << (box->defaultButton() ? box->defaultButton()->text() : QString());
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == (*question_yes ? QStringLiteral("예") : QStringLiteral("아니오")))
                    b->click();
            }
            return box->result();
        }
        if (box) {
            // The click comes before result() is read, because the click is what ends the box and
            // sets its result.
            if (!box->buttons().isEmpty())
                box->buttons().first()->click();
            return box->result();
        }
        return QDialog::Accepted;
    };
}

QStringList SendDialogs::plain_texts() const
{
    QStringList out;
    for (const ShownModal& m : shown) {
        if (m.class_name == QLatin1String("QMessageBox"))
            out << plain_warning_text(m.text);
    }
    return out;
}
