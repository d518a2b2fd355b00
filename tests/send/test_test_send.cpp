// A test send from the preview: one message, as the first recipient would get it, to the user's own number,
// through the normal send path; the job stays ready and its draft stays until the real send.
#include "send_fixture.h"

#include "lib/btnmake.h"
#include "lib/dialog/preview_dialog.h"
#include "lib/draft_file.h"
#include "lib/draft_keeper.h"
#include "lib/mytable.h"
#include "lib/mytable_merge.h"
#include "lib/thread/message_sender_thread.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/excel_merge_send.h"
#include "ui/tabs/normal_send.h"
#include "ui/top_menu_bar.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

namespace {

// Answers the preview by a test send to number, and waits in it for the reply; *offered is what the field
// held at first.
std::function<int(QDialog&)> test_send_in_preview(SendDialogs& dialogs, MessagePanelRight* right, const QString& number,
                                                  QString* offered, bool* replied)
{
    // The handler in force now is copied, because the caller assigns the returned lambda to
    // dialogs.answer. Read through dialogs later, it would be the lambda itself, calling itself
    // without end for a dialog that is not the preview.
    const auto base = dialogs.answer;
    // The lambda outlives this call, so number is copied, while dialogs and the targets of offered
    // and replied must live until the preview has been answered.
    return [&dialogs, base, right, number, offered, replied](QDialog& dialog) -> int {
        auto* preview = qobject_cast<PreviewDialog*>(&dialog);
        if (!preview)
            return base(dialog);
        *offered = preview->test_number_edit->text();
        // Counted before the click, so that only a box shown by this test send satisfies the wait
        // below.
        const int boxes = dialogs.plain_texts().size();
        // The field comes filled with a number and typed keys are added to what is there, so it is
        // emptied first.
        preview->test_number_edit->clear();
        QTest::keyClicks(preview->test_number_edit, number);
        QTest::mouseClick(preview->test_send_button, Qt::LeftButton);
        *replied = QTest::qWaitFor(
            [&] {
                // right->thread is null until a first send. A finished thread alone is not enough:
                // the window must be enabled again and exactly one new box recorded, so a second
                // box makes the wait run out and replied stay false.
                return right->thread && right->thread->isFinished() && right->window()->isEnabled() &&
                       dialogs.plain_texts().size() == boxes + 1;
            },
            30000);
        return QDialog::Accepted;
    };
}

} // namespace

// Both tests make an account of their own through the one server client, so neither sees the
// other's balance or stored job.
class TestTestSend : public QObject {
    Q_OBJECT

    DevServerClient server;

private slots:
    // Qt Test runs this before the test functions and skips them when it fails, so without the
    // server the reason is reported once.
    void initTestCase() { QVERIFY2(server.available(), qPrintable(server.missing())); }
    void test_send_from_preview();
    void merge_tab_test_send();

private:
    // Holds the CSV of the merge test and is removed with its contents when the test object goes.
    QTemporaryDir dir_;
};

void TestTestSend::test_send_from_preview()
{
    DevAccountOptions options;
    options.senders = QStringList{QStringLiteral("01053530001")};
    // One message at 50 out of 10000 leaves the 9950 checked below; a charge for both recipients
    // would leave 9900.
    options.balance = QStringLiteral("10000");
    options.pay_lms = QStringLiteral("50");
    REQUIRE_ACCOUNT(account, server.create_account(options, QStringLiteral("tsend")));
    SignedInClient client(account);
    QVERIFY(client.window());
    MainWindow* window = client.window();
    MessagePanelLeft* left = client.left();
    MessagePanelRight* right = client.right();
    // The draft file is expected from the edits that follow, so the keeper has to be watching
    // before the first of them.
    QTRY_VERIFY(window->main_content->draft_keeper->watching());

    SendDialogs dialogs;
    QTest::mouseClick(window->top_menu->buttons.value(QStringLiteral("lms")), Qt::LeftButton);
    QTest::keyClicks(left->title_edit, QStringLiteral("Test ") + account.userid);
    const QString typed = QStringLiteral("[이름]님 안내 ") + account.userid;
    left->content_edit->setPlainText(typed);
    // The reservation is set before the preview, so that the empty reserv checked later shows the
    // test send leaving it out.
    QTest::mouseClick(left->chk_reserve, Qt::LeftButton);
    dialogs.paste_text = QStringLiteral("김철수\t010-5353-1001\n이영희\t010-5353-1002");
    QTest::mouseClick(right->tab1->btn_paste, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(right->tab1->model->rowCount(), 2, 20000);
    const QString draft = draft_path(account.usercode);
    // The draft must be on disk before the sends, or its absence at the end would prove nothing.
    QTRY_VERIFY(QFile::exists(draft));

    const auto base = dialogs.answer;
    // The handler only records into these and the checks come after it, because QVERIFY and
    // QCOMPARE leave by a plain return, which a lambda returning int cannot have.
    QString offered;
    int boxes = 0;
    bool sent_to_landline = false;
    bool replied = false;
    dialogs.answer = [&](QDialog& dialog) -> int {
        auto* preview = qobject_cast<PreviewDialog*>(&dialog);
        if (!preview)
            return base(dialog);
        offered = preview->test_number_edit->text();
        const QString dir = qEnvironmentVariable("TEVANO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            preview->show();
            preview->grab().save(QDir(dir).filePath(QStringLiteral("preview_test_send.png")));
        }
        // Not a mobile number: refused like any recipient, nothing sent.
        preview->test_number_edit->clear();
        QTest::keyClicks(preview->test_number_edit, QStringLiteral("02-535-3000"));
        QTest::mouseClick(preview->test_send_button, Qt::LeftButton);
        // This client has sent nothing yet, so a thread that is not null here could only come from
        // the refused number.
        sent_to_landline = right->thread != nullptr;
        // Taken after the refusal, so boxes - 1 is the index of the refusal's text and the wait
        // counts from there.
        boxes = dialogs.plain_texts().size();
        preview->test_number_edit->clear();
        QTest::keyClicks(preview->test_number_edit, QStringLiteral("010-7777-1234"));
        QTest::mouseClick(preview->test_send_button, Qt::LeftButton);
        // The preview stays open while the one message goes and its reply is shown.
        replied = QTest::qWaitFor(
            [&] {
                return right->thread && right->thread->isFinished() && window->isEnabled() &&
                       dialogs.plain_texts().size() == boxes + 1;
            },
            30000);
        return QDialog::Accepted;
    };
    // The handler runs inside this click, so its results are ready on the next line.
    QTest::mouseClick(right->btn_preview, Qt::LeftButton);
    QVERIFY(!sent_to_landline);
    QVERIFY(replied);
    // The field offers the account's own sender number, 01053530001, written with hyphens.
    QCOMPARE(offered, QStringLiteral("010-5353-0001"));
    // value() gives an empty string for an index out of range, so a refusal without a box fails
    // the comparison instead of crashing.
    QCOMPARE(dialogs.plain_texts().value(boxes - 1), QStringLiteral("정상적인 휴대전화 번호가 아닙니다."));
    QCOMPARE(dialogs.plain_texts().last(),
             QStringLiteral("총 1 중 1 건이 발송 되었습니다.<br />(중복번호 : 0건, 비정상번호 : 0건, 수신거부 : "
                            "0건, 기타 : 0건)<br />성공여부는 발송 결과를 이용해 주세요."));

    // One message, charged as one, to the test number with the first recipient's name, sent at once.
    const QJsonObject job = server.stored_job(account);
    QCOMPARE(job.value(QStringLiteral("msgtype")).toInt(), 2);
    QCOMPARE(job.value(QStringLiteral("sender")).toString(), QStringLiteral("01053530001"));
    QCOMPARE(job.value(QStringLiteral("title")).toString(), QStringLiteral("Test ") + account.userid);
    // On this tab the content is stored with its placeholder unfilled, and the name travels with
    // the message.
    QCOMPARE(job.value(QStringLiteral("content")).toString(), typed);
    QCOMPARE(job.value(QStringLiteral("reserv")).toString(), QString());
    const QJsonArray messages = job.value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().toObject().value(QStringLiteral("phone")).toString(), QStringLiteral("01077771234"));
    QCOMPARE(messages.first().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("김철수"));
    QCOMPARE(right->money.toString(), QStringLiteral("9950"));

    // The job is as it was: both recipients, the reservation, and the draft.
    QCOMPARE(right->tab1->model->rowCount(), 2);
    QVERIFY(left->chk_reserve->isChecked());
    QVERIFY(QFile::exists(draft));

    // The real send goes to both, and takes the draft with it.
    QTest::mouseClick(left->chk_reserve, Qt::LeftButton);
    QTest::mouseClick(right->btn_send, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(right->thread && right->thread->isFinished() && window->isEnabled(), 30000);
    // Polled, because the job stored last may still be the test send's with its one message until
    // the real one takes its place.
    QTRY_COMPARE(server.stored_job(account).value(QStringLiteral("messages")).toArray().size(), 2);
    QCOMPARE(right->tab1->model->rowCount(), 0);
    QVERIFY(!QFile::exists(draft));
}

// On the merge tab the test message is the merged text of the first row that gives one.
void TestTestSend::merge_tab_test_send()
{
    DevAccountOptions options;
    options.senders = QStringList{QStringLiteral("01053530001")};
    REQUIRE_ACCOUNT(account, server.create_account(options, QStringLiteral("tsendm")));
    SignedInClient client(account);
    QVERIFY(client.window());
    MessagePanelRight* right = client.right();
    MessagePanelLeft* left = client.left();
    QTest::mouseClick(client.window()->top_menu->buttons.value(QStringLiteral("lms")), Qt::LeftButton);
    right->tab_widget->setCurrentIndex(1);
    const QString path = dir_.filePath(QStringLiteral("merge.csv"));
    write_test_file(path, "이름,휴대폰\n가,010-5252-3001\n나,010-5252-3002\n다,010-5252-3003\n");
    {
        // The spy is set before the click so the signal cannot be missed. The block ends the
        // recorder and the file answer before SendDialogs is made.
        QSignalSpy loaded(right->tab2, &ExcelMergeTab::load_finished);
        ModalRecorder quiet;
        FileDialogAnswer chosen(path);
        QTest::mouseClick(right->tab2->btn_excel, Qt::LeftButton);
        QVERIFY(loaded.wait(20000));
        right->tab2->receiver_combo->setCurrentText(QStringLiteral("휴대폰"));
    }
    // This puts the first column's placeholder into the message, and the text added below follows
    // it: the row with 나 merges to 나님 안내.
    right->tab2->handle_checkbox_click(0);
    // The first row emptied: the test message is the second row's.
    for (int col = 0; col < right->tab2->model->columnCount(); ++col)
        right->tab2->model->setData(right->tab2->model->index(0, col), QString());
    left->content_edit->moveCursor(QTextCursor::End);
    left->content_edit->insertPlainText(QStringLiteral("님 안내"));
    // Read back rather than spelled out, since the placeholder was put in by the tab.
    const QString typed = left->content_edit->toPlainText();

    SendDialogs dialogs;
    QString offered;
    bool replied = false;
    dialogs.answer = test_send_in_preview(dialogs, right, QStringLiteral("01077771234"), &offered, &replied);
    QTest::mouseClick(right->btn_preview, Qt::LeftButton);
    QVERIFY(replied);
    const QJsonArray messages = server.stored_job(account).value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), 1);
    // The number is the one typed in the preview, not the second row's 010-5252-3002, though the
    // text is that row's.
    QCOMPARE(messages.first().toObject().value(QStringLiteral("phone")).toString(), QStringLiteral("01077771234"));
    QCOMPARE(messages.first().toObject().value(QStringLiteral("content")).toString(), QStringLiteral("나님 안내"));
    // The sheet and its placeholders stay for the real send.
    QCOMPARE(right->tab2->model->rowCount(), 3);
    QCOMPARE(left->content_edit->toPlainText(), typed);
}

TEVANO_TEST_MAIN(TestTestSend)
#include "test_test_send.moc"
