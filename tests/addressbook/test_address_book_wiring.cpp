// The address book reached from the recipient list: the "주소록" button, the batches it hands to
// add_row_table, and the balance check on a whole address book.
#include "devserver_client.h"
#include "lib/dialog/address_book_dialog.h"
#include "lib/http_session.h"
#include "lib/loading_widget.h"
#include "lib/mytable.h"
#include "test_support.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_right/messagepanel_right.h"
#include "ui/tabs/normal_send.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The login record a main window is built from. The caller varies only the account and the money;
// pay_sms stays at 20, which is the price the balance test counts with.
QVariantMap record_of(const DevAccount& a, const QString& money)
{
    return {{QStringLiteral("usercode"), a.usercode},
            {QStringLiteral("userid"), a.userid},
            {QStringLiteral("company"), QStringLiteral("테스트")},
            {QStringLiteral("money"), money},
            {QStringLiteral("pay_sms"), QStringLiteral("20")},
            {QStringLiteral("pay_lms"), QStringLiteral("50")},
            {QStringLiteral("pay_mms"), QStringLiteral("200")},
            {QStringLiteral("defaultmenu"), QStringLiteral("sms")},
            {QStringLiteral("dealerinfo"), QVariantMap{}}};
}

// The main window a login would open, so the tab reaches its panel's counters.
std::unique_ptr<MainWindow> main_window_for(const QVariantMap& record)
{
    // The window is shown and its pending events are handled before it is returned, so a test
    // starts with a window that has been through its first layout.
    auto window = std::make_unique<MainWindow>(record, std::make_shared<HttpSession>());
    window->show();
    QApplication::processEvents();
    return window;
}

// Plays `inside` in the address book when the tab opens it; message boxes get their button.
void answer_address_book(ModalRecorder& modals, const std::function<void(AddressBookDialog&)>& inside)
{
    // The answer holds its own copy of `inside`, so the caller may pass a temporary. What that
    // function captures by reference is not copied and has to outlive the click that opens the
    // address book.
    modals.answer = [inside](QDialog& dialog) -> int {
        if (auto* book = qobject_cast<AddressBookDialog*>(&dialog)) {
            inside(*book);
            // The book is closed as rejected once `inside` has run, so the rows a test finds in
            // the list come from the add buttons and not from accepting the dialog.
            return QDialog::Rejected;
        }
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            // Takes the first button whatever it says, so the box must have at least one. The
            // click sets the result that the next line hands back.
            box->buttons().first()->click();
            return box->result();
        }
        return QDialog::Rejected;
    };
}

} // namespace

class TestAddressBookWiring : public QObject {
    Q_OBJECT
private slots:
    // A failed check here makes Qt Test skip the test functions, so a missing server gives one
    // clear message instead of a failure per test.
    void initTestCase() { QVERIFY2(server_.available(), qPrintable(server_.missing())); }
    void batches_reach_the_list();
    void whole_book_over_the_balance();

private:
    DevServerClient server_;
};

void TestAddressBookWiring::batches_reach_the_list()
{
    DevAccountOptions options;
    options.contacts = 31;
    REQUIRE_ACCOUNT(a, server_.create_account(options, QStringLiteral("abw")));
    // 가 and 나 have the same number, once with hyphens and once without, and 다 has a number
    // starting with 02. Three rows therefore give one added, one duplicate and one wrong number.
    for (const QStringList& c :
         {QStringList{"--name", "가", "--phone", "010-1234-5678"},
          QStringList{"--name", "나", "--phone", "01012345678"}, QStringList{"--name", "다", "--phone", "02-123-4567"}})
        QVERIFY(server_.admin(QStringList{"add-contact", "--id", a.userid} + c));
    const auto window = main_window_for(record_of(a, QStringLiteral("1000000")));
    MessagePanelRight* panel = window->main_content->right_panel;
    GeneralSendTab* tab = panel->tab1;
    ModalRecorder modals;
    QString title;
    bool has_parent = true;
    answer_address_book(modals, [&](AddressBookDialog& book) {
        title = book.windowTitle();
        has_parent = book.parentWidget() != nullptr;
        book.btn_search->click();
        // The first three rows have to be the contacts added above: the first report counts one
        // wrong and one duplicate number among exactly three.
        for (int row = 0; row < 3; ++row)
            book.set_row_checked(row, true);
        // The order of the two clicks fixes the order of the reports below: the three checked rows
        // first, then the whole book.
        book.btn_select_add->click();
        book.btn_all_add->click();
    });
    tab->btn_address->click();

    QCOMPARE(title, QStringLiteral("Tevano 주소록"));
    QVERIFY(!has_parent);
    const QStringList reports = modals.texts().filter(QStringLiteral("추가하였습니다"));
    QCOMPARE(reports.size(), 2);
    QCOMPARE(plain_warning_text(reports.at(0)),
             QStringLiteral("총 3건 중 1건을 추가하였습니다.<br />(잘못된 번호 : 1건, 중복번호 : 1건)"));
    // 31 generated contacts and the 3 added ones make 34; less one wrong number and one duplicate,
    // 32 are left.
    QCOMPARE(plain_warning_text(reports.at(1)),
             QStringLiteral("총 34건 중 32건을 추가하였습니다.<br />(잘못된 번호 : 1건, 중복번호 : 1건)"));
    // The first batch, then the whole book: the same number may come in two batches.
    QCOMPARE(tab->model->rowCount(), 33);
    // Of the two contacts with the same number 나 is the one kept, and its number, stored as plain
    // digits, arrives with hyphens.
    QCOMPARE(tab->model->row_at(0).at(0), QStringLiteral("나"));
    QCOMPARE(tab->model->row_at(0).at(1), QStringLiteral("010-1234-5678"));
    // Row 1 is the first row of the second batch and repeats the number of row 0: duplicates are
    // dropped within a batch, not against rows already in the list.
    QCOMPARE(tab->model->row_at(1).at(1), QStringLiteral("010-1234-5678"));
    // The label holds markup, so the count is looked for between the end of one tag and the start
    // of the next. A bare 33 could also match inside another number.
    QVERIFY(panel->status_label1->text().contains(QLatin1String(">33<")));
}

void TestAddressBookWiring::whole_book_over_the_balance()
{
    DevAccountOptions options;
    options.contacts = 31;
    REQUIRE_ACCOUNT(a, server_.create_account(options, QStringLiteral("abw")));
    // 600 won pays for 30 messages at 20 won: 31 contacts are one too many.
    const auto window = main_window_for(record_of(a, QStringLiteral("600")));
    GeneralSendTab* tab = window->main_content->right_panel->tab1;
    ModalRecorder modals;
    bool enabled_after = false;
    answer_address_book(modals, [&](AddressBookDialog& book) {
        book.btn_all_add->click();
        // Read inside the callback, while the book is still open, to show that the refused batch
        // leaves it usable: enabled again and with its loading widget hidden.
        enabled_after = book.isEnabled() && book.loading->isHidden();
    });
    tab->btn_address->click();
    QVERIFY(modals.texts().filter(QStringLiteral("문자발송 가능건수가 부족합니다.")).size() == 1);
    // The batch is refused as a whole. 31 x 20 = 620 won is over 600, and not even the 30 contacts
    // that could be paid for are added.
    QCOMPARE(tab->model->rowCount(), 0);
    QVERIFY(enabled_after);
}

TEVANO_TEST_MAIN(TestAddressBookWiring)
#include "test_address_book_wiring.moc"
