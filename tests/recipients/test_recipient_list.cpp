/*
 * Checks the recipient table from the bare model up to the whole main window. The window tests
 * build a Screen, then a ModalRecorder that answers dialogs in the user's place, act on the tab,
 * and read back the model's rows, the panel's counters and the text of the last box. The order
 * matters: building the window raises a box of its own, which a separate recorder takes, so the
 * test's recorder starts with a clean count. Expected counters follow from balance divided by the
 * price of the current message type, rounded up, less the rows waiting.
 */
#include "config/kor.h"
#include "lib/btnmake.h"
#include "lib/dialog/add_person_dialog.h"
#include "lib/dialog/excluded_list_dialog.h"
#include "lib/dialog/paste_dialog.h"
#include "lib/http_session.h"
#include "lib/loading_widget.h"
#include "lib/func.h"
#include "lib/mytable.h"
#include "lib/recipients.h"
#include "test_support.h"
#include "ui/bottom_bar.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/normal_send.h"
#include "ui/top_main_bar.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <memory>

using Pairs = QVector<RecipientPair>;

namespace {

// Balance and SMS price are variants so that a test can pass text that is no number, or nothing.
// The three prices differ, so a counter shows which message type it was computed for: a balance of
// 1000 gives 50, 20 or 10 messages.
QVariantMap account(const QVariant& money, const QVariant& pay_sms = QStringLiteral("20"))
{
    return {{QStringLiteral("usercode"), QStringLiteral("U1")},
            {QStringLiteral("userid"), QStringLiteral("tester")},
            {QStringLiteral("company"), QStringLiteral("테스트")},
            {QStringLiteral("money"), money},
            {QStringLiteral("pay_sms"), pay_sms},
            {QStringLiteral("pay_lms"), QStringLiteral("50")},
            {QStringLiteral("pay_mms"), QStringLiteral("100")},
            {QStringLiteral("defaultmenu"), QStringLiteral("sms")},
            {QStringLiteral("dealerinfo"), QVariantMap{}}};
}

// The window is built in the initializer list and owns the panel and the tab, so both raw pointers
// end with it.
struct Screen {
    explicit Screen(const QVariantMap& record) : window(built(record))
    {
        window->show();
        panel = window->main_content->right_panel;
        tab = panel->tab1;
        // Runs the pending show and layout events, so that tests which click by position find the
        // widgets laid out.
        QApplication::processEvents();
    }
    // No service answers here: the composition panel's sender-number request fails, and says so in a box.
    static std::unique_ptr<MainWindow> built(const QVariantMap& record)
    {
        // Lives only while the window is being built, so the failure box is answered here and does
        // not turn up in a test's own count of dialogs.
        ModalRecorder failed_sender_list;
        return std::make_unique<MainWindow>(record, std::make_shared<HttpSession>());
    }

    std::unique_ptr<MainWindow> window;
    MessagePanelRight* panel = nullptr;
    GeneralSendTab* tab = nullptr;

    QString counter(int n) const
    {
        // 1 is the number waiting, 2 what remains after sending, and any other value picks the
        // third label, the number sendable.
        QLabel* label = n == 1 ? panel->status_label1 : n == 2 ? panel->status_label2 : panel->status_label3;
        return label->text();
    }
    QStringList row(int r) const
    {
        const auto& cells = tab->model->row_at(r);
        return {cells[0], cells[1], cells[2]};
    }
};

// Builds the label's exact rich text. The number comes in as text, so that a test can expect
// "1,200" with its separator or "-" for an unknown count.
QString counter_text(const QString& label, const QString& number)
{
    return label + QStringLiteral("<span style='color:red'>") + number + QStringLiteral("</span>건");
}

// Makes pairs whose numbers are the index padded to eight digits after 010: numbered(2, 10) gives
// 이름10 with 01000000010 and 이름11 with 01000000011. Separate ranges never share a number, and a
// count of 0 gives an empty list.
Pairs numbered(int count, int first = 0)
{
    Pairs pairs;
    for (int i = first; i < first + count; ++i)
        pairs.push_back({QStringLiteral("이름%1").arg(i), QStringLiteral("010%1").arg(i, 8, 10, QLatin1Char('0'))});
    return pairs;
}

// Answers the paste dialog with text and every message box with its button.
void answer_paste(ModalRecorder& modals, const QString& text)
{
    // The text is captured by value because the function is called long after this helper has
    // returned.
    modals.answer = [text](QDialog& dialog) -> int {
        if (auto* paste = qobject_cast<PasteDialog*>(&dialog)) {
            // The text is put straight into the editor and the dialog reported as accepted, with
            // no button pressed.
            paste->text_edit->setPlainText(text);
            return QDialog::Accepted;
        }
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            box->buttons().first()->click();
            return box->result();
        }
        return QDialog::Rejected;
    };
}

QString cell(ExcludedListDialog* list, int row, int column)
{
    return list->table->model()->index(row, column).data().toString();
}

} // namespace

// Qt Test runs a slot ending in _data before the test of the same name, and the test then once for
// each row it added. The names must stay in step, or the test runs without its data.
class TestRecipientList : public QObject {
    Q_OBJECT
private slots:
    void model_contract();
    void model_writes_out_the_numbers_it_holds();
    void edit_in_place_starts_from_cell_text();
    void delete_button_removes_row_and_updates_counters();
    void balance_check_is_strict_and_all_or_nothing();
    void rows_keep_order_names_and_written_form();
    void report_texts_data();
    void report_texts();
    void counters_follow_type_balance_and_tab();
    void counters_unknown_refuse_rows_data();
    void counters_unknown_refuse_rows();
    void add_person_data();
    void add_person();
    void paste_runs_behind_overlay_and_reports();
    void paste_cancel_adds_nothing();
    void excluded_list_opens_from_report_and_saves_csv_data();
    void excluded_list_opens_from_report_and_saves_csv();
    void idle_timer_restarts_on_presses_in_tab();
};

void TestRecipientList::model_writes_out_the_numbers_it_holds()
{
    MyTableModel model;
    // The tester follows the model's signals and fails the test when an insert, removal or reset
    // breaks the item model rules.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Full-width digits: a phone that arrives as text, not as a plain number.
    const QString wide = QStringLiteral("０１０１２３４５６７８");
    // Each entry carries a name, a phone as text and a phone as a number. 1012345678 gets its zero
    // back and is written 010-1234-5678; 2012345678 gets the zero but no hyphens, as 020 is no
    // mobile prefix. The third entry has text, and a number of 0.
    model.append_recipients({{QStringLiteral("가"), QString(), 1012345678},
                             {QStringLiteral("nan"), QString(), 2012345678},
                             {QStringLiteral("다"), wide, 0}});
    // Phones given as text come out by the same rule: 019 gets hyphens, 020 stays as it is, and an
    // empty phone stays empty and does not become a zero.
    model.append_pairs({{QStringLiteral("라"), QStringLiteral("01900000001")},
                        {QStringLiteral("마"), QStringLiteral("02012345678")},
                        {QStringLiteral("바"), QString()}});
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.row_at(0), (MyTableModel::Row{QStringLiteral("가"), QStringLiteral("010-1234-5678"), QString()}));
    QCOMPARE(model.row_at(1), (MyTableModel::Row{QString(), QStringLiteral("02012345678"), QString()}));
    QCOMPARE(model.data(model.index(2, 1)).toString(), format_phone_number(wide));
    // The edit role gives the hyphenated form too, so an editor opens on the same text that the
    // cell shows.
    QCOMPARE(model.data(model.index(3, 1), Qt::EditRole).toString(), QStringLiteral("019-0000-0001"));
    QCOMPARE(model.data(model.index(4, 1)).toString(), QStringLiteral("02012345678"));
    QCOMPARE(model.data(model.index(5, 1)).toString(), QString());

    // An edit replaces the number held for the row.
    QVERIFY(model.setData(model.index(0, 1), QStringLiteral("010-9")));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("010-9"));
    // Removing the edited row must take its phone along: the next row moves to index 0 and has to
    // show its own number, not the one held for the removed row.
    QVERIFY(model.removeRows(0, 1));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("02012345678"));
}

void TestRecipientList::model_contract()
{
    MyTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy deleted(&model, &MyTableModel::rowDeleted);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    // A row given with a name alone is filled up with empty cells, so the other columns can be
    // read.
    QVERIFY(model.insertRows(0, QStringList{QStringLiteral("가")}));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("가"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString());
    model.append_rows({{QStringLiteral("나"), QStringLiteral("010-1"), QString()},
                       {QStringLiteral("다"), QStringLiteral("010-2"), {}}});
    QCOMPARE(inserted.count(), 2); // one announcement for the whole batch
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("전화"));
    // The model offers no row headings of its own.
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QCOMPARE(model.data(model.index(2, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QCOMPARE(model.data(model.index(2, 1), Qt::ToolTipRole).toString(), QStringLiteral("010-2"));
    QVERIFY(!model.data(model.index(2, 1), Qt::DecorationRole).isValid());
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    // The model marks even the delete column as editable. That a double click there opens no
    // editor is checked on the table, in the delete button test.
    QVERIFY(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The model takes any text as a phone; checking numbers is not its work.
    QVERIFY(model.setData(model.index(1, 1), QStringLiteral("아무 글")));
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("아무 글"));
    QCOMPARE(changed.count(), 1);
    // Only the edit role writes. Any other role has to be refused, and the cell left as it was.
    QVERIFY(!model.setData(model.index(1, 1), QStringLiteral("x"), Qt::DisplayRole));

    // Removing a row sends rowDeleted, which clear() must not do: the count is 1 here and still 1
    // after the list is emptied.
    QVERIFY(model.removeRow(0));
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("나"));
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(deleted.count(), 1);
}

void TestRecipientList::edit_in_place_starts_from_cell_text()
{
    Screen s(account(QStringLiteral("1000")));
    ModalRecorder modals;
    s.tab->add_row_table({{QStringLiteral("홍길동"), QStringLiteral("01012345678")}}, 1, 1);
    QTableView* table = s.tab->table;
    // Name and phone are tried in turn; the third column holds the delete button.
    for (int column : {0, 1}) {
        const QModelIndex index = s.tab->model->index(0, column);
        const QString before = index.data().toString();
        table->setCurrentIndex(index);
        table->edit(index);
        // An open editor is a child of the viewport, so finding a line edit there tells that
        // editing has started.
        auto* editor = table->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), before);
        // Clicking away commits what the editor holds: the cell keeps its text.
        table->setCurrentIndex(s.tab->model->index(0, 2));
        // A closed editor is only marked for later deletion, and control does not go back to the
        // event loop here. Without this call the old editor would still be found, both by the next
        // check and in the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!table->viewport()->findChild<QLineEdit*>());
        // For the phone this means that 010-1234-5678 goes through an edit without losing or
        // doubling its hyphens.
        QCOMPARE(index.data().toString(), before);
    }
    // What the user types is stored as typed, unchecked.
    const QModelIndex phone = s.tab->model->index(0, 1);
    table->setCurrentIndex(phone);
    table->edit(phone);
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    // Selected first, so that the typing replaces the old number and is not added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("abc"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits on Return through the event loop, so the cell is polled, not read at once.
    QTRY_COMPARE(phone.data().toString(), QStringLiteral("abc"));
}

void TestRecipientList::delete_button_removes_row_and_updates_counters()
{
    Screen s(account(QStringLiteral("1000")));
    ModalRecorder modals;
    // 1000 at 20 allows 50 messages, so the three rows pass and the counters have room to move.
    s.tab->add_row_table(numbered(3), 3, 3);
    QCOMPARE(s.counter(1), counter_text(QStringLiteral("발송대기 건수 : "), QStringLiteral("3")));
    QTableView* table = s.tab->table;
    // Made large enough to bring the button column into view; a click at a cell's position needs
    // the cell to be on screen.
    table->resize(600, 400);
    QApplication::processEvents();
    const QRect cell = table->visualRect(s.tab->model->index(1, 2));
    QVERIFY(cell.isValid());
    // A click in the cell's own padding (outside the painted button) still counts: the whole cell is the button.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(s.tab->model->rowCount(), 2);
    // 이름1 is gone and 이름2 has moved up into its place, so the row under the pointer was the one
    // removed.
    QCOMPARE(s.row(1).at(0), QStringLiteral("이름2"));
    QCOMPARE(s.counter(1), counter_text(QStringLiteral("발송대기 건수 : "), QStringLiteral("2")));
    // 50 sendable less the 2 rows left is 48, so the deletion gave one message back.
    QCOMPARE(s.counter(2), counter_text(QStringLiteral("전송 후 잔여건수 : "), QStringLiteral("48")));
    // A double click on "삭제" removes one row, not the one that moved up after the first release.
    s.tab->add_row_table(numbered(2, 10), 2, 2);
    // The list now holds 이름0, 이름2, 이름10 and 이름11, in that order.
    QCOMPARE(s.tab->model->rowCount(), 4);
    // The position is taken once and reused. The first release removes 이름2 at index 1, and 이름10
    // moves up under the same point, where the rest of the double click arrives.
    const QPoint second = table->visualRect(s.tab->model->index(1, 2)).center();
    // What a window system sends for it: press, release, double click, release.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(s.tab->model->rowCount(), 3);
    QCOMPARE(s.row(1).at(0), QStringLiteral("이름10"));
    // The double click must not open a text editor in the button column either, although the model
    // calls it editable.
    QVERIFY(!table->viewport()->findChild<QLineEdit*>());
    // A separate click afterwards counts again: ignoring the second half of a double click must
    // not block the next deletion.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(s.tab->model->rowCount(), 2);
    QCOMPARE(s.row(1).at(0), QStringLiteral("이름11"));

    // A click on a name cell selects, it does not delete.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(s.tab->model->index(0, 0)).center());
    QCOMPARE(s.tab->model->rowCount(), 2);

    // A name or phone still opens its editor on a double click.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(s.tab->model->index(0, 1)).center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(s.tab->model->index(0, 1)).center());
    // The editor may open only once the event loop has run, so it is waited for. It has to hold
    // the phone as the cell shows it.
    QTRY_VERIFY(table->viewport()->findChild<QLineEdit*>());
    QCOMPARE(table->viewport()->findChild<QLineEdit*>()->text(), s.row(0).at(1));

    // Emptying the list updates the counters as well, although clear() sends no rowDeleted.
    s.tab->btn_clear->click();
    QCOMPARE(s.tab->model->rowCount(), 0);
    QCOMPARE(s.counter(1), counter_text(QStringLiteral("발송대기 건수 : "), QStringLiteral("0")));
}

void TestRecipientList::balance_check_is_strict_and_all_or_nothing()
{
    Screen s(account(QStringLiteral("100"))); // 100 at 20: 5 messages
    ModalRecorder modals;
    QCOMPARE(s.panel->sendable_count, 5);
    QCOMPARE(s.panel->remaining_count, 5);

    // The rows must be fewer than what remains: 5 against 5 is refused, and not even the first
    // four are added.
    s.tab->add_row_table(numbered(5), 5, 5);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("문자발송 가능건수가 부족합니다."));
    QCOMPARE(s.tab->model->rowCount(), 0);

    // 4 against 5 passes and leaves 1.
    s.tab->add_row_table(numbered(4), 4, 4);
    QCOMPARE(s.tab->model->rowCount(), 4);
    QCOMPARE(s.panel->remaining_count, 1);
    QCOMPARE(s.counter(2), counter_text(QStringLiteral("전송 후 잔여건수 : "), QStringLiteral("1")));

    // The number entered is a good one, so only the balance can refuse it: one new row against one
    // remaining is again not fewer.
    modals.answer = [](QDialog& dialog) -> int {
        if (auto* add = qobject_cast<AddPersonDialog*>(&dialog)) {
            add->phone_edit->setText(QStringLiteral("01099990000"));
            return QDialog::Accepted;
        }
        qobject_cast<QMessageBox*>(&dialog)->buttons().first()->click();
        return QDialog::Accepted;
    };
    s.tab->btn_add->click();
    QCOMPARE(modals.last_plain_text(), QStringLiteral("문자발송 가능건수가 부족합니다."));
    QCOMPARE(s.tab->model->rowCount(), 4);
}

void TestRecipientList::rows_keep_order_names_and_written_form()
{
    Screen s(account(QStringLiteral("100000")));
    ModalRecorder modals;
    // Only the exact text "nan" stands for a missing name; "NaN" stays. The last pair repeats the
    // first number and is still added, because add_row_table takes the pairs as already sorted out
    // and relies on the counts passed with them.
    s.tab->add_row_table({{QStringLiteral("nan"), QStringLiteral("01012345678")},
                          {QStringLiteral("NaN"), QStringLiteral("01022223333")},
                          {QStringLiteral(" 김 "), QStringLiteral("01012345678")}},
                         3, 3);
    QCOMPARE(s.row(0), (QStringList{QString(), QStringLiteral("010-1234-5678"), QString()}));
    QCOMPARE(s.row(1), (QStringList{QStringLiteral("NaN"), QStringLiteral("010-2222-3333"), QString()}));
    // Numbers already listed are not looked at; the name stays as it came.
    QCOMPARE(s.row(2), (QStringList{QStringLiteral(" 김 "), QStringLiteral("010-1234-5678"), QString()}));
}

// The report is worked out from three counts: bad numbers are total less phone_count, and
// duplicates are phone_count less rows. For 1, 2 and 2 that is 0 bad and 1 duplicate; for 1500,
// 2600 and 3700 it is 1100 of each, written without a separator. One of one gives the short text,
// and no rows gives the "nothing to add" text, whatever the total.
void TestRecipientList::report_texts_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("phone_count");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("report");

    QTest::addRow("duplicate") << 1 << 2 << 2
                               << QStringLiteral(
                                      "총 2건 중 1건을 추가하였습니다.<br />(잘못된 번호 : 0건, 중복번호 : 1건)");
    QTest::addRow("thousands only on total and added")
        << 1500 << 2600 << 3700
        << QStringLiteral("총 3,700건 중 1,500건을 추가하였습니다.<br />(잘못된 번호 : 1100건, 중복번호 : 1100건)");
    QTest::addRow("one added") << 1 << 1 << 1 << QStringLiteral("추가 되었습니다.");
    QTest::addRow("one bad") << 0 << 0 << 1 << QStringLiteral("추가될 연락처가 없습니다.");
    QTest::addRow("nothing") << 0 << 0 << 0 << QStringLiteral("추가될 연락처가 없습니다.");
}

void TestRecipientList::report_texts()
{
    QFETCH(int, rows);
    QFETCH(int, phone_count);
    QFETCH(int, total);
    // 1000000 at 20 allows 50000 messages, so the 1500 rows are not stopped by the balance.
    Screen s(account(QStringLiteral("1000000")));
    ModalRecorder modals;
    s.tab->add_row_table(numbered(rows), phone_count, total);
    // One box for each call, also when there are no rows to add.
    QCOMPARE(modals.shown.size(), 1);
    QTEST(modals.last_plain_text(), "report");
    QCOMPARE(s.tab->model->rowCount(), rows);
}

void TestRecipientList::counters_follow_type_balance_and_tab()
{
    Screen s(account(QStringLiteral("1234567.8")));
    ModalRecorder modals;
    // 1234567.8 / 20 = 61728.39: rounded up.
    QCOMPARE(s.counter(3), counter_text(QStringLiteral("전송 가능 건수 : "), QStringLiteral("61,729")));
    // 61,729 less 1,200 leaves 60,529.
    s.tab->add_row_table(numbered(1200), 1200, 1200);
    QCOMPARE(s.counter(1), counter_text(QStringLiteral("발송대기 건수 : "), QStringLiteral("1,200")));
    QCOMPARE(s.counter(2), counter_text(QStringLiteral("전송 후 잔여건수 : "), QStringLiteral("60,529")));

    // Opening the LMS panel reprices the counters: 1234567.8 / 50 = 24691.36, rounded up to 24692.
    // The 1200 rows stay in the list.
    WidgetArgs lms;
    lms.msgtype = QStringLiteral("lms");
    s.window->main_content->load_widget(QStringLiteral("msg"), lms);
    QCOMPARE(s.panel->sendable_count, 24692); // at 50
    QCOMPARE(s.tab->model->rowCount(), 1200);

    // The price is the composition panel's type's; the upload goes through that panel's session.
    s.window->main_content->left_panel->update_panel(QStringLiteral("mms"));
    // The counters are worked out anew after the type change: 1234567.8 / 100 = 12345.68, rounded
    // up.
    s.panel->update_status_info();
    QCOMPARE(s.panel->sendable_count, 12346); // at 100
    QVERIFY(s.panel->session);
    QCOMPARE(s.panel->session, s.window->main_content->left_panel->session);
    // Back to the price of 50 before the balance changes, which the figures below count on.
    s.window->main_content->left_panel->update_panel(QStringLiteral("lms"));

    // The title bar's refresh hands the new balance to the panel.
    QVariantMap refreshed = account(QStringLiteral("500"));
    s.window->top_bar->set_user_data(refreshed);
    QCOMPARE(s.panel->money.toString(), QStringLiteral("500"));
    // 500 / 50 = 10, while 1200 rows are waiting; what remains stops at 0 and does not go
    // negative.
    QCOMPARE(s.panel->sendable_count, 10);
    QCOMPARE(s.panel->remaining_count, 0);
    // A record without a balance counts as 0; the earlier 500 must not linger.
    refreshed.remove(QStringLiteral("money"));
    s.window->top_bar->set_user_data(refreshed);
    QCOMPARE(s.panel->money.toString(), QStringLiteral("0"));

    // Restores a usable balance, 100000 / 50 = 2000, so that the rows added below are accepted.
    s.window->top_bar->set_user_data(account(QStringLiteral("100000")));
    QSignalSpy cleared(s.tab->model, &QAbstractItemModel::modelReset);
    // Changing tabs empties the list with a single reset, not row by row, and coming back empties
    // it again. Rows therefore never carry over from one tab to the other.
    s.panel->tab_widget->setCurrentIndex(1);
    QCOMPARE(s.panel->tab_index, 1);
    QCOMPARE(s.tab->model->rowCount(), 0);
    QCOMPARE(cleared.count(), 1);
    s.tab->add_row_table(numbered(2), 2, 2);
    s.panel->tab_widget->setCurrentIndex(0);
    QCOMPARE(s.tab->model->rowCount(), 0);
    QCOMPARE(s.counter(1), counter_text(QStringLiteral("발송대기 건수 : "), QStringLiteral("0")));
}

void TestRecipientList::counters_unknown_refuse_rows_data()
{
    // An invalid price stands for a record with no price at all, which is not the same as a price
    // of "0".
    QTest::addColumn<QVariant>("money");
    QTest::addColumn<QVariant>("price");
    QTest::addRow("price zero") << QVariant(QStringLiteral("1000")) << QVariant(QStringLiteral("0"));
    QTest::addRow("price missing") << QVariant(QStringLiteral("1000")) << QVariant();
    QTest::addRow("balance not a number") << QVariant(QStringLiteral("점검중")) << QVariant(QStringLiteral("20"));
}

void TestRecipientList::counters_unknown_refuse_rows()
{
    QFETCH(QVariant, money);
    QFETCH(QVariant, price);
    QVariantMap record = account(money, price);
    // The map holds the key even when its value is invalid, so the key is taken out to make the
    // price truly missing.
    if (!price.isValid())
        record.remove(QStringLiteral("pay_sms"));
    Screen s(record);
    ModalRecorder modals;
    // The waiting count does not depend on money and stays a number; the two counts that need a
    // division show "-".
    QCOMPARE(s.counter(1), counter_text(QStringLiteral("발송대기 건수 : "), QStringLiteral("0")));
    QCOMPARE(s.counter(2), counter_text(QStringLiteral("전송 후 잔여건수 : "), QStringLiteral("-")));
    QCOMPARE(s.counter(3), counter_text(QStringLiteral("전송 가능 건수 : "), QStringLiteral("-")));
    // One good row is refused because the limit is unknown, with a message of its own and not the
    // one for a short balance.
    s.tab->add_row_table(numbered(1), 1, 1);
    QCOMPARE(s.tab->model->rowCount(), 0);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("잔액 또는 발송 단가를 확인할 수 없어 추가할 수 없습니다.<br />"
                                                      "잔액을 새로고침한 후 다시 시도해주세요."));
}

void TestRecipientList::add_person_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    // An empty row means that the entry must be refused and nothing added.
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QString>("message");
    QTest::addRow("full number") << QStringLiteral("홍길동") << QStringLiteral("01012345678")
                                 << QStringList{QStringLiteral("홍길동"), QStringLiteral("010-1234-5678"), QString()}
                                 << QStringLiteral("추가 되었습니다.");
    // Eight digits are taken as a mobile number without its prefix, and 010 is put in front.
    QTest::addRow("eight digits, no name")
        << QString() << QStringLiteral("12345678") << QStringList{QString(), QStringLiteral("010-1234-5678"), QString()}
        << QStringLiteral("추가 되었습니다.");
    // The field drops the hyphens as they are typed; those in the expected row come from the
    // model's formatting.
    QTest::addRow("hyphens cannot be typed")
        << QString() << QStringLiteral("010-1234-5678")
        << QStringList{QString(), QStringLiteral("010-1234-5678"), QString()} << QStringLiteral("추가 되었습니다.");
    QTest::addRow("landline") << QStringLiteral("회사") << QStringLiteral("0212345678") << QStringList()
                              << QStringLiteral("정상적인 휴대전화 번호가 아닙니다.");
    QTest::addRow("empty") << QString() << QString() << QStringList()
                           << QStringLiteral("정상적인 휴대전화 번호가 아닙니다.");
}

void TestRecipientList::add_person()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QStringList, row);
    Screen s(account(QStringLiteral("1000")));
    ModalRecorder modals;
    QString title;
    // Both dialogs run inside the click on the add button: the entry form first, then the box with
    // the result.
    modals.answer = [&](QDialog& dialog) -> int {
        if (auto* add = qobject_cast<AddPersonDialog*>(&dialog)) {
            title = add->windowTitle();
            add->name_edit->setText(name);
            // Typed key by key, so that what the field refuses is dropped as it would be for a
            // user; setting the text directly could get past that.
            QTest::keyClicks(add->phone_edit, typed);
            return QDialog::Accepted;
        }
        qobject_cast<QMessageBox*>(&dialog)->buttons().first()->click();
        return QDialog::Accepted;
    };
    s.tab->btn_add->click();
    QCOMPARE(title, QStringLiteral("Tevano 전화번호 추가"));
    QTEST(modals.last_plain_text(), "message");
    QCOMPARE(s.tab->model->rowCount(), row.isEmpty() ? 0 : 1);
    // A refused entry leaves no row to read, and row_at must not be asked for one.
    if (!row.isEmpty())
        QCOMPARE(s.row(0), row);
}

void TestRecipientList::paste_runs_behind_overlay_and_reports()
{
    Screen s(account(QStringLiteral("1000")));
    ModalRecorder modals;
    // Each flag starts at the opposite of what is expected, so the checks fail if no report box
    // ever appears.
    bool window_enabled_at_report = true;
    bool overlay_busy_at_report = false;
    bool overlay_visible_at_report = true;
    // The empty first line is not counted, which leaves four. Name and phone may come in either
    // order; the second line repeats the first number once its hyphens are gone, the title line
    // has no phone, and 1012345679 gets its zero back and loses its trailing spaces. So 2 are
    // added, 1 is bad and 1 is a duplicate.
    answer_paste(modals,
                 QStringLiteral("\r\n홍길동\t01012345678\r\n010-1234-5678\t중복\r\n이름\t전화\r\n\t1012345679  \r\n"));
    const auto paste_answer = modals.answer;
    modals.answer = [&](QDialog& dialog) -> int {
        // The state has to be taken while the box is up, because the window is released once it
        // closes.
        if (qobject_cast<QMessageBox*>(&dialog)) {
            window_enabled_at_report = s.window->isEnabled();
            overlay_busy_at_report = s.tab->loading->busy();
            overlay_visible_at_report = s.tab->loading->isVisible();
        }
        return paste_answer(dialog);
    };
    s.tab->btn_paste->click();
    // Two dialogs, the paste form and the report; the report comes after the work, so it is waited
    // for.
    QTRY_COMPARE(modals.shown.size(), 2);
    QCOMPARE(modals.shown.at(0).title, QStringLiteral("Tevano 엑셀 붙여넣기"));
    QCOMPARE(modals.last_plain_text(),
             QStringLiteral("총 4건 중 2건을 추가하였습니다.<br />(잘못된 번호 : 1건, 중복번호 : 1건)<br />"
                            "<a href=\"excluded\">제외된 목록 보기</a>"));
    QVERIFY(!window_enabled_at_report);
    // The work holds the window, but its animation would show through the box.
    QVERIFY(overlay_busy_at_report);
    QVERIFY(!overlay_visible_at_report);
    QVERIFY(s.window->isEnabled());
    QVERIFY(!s.tab->loading->isVisible());
    QCOMPARE(s.row(0), (QStringList{QStringLiteral("홍길동"), QStringLiteral("010-1234-5678"), QString()}));
    QCOMPARE(s.row(1), (QStringList{QString(), QStringLiteral("010-1234-5679"), QString()}));
    QCOMPARE(s.counter(1), counter_text(QStringLiteral("발송대기 건수 : "), QStringLiteral("2")));

    // Only blank lines with no balance left: the balance message, nothing added.
    s.window->top_bar->set_user_data(account(QStringLiteral("40")));
    // 40 at 20 allows 2 messages and 2 rows are waiting, so nothing remains. No rows against 0
    // remaining is still not fewer, and the balance is checked before the "nothing to add" report.
    answer_paste(modals, QStringLiteral("\n  \n"));
    s.tab->btn_paste->click();
    // The count goes on from the first paste: two dialogs then and two now.
    QTRY_COMPARE(modals.shown.size(), 4);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("문자발송 가능건수가 부족합니다."));
    QCOMPARE(s.tab->model->rowCount(), 2);
    QVERIFY(s.window->isEnabled());
}

void TestRecipientList::paste_cancel_adds_nothing()
{
    Screen s(account(QStringLiteral("1000")));
    ModalRecorder modals;
    modals.answer = [](QDialog&) { return int(QDialog::Rejected); };
    s.tab->btn_paste->click();
    // Only the paste form was shown: cancelling starts no work and brings no report.
    QCOMPARE(modals.shown.size(), 1);
    QVERIFY(s.window->isEnabled());
    QVERIFY(!s.tab->loading->isVisible());
}

void TestRecipientList::excluded_list_opens_from_report_and_saves_csv_data()
{
    // The link in the report has to work both with the mouse and with the keyboard alone.
    QTest::addColumn<bool>("by_keyboard");
    QTest::addRow("click") << false;
    QTest::addRow("tab and enter") << true;
}

void TestRecipientList::excluded_list_opens_from_report_and_saves_csv()
{
    QFETCH(bool, by_keyboard);
    Screen s(account(QStringLiteral("1000")));
    ModalRecorder modals;
    const QString saved = QDir::temp().filePath(QStringLiteral("제외 목록.csv"));
    // A file left by an earlier run would let the comparison below pass without anything being
    // saved.
    QFile::remove(saved);
    QStringList listed;
    QString status;
    bool link_reached = false;
    FileDialogAnswer chosen(saved);
    modals.answer = [&](QDialog& dialog) -> int {
        if (auto* paste = qobject_cast<PasteDialog*>(&dialog)) {
            paste->text_edit->setPlainText(QStringLiteral("01011112222\n=1+2\n01011112222"));
            return QDialog::Accepted;
        }
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            // The link is used while the report is still open; the button that closes the box
            // comes after it.
            link_reached = by_keyboard ? enter_label_link(label, QStringLiteral("excluded"))
                                       : click_label_link(label, QStringLiteral("excluded"));
            box->buttons().first()->click();
            return box->result();
        }
        if (auto* list = qobject_cast<ExcludedListDialog*>(&dialog)) {
            for (int r = 0; r < list->table->model()->rowCount(); ++r) {
                listed << cell(list, r, 0) + QLatin1Char('|') + cell(list, r, 1) + QLatin1Char('|') + cell(list, r, 2);
            }
            // Saving happens inside the open list, and the status label is read at once, before
            // the dialog goes away.
            list->save_button->click();
            status = list->status_label->text();
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    };
    s.tab->btn_paste->click();
    // On failure the message tells a link that was never hit from one that was hit but opened no
    // list.
    QTRY_VERIFY2(!listed.isEmpty(), link_reached ? "the link opened nothing" : "the link was not reached");
    QCOMPARE(listed, (QStringList{QStringLiteral("2|=1+2|잘못된 번호"), QStringLiteral("3|01011112222|중복번호")}));
    QCOMPARE(chosen.asked.size(), 1);
    QCOMPARE(chosen.asked.first().title, QStringLiteral("CSV로 저장"));
    QVERIFY(chosen.asked.first().save);
    QVERIFY2(status.startsWith(QStringLiteral("저장하였습니다")), qPrintable(status));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The byte order mark lets Excel read the file as UTF-8. The apostrophe before =1+2 keeps a
    // spreadsheet from running the cell as a formula; it is added only in the file, as the table
    // above shows the text without it.
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("번호,읽은 내용,제외 사유\r\n"
                                                                         "2,'=1+2,잘못된 번호\r\n"
                                                                         "3,01011112222,중복번호\r\n")
                                                              .toUtf8());

    // A folder that cannot be written says so in the dialog and leaves nothing.
    ExcludedListDialog dialog({{1, QStringLiteral("x"), ExcludedEntry::BadNumber}}, true);
    // The parent folder does not exist, so the file cannot be created there.
    chosen.path = QDir::temp().filePath(QStringLiteral("no-such-folder/list.csv"));
    QTest::mouseClick(dialog.save_button, Qt::LeftButton);
    QCOMPARE(chosen.asked.size(), 2);
    QVERIFY(dialog.status_label->text().startsWith(QStringLiteral("저장하지 못했습니다")));
    QVERIFY(!QFileInfo::exists(chosen.path));
    // Made with true, the list heads its first column "행", for sheet rows; the list from the paste
    // was saved with "번호" instead.
    QCOMPARE(dialog.table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("행"));
}

void TestRecipientList::idle_timer_restarts_on_presses_in_tab()
{
    Screen s(account(QStringLiteral("1000")));
    // One target is the table's viewport, which receives the mouse in place of the table, and the
    // other an ordinary button. The casts give the list a single element type.
    for (QWidget* target : {static_cast<QWidget*>(s.tab->table->viewport()), static_cast<QWidget*>(s.tab->btn_clear)}) {
        // Set well below the full time, so that a restart shows as a jump from 100 to 3600
        // seconds.
        s.window->bottom_bar->remaining_seconds = 100;
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(s.window->bottom_bar->remaining_seconds, 3600);
    }
    // A key press restarts the countdown as well, even Down in an empty table, where there is no
    // row to move to.
    s.window->bottom_bar->remaining_seconds = 100;
    QTest::keyClick(s.tab->table, Qt::Key_Down);
    QCOMPARE(s.window->bottom_bar->remaining_seconds, 3600);
}

TEVANO_TEST_MAIN(TestRecipientList)
#include "test_recipient_list.moc"
