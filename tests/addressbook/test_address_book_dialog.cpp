// The address book dialog against the local service: groups, search and paging, the header box,
// adding ticked contacts and the whole result, the export, and every failure, time-outs included.
#include "config/kor.h"
#include "config/logger.h"
#include "devserver_client.h"
#include "lib/checkboxheader.h"
#include "lib/dialog/address_book_dialog.h"
#include "lib/loading_widget.h"
#include "lib/time_limit.h"
#include "log_capture.h"
#include "test_support.h"
#include "xlsx_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// One selectedRows emission: its three arguments, plus whether the dialog was enabled and its
// overlay up at that instant. The state has to be stored here because it has changed back by the
// time the click that caused the emission returns.
struct Emitted {
    QVector<RecipientPair> rows;
    int phone_count = 0;
    int total_count = 0;
    bool dialog_enabled = true;
    bool overlay_visible = false;
};

// Returns the entries in display order, group counts included, such as "VIP(" followed by a number
// and a bracket. An empty combo gives an empty list, which differs from a list holding only the
// heading entry.
QStringList combo_texts(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Reads one column from top to bottom. Every cell in it must hold an item, since
// QTableWidget::item() returns null for a cell that was never set and text() is called on the
// result directly.
QStringList column(const QTableWidget* table, int col)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, col)->text();
    return out;
}

} // namespace

class TestAddressBookDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void looks_and_top_groups();
    void sub_groups();
    void paging_31_contacts();
    void new_search_starts_at_page_one();
    void empty_result();
    void select_add_data();
    void select_add();
    void header_box_ticks_the_page();
    void all_add();
    void all_add_nothing_to_add_data();
    void all_add_nothing_to_add();
    void clear_keeps_the_controls();
    void export_workbook_data();
    void export_workbook();
    void export_cancelled();
    void stop_data();
    void stop();
    void export_unwritable_data();
    void export_unwritable();
    void failures_data();
    void failures();
    void group_failures();
    void time_outs_data();
    void time_outs();
    void real_limit_on_a_silent_service();

private:
    // With no argument the options ask for zero contacts, for tests that add their own and need to
    // know exactly what the table will hold.
    DevAccount account(int contacts = 0);
    bool add_contact(const DevAccount& a, const QStringList& args);
    std::unique_ptr<AddressBookDialog> open(const DevAccount& a);
    void tick(AddressBookDialog& d, int row) { d.set_row_checked(row, true); }
    // Collects every selectedRows emission with the dialog's state at that moment.
    QVector<Emitted>* collect(AddressBookDialog& d);

    DevServerClient server_;
    // Owns the lists that collect() hands out. Each sits behind its own unique_ptr, so a pointer
    // given out earlier stays valid when this vector grows, and it outlives the dialog whose
    // signal handler writes to it.
    std::vector<std::unique_ptr<QVector<Emitted>>> emitted_;
};

// QtTest runs this slot first and skips the test functions if it fails, so an unavailable service
// is reported once, with its reason, instead of failing in each test.
void TestAddressBookDialog::initTestCase()
{
    QVERIFY2(server_.available(), qPrintable(server_.missing()));
    setup_logger();
}

// Makes a new account on every call. Faults and journal queries are keyed by usercode, so the
// tests can share one service without seeing each other's requests.
DevAccount TestAddressBookDialog::account(int contacts)
{
    DevAccountOptions options;
    options.contacts = contacts;
    return server_.create_account(options, QStringLiteral("ab"));
}

// Appends the caller's options to the fixed command and account id. The result has to be checked
// with QVERIFY, or a contact that was not added would only show up later as a wrong row count.
bool TestAddressBookDialog::add_contact(const DevAccount& a, const QStringList& args)
{
    return server_.admin(QStringList{QStringLiteral("add-contact"), QStringLiteral("--id"), a.userid} + args);
}

// The dialog requests its top groups while it is being constructed, so a journal mark or a group
// fault that should cover that request must be set before this call. The dialog has no parent; the
// returned pointer owns it.
std::unique_ptr<AddressBookDialog> TestAddressBookDialog::open(const DevAccount& a)
{
    QVariantMap user_data{{QStringLiteral("usercode"), a.usercode}, {QStringLiteral("userid"), a.userid}};
    return std::make_unique<AddressBookDialog>(user_data);
}

// Connects before the action under test and returns a list that fills as signals arrive. The
// dialog is the connection's context and lives in the same thread, so the lambda runs inside the
// emit and sees the dialog's state at that moment.
QVector<Emitted>* TestAddressBookDialog::collect(AddressBookDialog& d)
{
    emitted_.push_back(std::make_unique<QVector<Emitted>>());
    QVector<Emitted>* out = emitted_.back().get();
    connect(&d, &AddressBookDialog::selectedRows, &d,
            [out, &d](const QVector<RecipientPair>& rows, int phone_count, int total_count) {
                // The overlay is tested with isHidden(), not isVisible(): most tests never show
                // the dialog, and a child of an unshown window is never visible, whereas
                // isHidden() tells whether the overlay itself was hidden.
                out->push_back({rows, phone_count, total_count, d.isEnabled(), !d.loading->isHidden()});
            });
    return out;
}

void TestAddressBookDialog::looks_and_top_groups()
{
    REQUIRE_ACCOUNT(a, account(31));
    // Marked before the dialog is opened, so that the group request sent by its constructor falls
    // after the mark.
    const qint64 mark = server_.journal_mark();
    auto d = open(a);

    QCOMPARE(d->windowTitle(), QStringLiteral("Tevano 주소록"));
    QVERIFY(!(d->windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(d->size(), QSize(900, 600));
    QVERIFY(!d->parentWidget());
    QStringList headers;
    for (int c = 0; c < d->table->columnCount(); ++c)
        headers << d->table->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{"", "번호", "대분류", "중분류", "이름", "연락처", "메모1", "메모2"}));
    // Proves that the table really uses the dialog's own header object. The cast is there because
    // QCOMPARE needs both sides to have the same type.
    QCOMPARE(d->table->horizontalHeader(), static_cast<QHeaderView*>(d->header));
    QCOMPARE(d->table->columnWidth(0), 30);
    QCOMPARE(d->table->columnWidth(1), 60);
    QCOMPARE(d->table->columnWidth(5), 120);
    QVERIFY(!d->table->verticalHeader()->isVisible());
    QCOMPARE(d->table->rowCount(), 0);
    // The label counts pages, not contacts: the account has 31 contacts, yet a dialog that has not
    // searched shows one empty page. After a search the same account shows 3.
    QCOMPARE(d->total_label->text(), QStringLiteral("전체 1"));
    QCOMPARE(combo_texts(d->page_combo), QStringList{"1"});
    QCOMPARE(combo_texts(d->sub_category), QStringList{"중분류"});
    QVERIFY(d->radio_name->isChecked());
    QCOMPARE(d->search_input->placeholderText(), QStringLiteral("검색어 입력"));
    QCOMPARE(d->search_input->size(), QSize(250, 30));
    for (auto* b : {d->btn_search, d->btn_select_add, d->btn_all_add, d->btn_export, d->btn_clear})
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(d->btn_select_add->text(), QStringLiteral("선택추가"));
    QCOMPARE(d->btn_all_add->text(), QStringLiteral("목록전체추가"));
    QCOMPARE(d->btn_export->text(), QStringLiteral("엑셀저장"));
    QCOMPARE(d->btn_clear->text(), QStringLiteral("초기화"));
    QCOMPARE(d->btn_search->text(), QStringLiteral("검색하기"));
    QCOMPARE(shown_color(d->btn_clear, QPoint(3, d->btn_clear->height() / 2)), QColor(0xff, 0x80, 0x00));
    QCOMPARE(shown_color(d->btn_export, QPoint(3, d->btn_export->height() / 2)), QColor(0x00, 0xba, 0xba));
    QCOMPARE(shown_color(d->btn_search, QPoint(3, d->btn_search->height() / 2)), QColor(0x4d, 0x4d, 0x4d));

    // The top groups, in the service's order, each with its count; the counts cover every contact.
    const QStringList tops = combo_texts(d->main_category);
    QCOMPARE(tops.first(), QStringLiteral("대분류"));
    // Only the start is compared, since the number in the brackets depends on how the contacts are
    // spread over the groups.
    QCOMPARE(tops.last().left(5), QStringLiteral("그룹없음("));
    QCOMPARE(d->main_category->itemData(tops.size() - 1).toString(), QStringLiteral("nogroup"));
    int sum = 0;
    // Takes the number from a group entry: "고객(12)" would capture 12. The heading "대분류" has no
    // brackets and would not match, so the loop starts at the second entry.
    static const QRegularExpression count(QStringLiteral("^\\S+\\((\\d+)\\)$"));
    for (const QString& t : tops.mid(1)) {
        const auto m = count.match(t);
        QVERIFY2(m.hasMatch(), qPrintable(t));
        sum += m.captured(1).toInt();
    }
    // The sum equals the number of contacts only if each contact is counted in exactly one entry,
    // with those in no group counted under "그룹없음".
    QCOMPARE(sum, 31);
    const auto groups = server_.requests(QStringLiteral("/flatformconn/group.php"), mark, a.usercode);
    // Opening the dialog costs one group request. Type 1 asks for the top groups; sub_groups()
    // below sees type 2, sent together with a groupcode.
    QCOMPARE(groups.size(), 1);
    QCOMPARE(form_field(groups.first(), "type"), QStringLiteral("1"));
    QCOMPARE(form_field(groups.first(), "mode"), QStringLiteral("list"));
    QCOMPARE(groups.first().value(QStringLiteral("user_agent")).toString(), QStringLiteral("Tevano PC"));
    QVERIFY(groups.first().value(QStringLiteral("cookies")).toArray().isEmpty());
}

// Follows the second combo through its states: filled for a real top group, used to narrow a
// search, then reduced to its heading for the two entries that have no sub groups.
void TestAddressBookDialog::sub_groups()
{
    REQUIRE_ACCOUNT(a, account(31));
    auto d = open(a);
    // Matched by prefix because the entry's text goes on with its count. The index must be above
    // 0: -1 means not found, and 0 is the heading.
    const int customers = d->main_category->findText(QStringLiteral("고객"), Qt::MatchStartsWith);
    QVERIFY(customers > 0);

    qint64 mark = server_.journal_mark();
    // Changing the index is enough to load the sub groups, and the dialog must finish the request
    // before this call returns, as the list is read on the next line.
    d->main_category->setCurrentIndex(customers);
    const QStringList subs = combo_texts(d->sub_category);
    QCOMPARE(subs.size(), 3);
    QCOMPARE(subs.at(0), QStringLiteral("중분류"));
    QVERIFY2(subs.at(1).startsWith(QLatin1String("VIP(")) && subs.at(2).startsWith(QStringLiteral("일반(")),
             qPrintable(subs.join(QLatin1Char(','))));
    auto requests = server_.requests(QStringLiteral("/flatformconn/group.php"), mark, a.usercode);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(form_field(requests.first(), "type"), QStringLiteral("2"));
    QCOMPARE(form_field(requests.first(), "groupcode"), d->main_category->itemData(customers).toString());

    // A sub group narrows the search to it.
    d->sub_category->setCurrentIndex(1);
    // Marked again after the sub group is chosen, so that the count covers just what the search
    // button sends.
    mark = server_.journal_mark();
    d->btn_search->click();
    requests = server_.requests(QStringLiteral("/flatformconn/diary.php"), mark, a.usercode);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(form_field(requests.first(), "toptree"), d->main_category->currentData().toString());
    QCOMPARE(form_field(requests.first(), "midtree"), d->sub_category->currentData().toString());
    for (const QString& mid : column(d->table, 3))
        QCOMPARE(mid, QStringLiteral("VIP"));
    // The expected count is cut from the entry's text: "VIP(7)" gives "7)" after the bracket, then
    // "7" with the last character removed. This equals the row count only while the group fits on
    // one page of 15.
    QCOMPARE(d->table->rowCount(), subs.at(1).section(QLatin1Char('('), 1).chopped(1).toInt());

    // "no group" has no sub groups to ask for, and neither has "대분류".
    for (const QString& top : {QStringLiteral("그룹없음"), QStringLiteral("대분류")}) {
        mark = server_.journal_mark();
        // Each round moves to a different entry, from "고객" to "그룹없음" and then to "대분류". The order
        // matters because setting a combo to the index it already has emits no change signal and
        // would test nothing.
        d->main_category->setCurrentIndex(d->main_category->findText(top, Qt::MatchStartsWith));
        QCOMPARE(combo_texts(d->sub_category), QStringList{"중분류"});
        QCOMPARE(server_.requests(QStringLiteral("/flatformconn/group.php"), mark, a.usercode).size(), 0);
    }
}

// With 15 contacts to a page, 31 contacts make pages of 15, 15 and 1. The choice of 31 gives a
// full first page, a full middle page and a last page with a single row.
void TestAddressBookDialog::paging_31_contacts()
{
    REQUIRE_ACCOUNT(a, account(31));
    auto d = open(a);
    d->btn_search->click();
    QCOMPARE(d->total_label->text(), QStringLiteral("전체 3"));
    QCOMPARE(combo_texts(d->page_combo), (QStringList{"1", "2", "3"}));
    QCOMPARE(d->page_combo->currentText(), QStringLiteral("1"));
    QStringList numbers;
    // Contacts are numbered from the total downwards, so page 1 runs from 31 to 17, page 2 begins
    // at 31 - 15 = 16 and page 3 holds number 1.
    for (int n = 31; n >= 17; --n)
        numbers << QString::number(n);
    QCOMPARE(column(d->table, 1), numbers);
    // Phones in their written form.
    for (const QString& phone : column(d->table, 5))
        QVERIFY2(QRegularExpression(QStringLiteral("^010-\\d{4}-\\d{4}$")).match(phone).hasMatch(), qPrintable(phone));
    // The number column is centred and the first memo column is not. textAlignment() returns an
    // int, hence the cast for QCOMPARE.
    QCOMPARE(d->table->item(0, 1)->textAlignment(), int(Qt::AlignCenter));
    QVERIFY(d->table->item(0, 6)->textAlignment() != int(Qt::AlignCenter));

    // Page 2 goes out with the controls as they are now.
    d->radio_phone->setChecked(true);
    d->search_input->setText(QStringLiteral("010"));
    qint64 mark = server_.journal_mark();
    // Picking a page runs the search by itself, without the button. The field and keyword set just
    // above must go out with it, although page 1 was fetched without them.
    d->page_combo->setCurrentIndex(1);
    auto requests = server_.requests(QStringLiteral("/flatformconn/diary.php"), mark, a.usercode);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(form_field(requests.first(), "page"), QStringLiteral("2"));
    QCOMPARE(form_field(requests.first(), "scale"), QStringLiteral("15"));
    QCOMPARE(form_field(requests.first(), "field"), QStringLiteral("phone"));
    QCOMPARE(form_field(requests.first(), "keyword"), QStringLiteral("010"));
    // With the heading entries selected in both group combos, the group fields are sent empty,
    // which leaves the search open to every group.
    QCOMPARE(form_field(requests.first(), "toptree"), QString());
    QCOMPARE(form_field(requests.first(), "midtree"), QString());
    QCOMPARE(d->current_page, 2);
    QCOMPARE(d->table->item(0, 1)->text(), QStringLiteral("16"));

    // Page 3 holds the last contact, numbered 1; the page list was rebuilt without another search.
    mark = server_.journal_mark();
    d->page_combo->setCurrentIndex(2);
    // Exactly one request matters here: refilling the page combo changes its index as well, and if
    // that were taken for a user's choice, a second search would follow.
    QCOMPARE(server_.requests(QStringLiteral("/flatformconn/diary.php"), mark, a.usercode).size(), 1);
    QCOMPARE(column(d->table, 1), QStringList{"1"});
    QCOMPARE(d->page_combo->currentText(), QStringLiteral("3"));
    QCOMPARE(d->page_combo->count(), 3);
}

// The search button and the page combo use the same search but differ in the page: the button goes
// back to page 1, whatever page was open.
void TestAddressBookDialog::new_search_starts_at_page_one()
{
    REQUIRE_ACCOUNT(a, account(31));
    auto d = open(a);
    d->btn_search->click();
    // Moves to page 3 first, so that a page number carried over into the next search would show up
    // as 3 in the request.
    d->page_combo->setCurrentIndex(2);
    QCOMPARE(d->current_page, 3);
    const qint64 mark = server_.journal_mark();
    d->search_input->setText(QStringLiteral("김"));
    d->btn_search->click();
    const auto requests = server_.requests(QStringLiteral("/flatformconn/diary.php"), mark, a.usercode);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(form_field(requests.first(), "page"), QStringLiteral("1"));
    QCOMPARE(d->current_page, 1);
    QVERIFY(d->table->rowCount() > 0);
    QCOMPARE(d->page_combo->currentText(), QStringLiteral("1"));
}

// A search without hits must also remove the previous rows. The first search fills 15 of them, as
// an empty table would otherwise prove nothing.
void TestAddressBookDialog::empty_result()
{
    REQUIRE_ACCOUNT(a, account(31));
    auto d = open(a);
    d->btn_search->click();
    QCOMPARE(d->table->rowCount(), 15);
    d->search_input->setText(QStringLiteral("아무도없음"));
    d->btn_search->click();
    QCOMPARE(d->total_label->text(), QStringLiteral("전체 0"));
    // No hits means zero pages and an empty page combo, unlike the new or cleared dialog, which
    // shows "전체 1" and a single entry "1".
    QCOMPARE(d->page_combo->count(), 0);
    QCOMPARE(d->table->rowCount(), 0);
}

// Each row names the table rows to tick, how many times one click must emit, and the message
// expected when it emits nothing.
void TestAddressBookDialog::select_add_data()
{
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<int>("emissions");
    QTest::addColumn<QString>("message");
    // Rows come newest first: 02-123-4567 (다), 01012345678 (나), 010-1234-5678 (가).
    QTest::addRow("two forms of one mobile and a landline") << QList<int>{0, 1, 2} << 1 << QString();
    QTest::addRow("landline only") << QList<int>{0} << 0 << QStringLiteral("추가할 정상적인 휴대전화번호가 없습니다.");
    QTest::addRow("nothing ticked") << QList<int>{} << 0 << QStringLiteral("추가하실 항목을 체크해주세요.");
}

// Checks how ticked rows become recipients: numbers that are not mobile are dropped, then repeated
// numbers are merged. If no recipient is left, a message is shown in place of the signal.
void TestAddressBookDialog::select_add()
{
    QFETCH(QList<int>, ticked);
    QFETCH(int, emissions);
    QFETCH(QString, message);
    REQUIRE_ACCOUNT(a, account());
    QVERIFY(add_contact(a, {"--name", "가", "--phone", "010-1234-5678"}));
    QVERIFY(add_contact(a, {"--name", "나", "--phone", "01012345678"}));
    QVERIFY(add_contact(a, {"--name", "다", "--phone", "02-123-4567"}));
    auto d = open(a);
    d->btn_search->click();
    // The two mobile numbers were stored in different forms but look the same in the table. This
    // also confirms the row order that the ticked indexes rely on.
    QCOMPARE(column(d->table, 5), (QStringList{"02-123-4567", "010-1234-5678", "010-1234-5678"}));
    for (int row : ticked)
        tick(*d, row);
    auto* out = collect(*d);
    ModalRecorder modals;
    d->btn_select_add->click();
    QCOMPARE(out->size(), emissions);
    if (emissions) {
        // Three rows are ticked, so the total is 3. The landline drops out, which leaves 2 phones,
        // and both are the same number, so one recipient remains: "나", the upper row, with its
        // number in digits only.
        QCOMPARE(out->first().rows, (QVector<RecipientPair>{{QStringLiteral("나"), QStringLiteral("01012345678")}}));
        QCOMPARE(out->first().phone_count, 2);
        QCOMPARE(out->first().total_count, 3);
        QCOMPARE(modals.shown.size(), 0);
    } else {
        // An empty tick list and a tick list without a mobile number both emit nothing; only the
        // message tells the two cases apart.
        QCOMPARE(modals.last_plain_text(), message);
    }
    // The dialog stays as it was, ticks included, and may emit again.
    for (int row : ticked)
        QVERIFY(d->row_checked(row));
    d->btn_select_add->click();
    // A second click on the same ticks emits again, which gives 2 in the first data row and still
    // 0 in the other two.
    QCOMPARE(out->size(), emissions * 2);
}

// Ties the box in the header to the ticks in the rows. The header drives the rows only when it is
// pressed, so after a page change the two may disagree, and the test fixes that behaviour.
void TestAddressBookDialog::header_box_ticks_the_page()
{
    REQUIRE_ACCOUNT(a, account(31));
    auto d = open(a);
    d->show();
    // The header needs its final geometry and a real window before positions in it can be clicked.
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    d->btn_search->click();
    QSignalSpy spy(d->header, &CheckBoxHeader::stateChanged);
    // Column 0 is 30 pixels wide, so 15 pixels from its left edge is its middle.
    const QPoint on_box(d->header->sectionViewportPosition(0) + 15, d->header->height() / 2);
    // The click goes to the viewport, since a header view is a scroll area and takes its mouse
    // events there, not on the header widget itself.
    QTest::mouseClick(d->header->viewport(), Qt::LeftButton, {}, on_box);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toBool(), true);
    QVERIFY(d->header->is_checked);
    for (int r = 0; r < d->table->rowCount(); ++r)
        QVERIFY(d->row_checked(r));

    // Another page comes unticked while the header keeps its tick.
    d->page_combo->setCurrentIndex(1);
    QCOMPARE(d->table->rowCount(), 15);
    QVERIFY(d->header->is_checked);
    for (int r = 0; r < d->table->rowCount(); ++r)
        QVERIFY(!d->row_checked(r));

    // A press on another section leaves the box alone; on the box again it clears every row.
    QTest::mouseClick(d->header->viewport(), Qt::LeftButton, {},
                      QPoint(d->header->sectionViewportPosition(4) + 10, d->header->height() / 2));
    QCOMPARE(spy.size(), 1);
    // Page 2 arrived unticked, so its rows are ticked by code first; otherwise the next press,
    // which must clear them, would have nothing to change. The signal count of 2 after that press
    // shows that this call emitted no stateChanged.
    d->toggle_all_checkboxes(true);
    QTest::mouseClick(d->header->viewport(), Qt::LeftButton, {}, on_box);
    QCOMPARE(spy.size(), 2);
    // The header was still ticked from the press on page 1, so this press unticks it and passes
    // false on to the rows.
    QCOMPARE(spy.last().first().toBool(), false);
    for (int r = 0; r < d->table->rowCount(); ++r)
        QVERIFY(!d->row_checked(r));
}

// "목록전체추가" takes the whole search result rather than the visible page, and does its own request:
// no search is run beforehand and the table is still empty.
void TestAddressBookDialog::all_add()
{
    REQUIRE_ACCOUNT(a, account(31));
    QVERIFY(add_contact(a, {"--phone", "010-7777-0001"}));
    QVERIFY(add_contact(a, {"--name", "본사", "--phone", "02-123-4567"}));
    // Has the same number as one of the 31 generated contacts, so that merging of repeated numbers
    // has something to merge.
    QVERIFY(add_contact(a, {"--name", "중복", "--phone", "01000000005"}));
    auto d = open(a);
    auto* out = collect(*d);
    LogCapture log;
    ModalRecorder modals;
    const qint64 mark = server_.journal_mark();
    d->btn_all_add->click();

    QCOMPARE(modals.shown.size(), 0);
    QCOMPARE(out->size(), 1);
    const Emitted& e = out->first();
    // The counts in turn: 31 generated contacts and 3 added make 34; without the landline 33 are
    // phones; without the repeated number 32 rows remain.
    QCOMPARE(e.total_count, 34);
    QCOMPARE(e.phone_count, 33);
    QCOMPARE(e.rows.size(), 32);
    // Newest first, as the service lists them; the nameless contact keeps an empty name.
    QCOMPARE(e.rows.at(0), RecipientPair(QStringLiteral("중복"), QStringLiteral("01000000005")));
    QCOMPARE(e.rows.at(1), RecipientPair(QString(), QStringLiteral("01077770001")));
    // The list is filled while the dialog is still behind its overlay.
    QVERIFY(!e.dialog_enabled);
    QVERIFY(e.overlay_visible);
    QVERIFY(d->isEnabled());
    QVERIFY(d->loading->isHidden());

    const auto requests = server_.requests(QStringLiteral("/flatformconn/diary.php"), mark, a.usercode);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(form_field(requests.first(), "page"), QStringLiteral("1"));
    // The whole result is fetched in a single request with a very large page size, not page by
    // page, while a normal search sends a scale of 15.
    QCOMPARE(form_field(requests.first(), "scale"), QStringLiteral("1000000"));
    QCOMPARE(form_field(requests.first(), "field"), QStringLiteral("name"));
    QCOMPARE(log.matching(QStringLiteral("DEBUG"), QStringLiteral("payload: ")).size(), 1);
}

// Separates an empty search result from a result that is not empty but has no mobile number in it.
// Each has its own message.
void TestAddressBookDialog::all_add_nothing_to_add_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("message");
    QTest::addRow("no contacts") << "아무도없음"
                                 << "검색된 항목이 없습니다.";
    QTest::addRow("landlines only") << "본사"
                                    << "추가할 정상적인 휴대전화번호가 없습니다.";
}

// Whichever message is shown, the dialog must come back enabled with its overlay hidden, because
// no signal follows that would tell a caller the work is over.
void TestAddressBookDialog::all_add_nothing_to_add()
{
    QFETCH(QString, keyword);
    QFETCH(QString, message);
    REQUIRE_ACCOUNT(a, account(5));
    QVERIFY(add_contact(a, {"--name", "본사", "--phone", "02-123-4567"}));
    auto d = open(a);
    d->search_input->setText(keyword);
    auto* out = collect(*d);
    ModalRecorder modals;
    d->btn_all_add->click();
    QCOMPARE(out->size(), 0);
    QCOMPARE(modals.last_plain_text(), message);
    QVERIFY(d->isEnabled());
    QVERIFY(d->loading->isHidden());
}

// "초기화" resets the result only: the rows, the page total and the page list. The keyword and the
// chosen search field stay for the next search.
void TestAddressBookDialog::clear_keeps_the_controls()
{
    REQUIRE_ACCOUNT(a, account(31));
    auto d = open(a);
    d->search_input->setText(QStringLiteral("김"));
    d->radio_phone->setChecked(true);
    d->search_input->setText(QStringLiteral("0000"));
    d->btn_search->click();
    // Goes to page 2 so that the reset has a page list and a current page that differ from the
    // initial state.
    d->page_combo->setCurrentIndex(1);
    QVERIFY(d->table->rowCount() > 0);
    const qint64 mark = server_.journal_mark();
    d->btn_clear->click();
    QCOMPARE(d->table->rowCount(), 0);
    QCOMPARE(d->total_label->text(), QStringLiteral("전체 1"));
    QCOMPARE(combo_texts(d->page_combo), QStringList{"1"});
    QCOMPARE(d->search_input->text(), QStringLiteral("0000"));
    QVERIFY(d->radio_phone->isChecked());
    // current_page keeps its old value although the page list shows "1" again. The next press of
    // the search button sets it back to 1.
    QCOMPARE(d->current_page, 2);
    // Refilling the page list during the reset must not count as choosing a page, or the cleared
    // table would be filled again by a search.
    QCOMPARE(server_.requests(QStringLiteral("/flatformconn/diary.php"), mark, a.usercode).size(), 0);
}

// The ending is added when it is missing, and is recognised in any mix of case: "Book.XLSX" must
// not become "Book.XLSX.xlsx".
void TestAddressBookDialog::export_workbook_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addRow("no extension") << "주소록"
                                  << "주소록.xlsx";
    QTest::addRow("capital ending") << "Book.XLSX"
                                    << "Book.XLSX";
}

// Exports three contacts chosen for their cells: one with every field filled, one with a phone
// only, and one whose name looks like a number. The file is then read back with openpyxl, a reader
// independent of the code that wrote it.
void TestAddressBookDialog::export_workbook()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    REQUIRE_ACCOUNT(a, account());
    QVERIFY(add_contact(a, {"--name", "가", "--phone", "01012345678", "--top", "고객", "--mid", "VIP", "--memo1",
                            "서울", "--memo2", "단골"}));
    QVERIFY(add_contact(a, {"--phone", "0212345678"}));
    QVERIFY(add_contact(a, {"--name", "0001", "--phone", "010-2222-3333", "--top", "직원"}));
    auto d = open(a);
    QTemporaryDir dir;
    // Stands in for the user at the save dialog: it answers with this path and records what the
    // dialog was asked for.
    FileDialogAnswer files(dir.filePath(typed));
    ModalRecorder modals;
    const qint64 mark = server_.journal_mark();
    d->btn_export->click();

    QCOMPARE(files.asked.size(), 1);
    QCOMPARE(files.asked.first().title, QStringLiteral("주소록 엑셀 저장"));
    QCOMPARE(files.asked.first().filter, QStringLiteral("Excel Files (*.xlsx)"));
    QVERIFY(files.asked.first().save);
    QCOMPARE(files.asked.first().proposed, QDir::homePath() + QStringLiteral("/Documents/테바노_주소록_") +
                                               QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                                               QStringLiteral(".xlsx"));
    QCOMPARE(modals.last_plain_text(), QStringLiteral("엑셀 저장이 완료되었습니다."));
    // Lists the whole folder, so a file under a second name or a leftover temporary file would
    // fail the comparison as well.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
    const auto requests = server_.requests(QStringLiteral("/flatformconn/diary.php"), mark, a.usercode);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(form_field(requests.first(), "scale"), QStringLiteral("1000000"));

    const XlsxProbe probe = read_with_openpyxl(dir.filePath(written));
    QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
    QCOMPARE(probe.sheets, 1);
    QCOMPARE(probe.rows.size(), 4);
    QStringList cells;
    for (const auto& row : probe.rows) {
        QStringList line;
        // Each cell becomes its Python type and value, such as "int:3" or "NoneType:", so a number
        // stored as text is told apart from a real number.
        for (const auto& c : row)
            line << c.first + QLatin1Char(':') + c.second.toString();
        cells << line.join(QLatin1Char('|'));
    }
    // The running number is a true integer, counting down from 3. The name "0001" stays text and
    // keeps its zeros, missing fields are empty cells rather than empty strings, and 0212345678
    // appears in its written form 02-1234-5678.
    QCOMPARE(cells, (QStringList{
                        "str:번호|str:대분류|str:중분류|str:이름|str:연락처|str:메모1|str:메모2",
                        "int:3|str:직원|NoneType:|str:0001|str:010-2222-3333|NoneType:|NoneType:",
                        "int:2|NoneType:|NoneType:|NoneType:|str:02-1234-5678|NoneType:|NoneType:",
                        "int:1|str:고객|str:VIP|str:가|str:010-1234-5678|str:서울|str:단골",
                    }));
}

void TestAddressBookDialog::export_cancelled()
{
    REQUIRE_ACCOUNT(a, account(3));
    auto d = open(a);
    FileDialogAnswer files;
    ModalRecorder modals;
    const qint64 mark = server_.journal_mark();
    d->btn_export->click();
    QCOMPARE(files.asked.size(), 1);
    QCOMPARE(modals.shown.size(), 0);
    // The file name is asked for before the contacts are fetched, so cancelling costs no request.
    QCOMPARE(server_.requests(QStringLiteral("/flatformconn/diary.php"), mark, a.usercode).size(), 0);
}

// Crosses both long-running buttons with two moments of cancelling: while the reply is still
// awaited, and while the contacts are already being worked through.
void TestAddressBookDialog::stop_data()
{
    QTest::addColumn<bool>("export_file");
    QTest::addColumn<bool>("held_at_a_row");
    QTest::addRow("목록전체추가 awaiting the reply") << false << false;
    QTest::addRow("목록전체추가 reading the contacts") << false << true;
    QTest::addRow("엑셀저장 awaiting the reply") << true << false;
    QTest::addRow("엑셀저장 writing the rows") << true << true;
}

// Presses "취소" during the work and expects no result, no message and no file. The work is kept
// busy by a delayed reply or by a hold among the 40 contacts, so the press cannot come too late.
void TestAddressBookDialog::stop()
{
    QFETCH(bool, export_file);
    QFETCH(bool, held_at_a_row);
    REQUIRE_ACCOUNT(a, account(40));
    auto d = open(a);
    // The dialog is shown because the timer below waits for the cancel button's isVisible(), which
    // stays false inside a window that was never shown.
    d->show();
    auto* out = collect(*d);
    QTemporaryDir dir;
    FileDialogAnswer files(dir.filePath(QStringLiteral("주소록.xlsx")));
    ModalRecorder modals;
    std::unique_ptr<StopPointHold> hold;
    if (held_at_a_row)
        hold = std::make_unique<StopPointHold>(20);
    else
        QVERIFY(
            server_.set_fault(QStringLiteral("/flatformconn/diary.php"), QStringLiteral("delay"), a.usercode, 15000));
    QPushButton* start = export_file ? d->btn_export : d->btn_all_add;

    // The button's click runs until the work ends: "취소" is pressed from within, as soon as it shows.
    bool pressed = false;
    // The click on the start button does not return until the work ends, so the press has to come
    // from a timer, which fires from the event processing that the dialog does during the work.
    QTimer presser;
    connect(&presser, &QTimer::timeout, d.get(), [&] {
        auto* cancel = d->loading->findChild<QPushButton*>(QStringLiteral("loading_cancel"));
        // Tries again at the next tick until the button can be pressed and, if a hold is used,
        // until the work has reached it. An earlier press would cancel at a different stage from
        // the one the data row names.
        if (!cancel || !cancel->isVisible() || !cancel->isEnabled() || (hold && !hold->reached()))
            return;
        // Stopped before the press, so that a further tick during the click cannot press a second
        // time.
        presser.stop();
        QTest::mouseClick(cancel, Qt::LeftButton);
        pressed = true;
        if (hold)
            hold->release();
    });
    presser.start(10);
    QTest::mouseClick(start, Qt::LeftButton);
    presser.stop();
    // Removes the delay before the button is used again below. It runs for the held rows too,
    // where no fault was set.
    QVERIFY(server_.clear_faults(QStringLiteral("/flatformconn/diary.php"), a.usercode));

    QVERIFY(pressed);
    QVERIFY(out->isEmpty());
    QVERIFY(modals.shown.isEmpty());
    QVERIFY(d->isEnabled());
    QVERIFY(d->loading->isHidden());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());

    // Nothing is left half done: the same button works as before.
    QTest::mouseClick(start, Qt::LeftButton);
    // The second run has to deliver the full result: the file under its name, or all 40 contacts
    // in one emission.
    if (export_file) {
        QCOMPARE(modals.last_plain_text(), QStringLiteral("엑셀 저장이 완료되었습니다."));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("주소록.xlsx")});
    } else {
        QCOMPARE(out->size(), 1);
        QCOMPARE(out->first().total_count, 40);
    }
}

// Two paths that cannot be written: one in a folder that does not exist, and one where a folder
// already has the file's name.
void TestAddressBookDialog::export_unwritable_data()
{
    QTest::addColumn<QString>("target");
    QTest::addRow("folder missing") << "missing/book.xlsx";
    QTest::addRow("a folder of that name") << "taken.xlsx";
}

void TestAddressBookDialog::export_unwritable()
{
    QFETCH(QString, target);
    REQUIRE_ACCOUNT(a, account(20));
    auto d = open(a);
    QTemporaryDir dir;
    // Created for both data rows, so that the folder listing at the end can be the same for both.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.xlsx")));
    FileDialogAnswer files(dir.filePath(target));
    ModalRecorder modals;
    LogCapture log;
    d->btn_export->click();
    // The file named, as the save dialog gave it.
    const QString shown = modals.last_plain_text();
    // The beginning and the end are compared separately because the temporary folder's path lies
    // between them. The end uses native separators, so on Windows it is "\missing\book.xlsx".
    QVERIFY2(
        shown.startsWith(QStringLiteral("엑셀 저장 실패 관리자에게 문의하세요.<br />파일을 저장할 수 없습니다 : ")) &&
            shown.endsWith(QDir::toNativeSeparators(QLatin1Char('/') + target)),
        qPrintable(shown));
    QCOMPARE(log.matching(QStringLiteral("ERROR"), QStringLiteral("[error] export_excel 엑셀 저장 실패: ")).size(), 1);
    // The failed export has neither created the missing folder nor left a partial file behind, and
    // the check after it shows that the existing folder was not replaced.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"taken.xlsx"});
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken.xlsx"))).isDir());
    QVERIFY(d->isEnabled());
}

// A refused request, a body that cannot be parsed and a body whose code has the wrong type must
// look the same to the user.
void TestAddressBookDialog::failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("HTTP 500") << "http500";
    QTest::addRow("not JSON") << "notjson";
    QTest::addRow("code as text") << "codetext";
}

// Runs paging, adding everything and exporting against one fault. Each must show its own message,
// write one error to the log and leave the dialog usable.
void TestAddressBookDialog::failures()
{
    QFETCH(QString, kind);
    REQUIRE_ACCOUNT(a, account(31));
    auto d = open(a);
    // This search succeeds because the fault is set afterwards; it provides the state that the
    // failed page change must preserve.
    d->btn_search->click();
    const QStringList shown = column(d->table, 1);
    QVERIFY(server_.set_fault(QStringLiteral("/flatformconn/diary.php"), kind, a.usercode));
    auto* out = collect(*d);
    LogCapture log;
    QTemporaryDir dir;
    FileDialogAnswer files(dir.filePath(QStringLiteral("book")));
    ModalRecorder modals;

    // A page that cannot be fetched leaves the table, the page list and the total as they were.
    d->page_combo->setCurrentIndex(2);
    QCOMPARE(column(d->table, 1), shown);
    // The combo had already moved to page 3 when the fetch failed, so the dialog has to set it
    // back. The single error logged below shows that setting it back started no further search.
    QCOMPARE(d->page_combo->currentText(), QStringLiteral("1"));
    QCOMPARE(d->current_page, 1);
    QCOMPARE(d->total_label->text(), QStringLiteral("전체 3"));
    QCOMPARE(modals.last_plain_text(), QStringLiteral("주소록 검색 실패. 관리자에게 문의하세요."));
    QCOMPARE(log.matching(QStringLiteral("ERROR"), QStringLiteral("search_address_book 에러 : ")).size(), 1);

    d->btn_all_add->click();
    QCOMPARE(out->size(), 0);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("주소록 전체 등록 실패. 관리자에게 문의하세요."));
    QCOMPARE(log.matching(QStringLiteral("ERROR"), QStringLiteral("주소록 전체 등록 실패 : ")).size(), 1);
    QVERIFY(d->isEnabled());
    QVERIFY(d->loading->isHidden());

    d->btn_export->click();
    // The message ends here without a file name, unlike the one for a path that cannot be written,
    // because the failure came from the service.
    QCOMPARE(modals.last_plain_text(), QStringLiteral("엑셀 저장 실패 관리자에게 문의하세요."));
    QCOMPARE(log.matching(QStringLiteral("ERROR"), QStringLiteral("[error] export_excel 엑셀 저장 실패: ")).size(), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    QVERIFY(d->isEnabled());
    QVERIFY(server_.clear_faults(QStringLiteral("/flatformconn/diary.php"), a.usercode));
}

// Group lists fail quietly, with an entry in the log and no message box, and the search stays
// usable without them.
void TestAddressBookDialog::group_failures()
{
    REQUIRE_ACCOUNT(a, account(31));
    // Set before the dialog is opened, because the constructor already asks for the top groups.
    QVERIFY(server_.set_fault(QStringLiteral("/flatformconn/group.php"), QStringLiteral("notjson"), a.usercode));
    LogCapture log;
    ModalRecorder modals;
    auto d = open(a);
    // After a failed first load the combo lacks even its heading entry, so the search must cope
    // with a combo that has no current item. It then sends an empty toptree.
    QCOMPARE(d->main_category->count(), 0);
    QCOMPARE(modals.shown.size(), 0);
    QCOMPARE(log.matching(QStringLiteral("ERROR"), QStringLiteral("load_main_categories 에러 : ")).size(), 1);
    // Without top groups the search asks for every contact.
    const qint64 mark = server_.journal_mark();
    d->btn_search->click();
    const auto requests = server_.requests(QStringLiteral("/flatformconn/diary.php"), mark, a.usercode);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(form_field(requests.first(), "toptree"), QString());
    QCOMPARE(d->total_label->text(), QStringLiteral("전체 3"));

    // Once the top groups came, a failing sub-group list holds only its first entry.
    QVERIFY(server_.clear_faults(QStringLiteral("/flatformconn/group.php"), a.usercode));
    // Loads the groups again on the same dialog; a search does not do so by itself.
    d->load_main_categories();
    QVERIFY(d->main_category->count() > 2);
    QVERIFY(server_.set_fault(QStringLiteral("/flatformconn/group.php"), QStringLiteral("http500"), a.usercode));
    // Index 1 is the first real group, the heading being at 0, so this sends a sub-group request,
    // which now fails.
    d->main_category->setCurrentIndex(1);
    QCOMPARE(combo_texts(d->sub_category), QStringList{"중분류"});
    QCOMPARE(log.matching(QStringLiteral("ERROR"), QStringLiteral("load_sub_categories 에러 : ")).size(), 1);
    // And a later failing top-group list keeps what it held.
    const QStringList tops = combo_texts(d->main_category);
    d->load_main_categories();
    QCOMPARE(combo_texts(d->main_category), tops);
    QCOMPARE(modals.shown.size(), 0);
    QVERIFY(server_.clear_faults(QStringLiteral("/flatformconn/group.php"), a.usercode));
}

// Names the path to delay and the action that calls it. The two group actions share one path, so
// the path alone could not tell them apart.
void TestAddressBookDialog::time_outs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("action");
    QTest::addRow("top groups") << "/flatformconn/group.php"
                                << "top";
    QTest::addRow("sub groups") << "/flatformconn/group.php"
                                << "sub";
    QTest::addRow("search") << "/flatformconn/diary.php"
                            << "search";
    QTest::addRow("export") << "/flatformconn/diary.php"
                            << "export";
}

// The service accepts the call and answers only after the limit: the call fails as it would without a
// connection, where without the limit the late reply would have been taken. The limit is lowered so the case does not
// wait half a minute; the real one is checked below.
void TestAddressBookDialog::time_outs()
{
    QFETCH(QString, path);
    QFETCH(QString, action);
    REQUIRE_ACCOUNT(a, account(31));
    auto d = open(a);
    d->btn_search->click();
    const QStringList shown = column(d->table, 1);
    const QStringList tops = combo_texts(d->main_category);
    // Lowered only after the search above has succeeded under the normal limit. With 300 ms
    // against a delay of 6000 ms, the limit always comes first.
    d->timeout_ms = 300;
    QVERIFY(server_.set_fault(path, QStringLiteral("delay"), a.usercode, 6000));
    LogCapture log;
    QTemporaryDir dir;
    FileDialogAnswer files(dir.filePath(QStringLiteral("book.xlsx")));
    ModalRecorder modals;

    if (action == QLatin1String("top")) {
        d->load_main_categories();
        QCOMPARE(combo_texts(d->main_category), tops);
        QCOMPARE(modals.shown.size(), 0);
        QCOMPARE(log.matching(QStringLiteral("ERROR"), QStringLiteral("load_main_categories 에러 : ")).size(), 1);
    } else if (action == QLatin1String("sub")) {
        // The sub-group list is cut down to its heading, while a failing top-group list keeps its
        // entries: sub groups of the previously chosen group would be wrong under the new one.
        d->main_category->setCurrentIndex(1);
        QCOMPARE(combo_texts(d->sub_category), QStringList{"중분류"});
        QCOMPARE(log.matching(QStringLiteral("ERROR"), QStringLiteral("load_sub_categories 에러 : ")).size(), 1);
    } else if (action == QLatin1String("search")) {
        // The page change fails as it does for a bad reply: the rows stay and the combo goes back
        // to page 1.
        d->page_combo->setCurrentIndex(1);
        QCOMPARE(column(d->table, 1), shown);
        QCOMPARE(d->page_combo->currentText(), QStringLiteral("1"));
        QCOMPARE(modals.last_plain_text(), QStringLiteral("주소록 검색 실패. 관리자에게 문의하세요."));
    } else {
        d->btn_export->click();
        QCOMPARE(modals.last_plain_text(), QStringLiteral("엑셀 저장 실패 관리자에게 문의하세요."));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        QVERIFY(d->isEnabled());
    }
    QVERIFY(server_.clear_faults(path, a.usercode));
}

// The dialog's own limit, untouched; the suite shortens every limit (TEVANO_TEST_TIME_LIMIT_MS) so the
// silence ends in seconds.
void TestAddressBookDialog::real_limit_on_a_silent_service()
{
    QCOMPARE(AddressBookDialog::REQUEST_TIMEOUT_MS, 30 * 1000);
    // The limit that applies in this run, which the suite may have shortened. The delay below is
    // built from it and stays 5 seconds longer, so the reply comes too late whatever the limit is.
    const int limit = effective_time_limit_ms(AddressBookDialog::REQUEST_TIMEOUT_MS);
    REQUIRE_ACCOUNT(a, account(31));
    auto d = open(a);
    // A new dialog starts with the full constant; the shortening is not visible in the field
    // itself.
    QCOMPARE(d->timeout_ms, AddressBookDialog::REQUEST_TIMEOUT_MS);
    QVERIFY(server_.set_fault(QStringLiteral("/flatformconn/diary.php"), QStringLiteral("delay"), a.usercode,
                              limit + 5000));
    ModalRecorder modals;
    d->btn_search->click();
    QCOMPARE(modals.last_plain_text(), QStringLiteral("주소록 검색 실패. 관리자에게 문의하세요."));
    // No earlier search succeeded in this dialog, so the state left after the failure is an empty
    // table.
    QCOMPARE(d->table->rowCount(), 0);
    QVERIFY(server_.clear_faults(QStringLiteral("/flatformconn/diary.php"), a.usercode));
}

// The class is declared in this source file, not in a header, so its moc file has to be included
// here as well for the Q_OBJECT parts to be defined.
TEVANO_TEST_MAIN(TestAddressBookDialog)
#include "test_address_book_dialog.moc"
