/*
 * Drives the message storage dialog against a running local service and checks both what its
 * widgets show and which requests reached the service. A test creates an account with a chosen
 * number of stored messages, opens a left panel for it and builds the dialog on that panel. The
 * constructor loads the first page before it returns, so cards can be read right away. Page
 * changes and button clicks also finish their request within the call. Request checks take a
 * journal mark first and look at what came after it, and boxes are read from a ModalRecorder that
 * is alive during the step.
 */
#include "config/kor.h"
#include "config/logger.h"
#include "devserver_client.h"
#include "lib/dialog/storage_dialog.h"
#include "lib/dialog/storage_item_widget.h"
#include "lib/euckr.h"
#include "lib/func.h"
#include "log_capture.h"
#include "test_support.h"
#include "ui/messagepanel_left.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// The usercode put in here is the one the dialog ends up with and sends, so journal queries and
// faults for the account match on it.
QVariantMap record_of(const DevAccount& account)
{
    return {{QStringLiteral("usercode"), account.usercode},
            {QStringLiteral("userid"), account.userid},
            {QStringLiteral("dealerinfo"), QVariantMap()}};
}

// Reads the captions in order, so one comparison covers their number, text and sequence. An empty
// combo gives an empty list.
QStringList page_items(QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// The cell of each card, row and column, in order.
QVector<QPoint> cells(const StorageDialog& dialog)
{
    QVector<QPoint> out;
    for (StorageItemWidget* card : dialog.cards()) {
        // A card that is not in the grid has index -1, and getItemPosition then leaves these
        // values alone, so it shows up as (-1, -1) instead of posing as the first cell.
        int row = -1, column = -1, rs = 0, cs = 0;
        dialog.grid_layout->getItemPosition(dialog.grid_layout->indexOf(card), &row, &column, &rs, &cs);
        // QPoint takes x first, so the column leads: the fourth card, at the start of the second
        // row, reads {0, 1}.
        out << QPoint(column, row);
    }
    return out;
}

} // namespace

class TestStorageDialog : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared, initTestCase first. A slot ending in _data
    // fills the table for the slot of the same name, which then runs once per row.
    void initTestCase();
    void thirteen_messages_and_a_delete();
    void empty_store();
    void card_looks_and_counts();
    void more_entries_than_a_page();
    void input_puts_the_card_into_the_panel();
    void edit_saves_back();
    void edit_and_delete_failures_data();
    void edit_and_delete_failures();
    void list_failures_data();
    void list_failures();
    void list_time_limit();
    void screenshot();

private:
    // Creates a new account holding this many stored messages, so page counts in a test follow
    // from the number it passes.
    DevAccount account(int mymsgs);
    // The panel the dialog opens from; its own sender list is not what these tests look at.
    std::unique_ptr<MessagePanelLeft> panel_for(const DevAccount& a, const QString& type = QStringLiteral("lms"));
    QStringList stored_texts(const DevAccount& a);
    // Shared by the tests. What keeps them apart is the usercode, which is passed with journal
    // queries and faults.
    DevServerClient server_;
};

// If the service is not available, the check fails here and Qt Test runs none of the test slots,
// so they need not ask again. The logger is set up once, ahead of the tests that look for error
// lines through LogCapture.
void TestStorageDialog::initTestCase()
{
    QVERIFY2(server_.available(), qPrintable(server_.missing()));
    setup_logger();
}

DevAccount TestStorageDialog::account(int mymsgs)
{
    DevAccountOptions options;
    options.mymsgs = mymsgs;
    return server_.create_account(options, QStringLiteral("store"));
}

std::unique_ptr<MessagePanelLeft> TestStorageDialog::panel_for(const DevAccount& a, const QString& type)
{
    // Lives only until this function returns, so a box raised while the panel is set up does not
    // count in the recorder a test creates afterwards.
    ModalRecorder quiet;
    auto panel = std::make_unique<MessagePanelLeft>(record_of(a));
    panel->update_panel(type);
    panel->show_multi_tab_ui(type);
    return panel;
}

// What the service holds, newest first, read through a dialog of its own.
QStringList TestStorageDialog::stored_texts(const DevAccount& a)
{
    // A new dialog loads from the service, so text changed on another dialog's card but not saved
    // does not appear here. One page is read, at most six messages, which covers the accounts of
    // one or two messages this is used with.
    auto panel = panel_for(a);
    StorageDialog dialog(panel.get());
    QStringList out;
    for (const SavedMessage& m : dialog.all_items)
        out << m.content;
    return out;
}

// Thirteen messages at six to a page make 6 + 6 + 1, so page 3 holds a single card. Deleting that
// card empties the page and makes the dialog step back to page 2.
void TestStorageDialog::thirteen_messages_and_a_delete()
{
    REQUIRE_ACCOUNT(a, account(13));
    auto panel = panel_for(a);
    ModalRecorder modals;
    // Taken before the dialog is built, because the constructor already sends the first list
    // request.
    const qint64 mark = server_.journal_mark();
    StorageDialog dialog(panel.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Tevano 문자 보관함"));
    QCOMPARE(dialog.usercode, a.usercode);
    QCOMPARE(page_items(dialog.page_selector),
             (QStringList{QStringLiteral("1 페이지"), QStringLiteral("2 페이지"), QStringLiteral("3 페이지")}));
    QCOMPARE(dialog.page_selector->currentIndex(), 0);
    QCOMPARE(dialog.totalnum->text(), QStringLiteral("총 13 건"));
    QCOMPARE(dialog.totalpage->text(), QStringLiteral("전체 3"));
    QCOMPARE(dialog.total_pages, 3);
    QCOMPARE(dialog.cards().size(), 6);
    QCOMPARE(cells(dialog), (QVector<QPoint>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));

    auto lists = server_.requests(QStringLiteral("/flatformconn/mymsg.php"), mark, a.usercode);
    // One request in all: filling the page list and selecting its first entry while the dialog
    // opens must not trigger a second load.
    QCOMPARE(lists.size(), 1);
    const QJsonObject form = lists.first().value(QStringLiteral("form")).toObject();
    QCOMPARE(form.value(QStringLiteral("mode")).toString(), QStringLiteral("list"));
    QCOMPARE(form.value(QStringLiteral("page")).toString(), QStringLiteral("1"));
    QCOMPARE(form.value(QStringLiteral("scale")).toString(), QStringLiteral("6"));
    // The dialog's own session: no login cookie.
    QVERIFY(lists.first().value(QStringLiteral("cookies")).toArray().isEmpty());

    // The combo counts from 0 and current_page from 1, so index 2 is page 3.
    dialog.page_selector->setCurrentIndex(2);
    QCOMPARE(dialog.current_page, 3);
    QCOMPARE(dialog.cards().size(), 1);
    // Refilling the page list started no load of its own.
    QCOMPARE(server_.requests(QStringLiteral("/flatformconn/mymsg.php"), mark, a.usercode).size(), 2);

    const qint64 before_delete = server_.journal_mark();
    QTest::mouseClick(dialog.cards().first()->btn_delete, Qt::LeftButton);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("삭제 완료 되었습니다."));
    // The success box is the only one. Finding page 3 empty afterwards is handled without a
    // message.
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(dialog.current_page, 2);
    QCOMPARE(dialog.cards().size(), 6);
    // Twelve messages are left, and 12 / 6 gives exactly two pages, so the third entry has to go
    // and the selection has to follow to index 1.
    QCOMPARE(page_items(dialog.page_selector), (QStringList{QStringLiteral("1 페이지"), QStringLiteral("2 페이지")}));
    QCOMPARE(dialog.page_selector->currentIndex(), 1);
    QCOMPARE(dialog.totalnum->text(), QStringLiteral("총 12 건"));
    QCOMPARE(dialog.totalpage->text(), QStringLiteral("전체 2"));
    // delete, page 3 found empty, page 2.
    const auto after = server_.requests(QStringLiteral("/flatformconn/mymsg.php"), before_delete, a.usercode);
    QCOMPARE(after.size(), 3);
    QCOMPARE(form_field(after.at(0), QStringLiteral("mode")), QStringLiteral("delete"));
    QCOMPARE(form_field(after.at(1), QStringLiteral("page")), QStringLiteral("3"));
    QCOMPARE(form_field(after.at(2), QStringLiteral("page")), QStringLiteral("2"));
}

// With nothing stored the dialog shows zero pages, not one empty page, and an empty list is not
// reported as a failure.
void TestStorageDialog::empty_store()
{
    REQUIRE_ACCOUNT(a, account(0));
    auto panel = panel_for(a);
    ModalRecorder modals;
    StorageDialog dialog(panel.get());
    QCOMPARE(dialog.cards().size(), 0);
    QCOMPARE(dialog.page_selector->count(), 0);
    QCOMPARE(dialog.totalnum->text(), QStringLiteral("총 0 건"));
    QCOMPARE(dialog.totalpage->text(), QStringLiteral("전체 0"));
    QCOMPARE(modals.shown.size(), 0);
}

void TestStorageDialog::card_looks_and_counts()
{
    REQUIRE_ACCOUNT(a, account(1));
    auto panel = panel_for(a);
    ModalRecorder modals;
    StorageDialog dialog(panel.get());
    QCOMPARE(dialog.cards().size(), 1);
    StorageItemWidget* card = dialog.cards().first();
    QCOMPARE(card->size(), QSize(255, 290));
    QCOMPARE(card->btn_input->text(), QStringLiteral("입력"));
    QCOMPARE(card->btn_edit->text(), QStringLiteral("수정"));
    QCOMPARE(card->btn_delete->text(), QStringLiteral("삭제"));
    QCOMPARE(card->btn_delete->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(card->title_edit->maxLength(), 40);
    // The expected count comes from the card's own text. The dereference relies on that text being
    // encodable, as the count has no value otherwise.
    const QString text = card->content_edit->toPlainText();
    QCOMPARE(card->byte_label->text(),
             QStringLiteral("<span style='color:red'>%1</span> bytes").arg(*euckr_byte_count(text)));

    // The text holds to 2000 bytes with the rule's message, whatever type the panel has.
    card->content_edit->setPlainText(QStringLiteral("가").repeated(1001));
    // Each syllable takes 2 bytes, so 1001 of them make 2002. One is dropped and 1000 remain,
    // exactly 2000 bytes. The panel here is of type lms.
    QCOMPARE(card->content_edit->toPlainText(), QStringLiteral("가").repeated(1000));
    QCOMPARE(modals.last_plain_text(), QStringLiteral("2000 바이트를 초과할 수 없습니다."));
    QCOMPARE(card->byte_label->text(), QStringLiteral("<span style='color:red'>2000</span> bytes"));

    // A character that cannot be sent keeps the count and is said once.
    const int shown = modals.shown.size();
    card->content_edit->setPlainText(QStringLiteral("안녕 ♦"));
    // The 2000 is left over from the previous text: with no count to be had for the new one, the
    // label is not touched.
    QCOMPARE(card->byte_label->text(), QStringLiteral("<span style='color:red'>2000</span> bytes"));
    QCOMPARE(modals.shown.size(), shown + 1);
    QCOMPARE(modals.last_plain_text(), unsendable_text_warning(QStringLiteral("♦")));
    card->content_edit->appendPlainText(QStringLiteral("더"));
    // The appended syllable is sendable, but the text still contains the ♦ already warned about,
    // so no second box follows.
    QCOMPARE(modals.shown.size(), shown + 1);
}

// Fills all_items by hand and calls show_page directly, so the number of cards depends on the list
// alone and not on the six the service returns per page.
void TestStorageDialog::more_entries_than_a_page()
{
    REQUIRE_ACCOUNT(a, account(0));
    auto panel = panel_for(a);
    StorageDialog dialog(panel.get());
    // The service does the paging; whatever it lists is shown, three to a row. A long title shows cut to 40.
    const QString long_title = QStringLiteral("제목").repeated(30);
    for (int i = 0; i < 8; ++i)
        dialog.all_items.push_back({QString::number(100 + i), long_title, QStringLiteral("본문 %1").arg(i)});
    dialog.show_page(1);
    QCOMPARE(dialog.cards().size(), 8);
    // The eighth card has index 7: 7 / 3 gives row 2 and 7 % 3 gives column 1.
    QCOMPARE(cells(dialog).last(), QPoint(1, 2));
    StorageItemWidget* card = dialog.cards().first();
    // The two-character word repeated 30 times has 60 characters, of which the title field keeps
    // the first 40.
    QCOMPARE(card->title_edit->text(), long_title.left(40));
    QCOMPARE(card->mymsgcode, QStringLiteral("100"));
    // The title's start is shown once the event loop has run.
    QTRY_COMPARE(card->title_edit->cursorPosition(), 0);
}

void TestStorageDialog::input_puts_the_card_into_the_panel()
{
    REQUIRE_ACCOUNT(a, account(1));
    // Read before anything is changed, as the baseline for the last check of the test.
    const QString stored = stored_texts(a).value(0);
    auto panel = panel_for(a, QStringLiteral("sms"));
    ModalRecorder modals;
    StorageDialog dialog(panel.get());
    dialog.show();
    StorageItemWidget* card = dialog.cards().first();
    // Changed on the card, not saved: the panel gets the change, the service keeps its text.
    const QString changed = QStringLiteral("가").repeated(60);
    card->title_edit->setText(QStringLiteral("카드 제목"));
    card->content_edit->setPlainText(changed);
    QTest::mouseClick(card->btn_input, Qt::LeftButton);
    QCOMPARE(panel->title_edit->text(), QStringLiteral("카드 제목"));
    // 120 bytes in an SMS panel: its own rule cuts to 90.
    QCOMPARE(panel->content_edit->toPlainText(), QStringLiteral("가").repeated(45));
    QCOMPARE(modals.last_plain_text(), QStringLiteral("90 바이트를 초과할 수 없습니다."));
    // The dialog stays open.
    QVERIFY(dialog.isVisible());
    // Read through a second dialog, because the card in the first one still shows the changed
    // text.
    QCOMPARE(stored_texts(a).value(0), stored);
}

void TestStorageDialog::edit_saves_back()
{
    REQUIRE_ACCOUNT(a, account(2));
    auto panel = panel_for(a);
    ModalRecorder modals;
    StorageDialog dialog(panel.get());
    // The second card, not the first, so the request has to carry the code of the card that was
    // clicked.
    StorageItemWidget* card = dialog.cards().at(1);
    // An ampersand, a percent sign and a line break have special meaning in form data. They arrive
    // intact only if the dialog escapes them.
    const QString text = QStringLiteral("수정한 내용 & 100%\n둘째 줄");
    card->title_edit->setText(QStringLiteral("새 제목"));
    card->content_edit->setPlainText(text);
    const qint64 mark = server_.journal_mark();
    QTest::mouseClick(card->btn_edit, Qt::LeftButton);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("수정이 완료 되었습니다."));
    const auto edits = server_.requests(QStringLiteral("/flatformconn/mymsg.php"), mark, a.usercode);
    // Not reloaded.
    QCOMPARE(edits.size(), 1);
    const QJsonObject form = edits.first().value(QStringLiteral("form")).toObject();
    QCOMPARE(form.value(QStringLiteral("mode")).toString(), QStringLiteral("edit"));
    QCOMPARE(form.value(QStringLiteral("mymsgcode")).toString(), card->mymsgcode);
    QCOMPARE(form.value(QStringLiteral("title")).toString(), QStringLiteral("새 제목"));
    QCOMPARE(form.value(QStringLiteral("msg")).toString(), text);
    // Still at index 1, so saving an edit does not move the message to the front of the list.
    QCOMPARE(stored_texts(a).value(1), text);
}

// The edit column picks the button, how is the way to make it fail, said is the expected box and
// logged tells whether an error line is expected. A refusal by the service gets the longer
// sentence, while a broken answer gets the short one. Of the broken answers, the one that is not
// JSON is logged and HTTP 500 is not.
void TestStorageDialog::edit_and_delete_failures_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("logged");
    QTest::addRow("edit refused: message gone") << true << "gone" << QStringLiteral("수정 실패 되었습니다.") << false;
    QTest::addRow("edit refused: blank text") << true << "blank" << QStringLiteral("수정 실패 되었습니다.") << false;
    QTest::addRow("edit HTTP 500") << true << "http500" << QStringLiteral("수정실패") << false;
    QTest::addRow("edit not JSON") << true << "notjson" << QStringLiteral("수정실패") << true;
    QTest::addRow("delete refused: message gone")
        << false << "gone" << QStringLiteral("삭제 실패 되었습니다.") << false;
    QTest::addRow("delete HTTP 500") << false << "http500" << QStringLiteral("삭제실패") << false;
    QTest::addRow("delete not JSON") << false << "notjson" << QStringLiteral("삭제실패") << true;
}

void TestStorageDialog::edit_and_delete_failures()
{
    QFETCH(bool, edit);
    QFETCH(QString, how);
    QFETCH(QString, said);
    QFETCH(bool, logged);
    REQUIRE_ACCOUNT(a, account(2));
    auto panel = panel_for(a);
    ModalRecorder modals;
    StorageDialog dialog(panel.get());
    StorageItemWidget* card = dialog.cards().first();
    if (how == QLatin1String("gone")) {
        // A second dialog deletes the message first. Both list newest first, so the first card of
        // each is the same message, and the card in the first dialog now points to one that no
        // longer exists.
        StorageDialog other(panel.get());
        QTest::mouseClick(other.cards().first()->btn_delete, Qt::LeftButton);
        QCOMPARE(modals.last_plain_text(), QStringLiteral("삭제 완료 되었습니다."));
    } else if (how == QLatin1String("blank")) {
        card->content_edit->setPlainText(QStringLiteral("  "));
    } else {
        // Set after the dialog is built, so its opening load succeeds and the fault meets the
        // button click.
        QVERIFY(server_.set_fault(QStringLiteral("/flatformconn/mymsg.php"), how, a.usercode));
    }
    LogCapture log;
    // Taken after the preparation, because the "gone" case has already recorded the success box of
    // the other dialog.
    const int shown = modals.shown.size();
    QTest::mouseClick(edit ? card->btn_edit : card->btn_delete, Qt::LeftButton);
    // Cleared before the checks: a failing QCOMPARE returns from the test at once and would leave
    // the fault in place.
    server_.clear_faults(QStringLiteral("/flatformconn/mymsg.php"), a.usercode);
    QCOMPARE(modals.shown.size(), shown + 1);
    QCOMPARE(modals.last_plain_text(), said);
    const QString line = edit ? QStringLiteral("[ERR] send_edit_request 요청 실패: ")
                              : QStringLiteral("[ERR] send_delete_request 요청 실패: ");
    QCOMPARE(log.matching(QStringLiteral("ERROR"), line).size(), logged ? 1 : 0);
    // Nothing was reloaded: the card is still there.
    QCOMPARE(dialog.cards().first(), card);
}

// The last row is no failure: the page must load normally although the fault is active, and the
// test branches on its name.
void TestStorageDialog::list_failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("logged");
    QTest::addRow("HTTP 500") << QStringLiteral("http500") << false;
    QTest::addRow("not JSON") << QStringLiteral("notjson") << true;
    QTest::addRow("code as text, page still read") << QStringLiteral("codetext") << false;
}

// A failed page load is said, and the dialog keeps what it showed.
void TestStorageDialog::list_failures()
{
    QFETCH(QString, fault);
    QFETCH(bool, logged);
    // Eight messages give pages of six and two, so the number of cards tells which page is on
    // show.
    REQUIRE_ACCOUNT(a, account(8));
    auto panel = panel_for(a);
    ModalRecorder modals;
    StorageDialog dialog(panel.get());
    QCOMPARE(dialog.cards().size(), 6);
    QVERIFY(server_.set_fault(QStringLiteral("/flatformconn/mymsg.php"), fault, a.usercode));
    LogCapture log;
    dialog.page_selector->setCurrentIndex(1);
    server_.clear_faults(QStringLiteral("/flatformconn/mymsg.php"), a.usercode);
    if (fault == QLatin1String("codetext")) {
        QCOMPARE(dialog.cards().size(), 2);
        QCOMPARE(modals.shown.size(), 0);
        return;
    }
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("문자 보관함 목록 불러오기 실패"));
    QCOMPARE(dialog.cards().size(), 6);
    QCOMPARE(dialog.totalnum->text(), QStringLiteral("총 8 건"));
    QCOMPARE(log.matching(QStringLiteral("ERROR"), QStringLiteral("문자 보관함 목록 불러오기 실패: ")).size(),
             logged ? 1 : 0);
    // The page list goes on working.
    dialog.page_selector->setCurrentIndex(0);
    // Index 0 comes first because setCurrentIndex signals nothing when the index stays the same,
    // and the failed load may have left the combo on index 1.
    dialog.page_selector->setCurrentIndex(1);
    QCOMPARE(dialog.cards().size(), 2);
}

void TestStorageDialog::list_time_limit()
{
    REQUIRE_ACCOUNT(a, account(8));
    auto panel = panel_for(a);
    ModalRecorder modals;
    StorageDialog dialog(panel.get());
    QCOMPARE(dialog.request_timeout_ms, 30000);
    QVERIFY(server_.set_fault(QStringLiteral("/flatformconn/mymsg.php"), QStringLiteral("delay"), a.usercode, 8000));
    // Shortened after the default was checked and the first page was loaded. The answer is held
    // back for 8000 ms against a limit of 500, so the page change has to run into the limit.
    dialog.request_timeout_ms = 500;
    LogCapture log;
    dialog.page_selector->setCurrentIndex(1);
    server_.clear_faults(QStringLiteral("/flatformconn/mymsg.php"), a.usercode);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("문자 보관함 목록 불러오기 실패"));
    QCOMPARE(log.matching(QStringLiteral("ERROR"), QStringLiteral("시간 초과")).size(), 1);
    // The six cards of page 1 stay. Page 2 would have shown two.
    QCOMPARE(dialog.cards().size(), 6);
}

void TestStorageDialog::screenshot()
{
    REQUIRE_ACCOUNT(a, account(5));
    auto panel = panel_for(a);
    StorageDialog dialog(panel.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Positions are meaningful only once the window has been laid out and exposed, hence the wait
    // above. The first card starts 10 pixels from the edge, and the second at 10 + 255 + 5 = 270,
    // one card width and a gap further on.
    QCOMPARE(dialog.cards().first()->mapTo(&dialog, QPoint(0, 0)).x(), 10);
    QCOMPARE(dialog.cards().at(1)->mapTo(&dialog, QPoint(0, 0)).x(), 10 + 255 + 5);
    // Without this variable the position checks still run and no picture is written.
    const QString dir = qEnvironmentVariable("TEVANO_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(dialog.grab().save(QDir(dir).filePath(QStringLiteral("storage_dialog.png"))));
}

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included after it.
TEVANO_TEST_MAIN(TestStorageDialog)
#include "test_storage_dialog.moc"
