// The message being written outlives an idle logout: the next login of the account offers it back.
#include "devserver_client.h"
#include "lib/btnmake.h"
#include "lib/draft_file.h"
#include "lib/draft_keeper.h"
#include "log_capture.h"
#include "test_support.h"
#include "ui/bottom_bar.h"
#include "ui/login_body.h"
#include "ui/login_window.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"
#include "ui/top_menu_bar.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QWebEngineView>
#include <QtTest>

namespace {

const QString kQuestion = QStringLiteral("작성 중이던 메시지가 있습니다. 불러오시겠습니까?");

// Sends one key event per character, so the field sees separate edits as from a person typing.
// QTest::keyClicks turns each character into Latin-1, which has no Hangul, so the character
// travels as the event's text here and the key code stays unknown.
void type_text(QWidget* field, const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Answers the restore question with caption and every other box with its first button.
std::function<int(QDialog&)> answer_restore(const QString& caption)
{
    // The caption is captured by value because the returned function runs long after
    // answer_restore has returned. A dialog that is not a message box is turned down with
    // Rejected.
    return [caption](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (!box)
            return int(QDialog::Rejected);
        // Only when the variable names a folder is the question box shown and saved there as a
        // picture; an ordinary run skips this.
        if (const QString dir = qEnvironmentVariable("TEVANO_SCREENSHOT_DIR");
            !dir.isEmpty() && box->text().contains(kQuestion)) {
            box->show();
            box->grab().save(QDir(dir).filePath(QStringLiteral("restore_question.png")));
        }
        // For a box without the question the first half of the condition holds at once, so its
        // first button is clicked. For the question, buttons are passed over until the caption
        // fits: with "아니오" a "예" standing before it is left alone.
        for (QAbstractButton* button : box->buttons()) {
            if (!box->text().contains(kQuestion) || button->text() == caption) {
                button->click();
                break;
            }
        }
        // Read after the click, since the click is what settles the box's result.
        return box->result();
    };
}

// Logs in with the login window's own button, so that the test's recorder answers what the login asks, and
// waits until the login has dealt with any draft.
std::unique_ptr<MainWindow> signed_in(const DevAccount& account)
{
    // A QPointer turns null if the login window goes away during the login, and deleting null does
    // nothing, so the delete below holds in both cases.
    QPointer<LoginWindow> login = new LoginWindow;
    login->show();
    LoginBody* body = login->login_body;
    body->id_input->setText(account.userid);
    body->pw_input->setText(account.password);
    QTest::mouseClick(body->login_button, Qt::LeftButton);
    // The caller becomes the owner of the main window. The pointer is fetched before the login
    // window is deleted, and body is not used after that.
    std::unique_ptr<MainWindow> window(body->main_window);
    delete login.data();
    // The keep-alive page goes once it has reached the service; no page may outlive the test.
    const auto settled = [&] {
        // Carries out waiting deleteLater calls at each poll, so that a view already given up does
        // not still count as a child below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Both must hold: the keeper watches the panel, and no web view is left below the window.
        return window->main_content->draft_keeper->watching() && window->findChildren<QWebEngineView*>().isEmpty();
    };
    // A login that made no window and one that did not settle within 20 seconds both give nullptr,
    // which the tests check before they touch the window.
    if (!window || !wait_until(settled, 20000))
        return nullptr;
    return window;
}

} // namespace

// Each test creates an account of its own, and draft files are found by usercode, so no test meets
// another's draft. The tests look at both ends: the file at draft_path and the left panel after a
// login.
class TestDraft : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(server_.available(), qPrintable(server_.missing()));
        // The tests shorten the interval, so a change of the real value would otherwise go
        // unnoticed here.
        QCOMPARE(DraftKeeper::kIntervalMs, 1000);
    }
    // Writes wait a tenth of the real second here, but where a test says otherwise.
    void init() { DraftKeeper::limit_interval_for_tests(100); }
    void draft_across_idle_logout_data();
    void draft_across_idle_logout();
    void draft_waits_for_the_second();
    void unreadable_draft_is_deleted_data();
    void unreadable_draft_is_deleted();

private:
    DevServerClient server_;
};

void TestDraft::draft_across_idle_logout_data()
{
    QTest::addColumn<bool>("restore");
    QTest::addRow("restored") << true;
    QTest::addRow("declined") << false;
}

// Writes a draft with the lms fields filled, lets the countdown log out, and logs in again. Both
// rows share all steps up to the question; declined ends early, restored goes on to compare the
// fields one by one.
void TestDraft::draft_across_idle_logout()
{
    QFETCH(bool, restore);
    DevAccountOptions options;
    // Two numbers are needed so that the Down key below can move the choice off the first; a
    // restored second number cannot be mistaken for the default.
    options.senders = QStringList{"01011112222", "01033334444"};
    REQUIRE_ACCOUNT(account, server_.create_account(options));
    ModalRecorder modals;
    modals.answer = answer_restore(restore ? QStringLiteral("예") : QStringLiteral("아니오"));

    auto first = signed_in(account);
    QVERIFY(first);
    MessagePanelLeft* panel = first->main_content->left_panel;
    QTest::mouseClick(first->top_menu->buttons.value(QStringLiteral("lms")), Qt::LeftButton);
    const QString title = QStringLiteral("봄 행사");
    // The line break tests a text of several lines, and the userid ties the text to this account.
    const QString text = QStringLiteral("작성 중이던 안내문\n둘째 줄 ") + account.userid;
    type_text(panel->title_edit, title);
    type_text(panel->content_edit, text);
    QTest::keyClick(panel->sender_combo, Qt::Key_Down);
    QCOMPARE(panel->sender_combo->currentData().toString(), QStringLiteral("01033334444"));
    QTest::mouseClick(panel->chk_reserve, Qt::LeftButton);
    panel->hour_combo->setFocus();
    QTest::keyClick(panel->hour_combo, Qt::Key_Down);
    // Read back after the key instead of being fixed, so the test does not depend on the hour at
    // which the list starts.
    const QString hour = panel->hour_combo->currentText();
    QTest::mouseClick(panel->chk_split, Qt::LeftButton);
    // Whatever the field holds is selected first, so the typed 5 replaces it and is not added to
    // it.
    panel->split_per_min->selectAll();
    QTest::keyClicks(panel->split_per_min, QStringLiteral("5"));
    const QString path = draft_path(account.usercode);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 5000);

    // Idle until the countdown logs out: what was typed in the last second is written too, by the logout
    // and not by the real second's timer.
    DraftKeeper::limit_interval_for_tests(0);
    type_text(panel->content_edit, QStringLiteral("!"));
    // Calls the countdown directly, so the hour passes without waiting. The loop stops when the
    // logout hides the window, and 3600 calls bound it if that does not happen.
    for (int second = 0; second < 3600 && first->isVisible(); ++second)
        first->bottom_bar->update_countdown();
    QVERIFY(first->login_window);
    // This test logs in with a window of its own.
    delete first->login_window.data();
    // A keeper still watching after the logout could change the file again before the next login.
    QVERIFY(!first->main_content->draft_keeper->watching());
    QCOMPARE(load_draft(account.usercode)->text, text + QStringLiteral("!"));
    // The account had no draft at its first login, so a question counted further down can only
    // come from the second.
    QVERIFY(!modals.texts().join(QString()).contains(kQuestion));

    auto second = signed_in(account);
    QVERIFY(second);
    int asked = 0;
    for (const ShownModal& m : modals.shown)
        asked += m.text.contains(kQuestion);
    QVERIFY2(asked == 1, qPrintable(modals.texts().join(QStringLiteral(" / "))));
    MessagePanelLeft* again = second->main_content->left_panel;
    // Declining removes the file, so a later login has nothing to ask about, and the panel stays
    // empty and of the same type as the content area.
    if (!restore) {
        QVERIFY(!QFile::exists(path));
        QCOMPARE(again->content_edit->toPlainText(), QString());
        QCOMPARE(again->panel_type, second->main_content->panel_type);
        return;
    }
    // The type is held by the panel, the content area and the menu button; after a restore all
    // three have to agree.
    QCOMPARE(again->panel_type, QStringLiteral("lms"));
    QCOMPARE(second->main_content->panel_type, QStringLiteral("lms"));
    QVERIFY(second->top_menu->buttons.value(QStringLiteral("lms"))->is_active());
    QVERIFY(again->title_edit->isVisible());
    QCOMPARE(again->title_edit->text(), title);
    QCOMPARE(again->content_edit->toPlainText(), text + QStringLiteral("!"));
    QCOMPARE(again->sender_combo->currentData().toString(), QStringLiteral("01033334444"));
    QVERIFY(again->chk_reserve->isChecked());
    QVERIFY(again->hour_combo->isEnabled());
    QCOMPARE(again->hour_combo->currentText(), hour);
    QVERIFY(again->chk_split->isChecked());
    QCOMPARE(again->split_per_min->text(), QStringLiteral("5"));
    // This box was not ticked while writing, so the restore must leave it clear.
    QVERIFY(!again->chk_reject->isChecked());
    second->close();
}

// Typing writes no file per key: a change waits for the interval that the last write began, however fast
// the keys come.
void TestDraft::draft_waits_for_the_second()
{
    REQUIRE_ACCOUNT(account, server_.create_account());
    ModalRecorder modals;
    auto window = signed_in(account);
    QVERIFY(window);
    MessagePanelLeft* panel = window->main_content->left_panel;
    const QString path = draft_path(account.usercode);
    QTest::keyClicks(panel->content_edit, QStringLiteral("abc"));
    // Looked at straight after the keys, before the interval is over: the first change is held
    // back too. The same holds for "def" below, where the file still says "abc" at first.
    QVERIFY(!QFile::exists(path));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 5000);
    QCOMPARE(load_draft(account.usercode)->text, QStringLiteral("abc"));
    QTest::keyClicks(panel->content_edit, QStringLiteral("def"));
    QCOMPARE(load_draft(account.usercode)->text, QStringLiteral("abc"));
    QTRY_COMPARE_WITH_TIMEOUT(load_draft(account.usercode)->text, QStringLiteral("abcdef"), 5000);
    // Emptied, there is nothing to offer back.
    panel->content_edit->selectAll();
    QTest::keyClick(panel->content_edit, Qt::Key_Delete);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path), 5000);
    window->close();
}

// The rows "another version" and "unknown type" hold the same fields and are valid JSON, so what
// they test is the value 2 for the version and "fax" for the type.
void TestDraft::unreadable_draft_is_deleted_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("not JSON") << QByteArray("{\"version\": 1, \"text\": \"cut off");
    QTest::addRow("another version") << QByteArray(
        "{\"version\": 2, \"panel_type\": \"lms\", \"title\": \"\", \"text\": \"old\", \"sender\": \"\","
        " \"reserve_date\": \"\", \"reserve_hour\": \"\", \"reserve_min\": \"\", \"split_min\": \"\","
        " \"split_person\": \"\"}");
    QTest::addRow("no text") << QByteArray("{\"version\": 1, \"panel_type\": \"lms\"}");
    QTest::addRow("unknown type") << QByteArray(
        "{\"version\": 1, \"panel_type\": \"fax\", \"title\": \"\", \"text\": \"old\", \"sender\": \"\","
        " \"reserve_date\": \"\", \"reserve_hour\": \"\", \"reserve_min\": \"\", \"split_min\": \"\","
        " \"split_person\": \"\"}");
}

void TestDraft::unreadable_draft_is_deleted()
{
    QFETCH(QByteArray, content);
    REQUIRE_ACCOUNT(account, server_.create_account());
    const QString path = draft_path(account.usercode);
    // Put in place before the login, since it is the login that looks for the draft.
    write_test_file(path, content);
    // Set up before the login so that the warning is caught; exactly one is expected, and no
    // question.
    LogCapture log;
    ModalRecorder modals;
    auto window = signed_in(account);
    QVERIFY(window);
    QVERIFY(!QFile::exists(path));
    for (const ShownModal& m : modals.shown)
        QVERIFY(!m.text.contains(kQuestion));
    QCOMPARE(
        log.matching(QStringLiteral("WARNING"), QStringLiteral("작성 중이던 메시지 파일을 읽을 수 없어 삭제합니다 : "))
            .size(),
        1);
    QCOMPARE(window->main_content->left_panel->content_edit->toPlainText(), QString());
    window->close();
}

TEVANO_TEST_MAIN(TestDraft)
#include "test_draft.moc"
