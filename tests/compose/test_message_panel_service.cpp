/*
 * Drives the left message panel against a development server, checking what the user sees and what
 * the server received. Tests usually create an account, build a panel from its record, click the
 * real buttons, then read the combo box, the recorded modals, the captured log and the server's
 * journal. The client is shared by all tests, so journal queries and faults are narrowed by the
 * account's usercode. Results are checked straight after a click or construction, without waiting,
 * which relies on the panel finishing its service call before it returns; only the browser checks
 * wait.
 */
#include "config/kor.h"
#include "config/logger.h"
#include "devserver_client.h"
#include "lib/http_session.h"
#include "lib/service_call.h"
#include "lib/time_limit.h"
#include "log_capture.h"
#include "test_support.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/messagepanel_left.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// What the panel reads of the account record.
QVariantMap record_of(const DevAccount& account)
{
    // The usercode has to be the one the server stored: the panel sends it with its requests, and
    // the journal queries and faults below are matched on it.
    return {{QStringLiteral("usercode"), account.usercode},
            {QStringLiteral("userid"), account.userid},
            {QStringLiteral("money"), QStringLiteral("1000000")},
            {QStringLiteral("dealerinfo"), QVariantMap{{QStringLiteral("use_split"), QStringLiteral("Y")}}},
            {QStringLiteral("defaultmenu"), QStringLiteral("sms")}};
}

// Flattens each entry to "text=data", so one list comparison covers the labels, the hidden values
// and their order. An entry without data, such as the prompt, ends in a bare "=".
QStringList items(QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i) + QLatin1Char('=') + combo->itemData(i).toString();
    return out;
}

int saved_messages(DevServerClient& server, const DevAccount& account)
{
    // A missing or non-numeric count gives -1, so it can't pass for the 0 that the refused saves
    // expect.
    return server.stored_account(account).value(QStringLiteral("mymsgs")).toInt(-1);
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot named with the suffix
// _data first to fill the rows of its test. The two names must stay in step, or QFETCH finds no
// data. Helpers belong in the plain private section, because a slot without arguments would be run
// as a test.
class TestMessagePanelService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sender_list_data();
    void sender_list();
    void reload_selects_the_default_again();
    void add_number_page_opens_once();
    void sender_list_failures_data();
    void sender_list_failures();
    void sender_list_time_limit_data();
    void sender_list_time_limit();
    void save_message();
    void save_refused_and_failed();
    void panel_in_the_main_window();

private:
    DevAccount account(const DevAccountOptions& options = DevAccountOptions());
    DevAccount account_with_senders(const QStringList& senders);
    DevServerClient server_;
};

void TestMessagePanelService::initTestCase()
{
    // A failure here makes Qt Test give up on the other tests, so a server that can't be used is
    // reported once, with its reason.
    QVERIFY2(server_.available(), qPrintable(server_.missing()));
    setup_logger();
}

DevAccount TestMessagePanelService::account(const DevAccountOptions& options)
{
    return server_.create_account(options, QStringLiteral("panel"));
}

DevAccount TestMessagePanelService::account_with_senders(const QStringList& senders)
{
    // No default sender is named here. The tests using this helper expect the first number of the
    // list to be selected after a load.
    DevAccountOptions options;
    options.senders = senders;
    return account(options);
}

void TestMessagePanelService::sender_list_data()
{
    QTest::addColumn<QStringList>("senders");
    QTest::addColumn<QStringList>("defaults");
    QTest::addColumn<QStringList>("shown");
    // The index counts the prompt as 0, so the first sender is 1. With 0212345678 and 01011112222,
    // the default 01011112222 is at 2; with no senders the prompt itself stays current.
    QTest::addColumn<int>("current");
    const QString prompt = QStringLiteral("발신번호선택=");
    const QString add = QStringLiteral("발신번호 추가하기=addPhone");
    QTest::addRow("one default") << QStringList{"0212345678", "01011112222"} << QStringList{"01011112222"}
                                 << QStringList{prompt, "02-1234-5678=0212345678", "010-1111-2222=01011112222", add}
                                 << 2;
    QTest::addRow("two defaults, the later wins")
        << QStringList{"01011112222", "0311234567", "15881234"} << QStringList{"01011112222", "0311234567"}
        << QStringList{prompt, "010-1111-2222=01011112222", "031-123-4567=0311234567", "1588-1234=15881234", add} << 2;
    QTest::addRow("none") << QStringList() << QStringList() << QStringList{prompt, add} << 0;
}

void TestMessagePanelService::sender_list()
{
    QFETCH(QStringList, senders);
    QFETCH(QStringList, defaults);
    QFETCH(QStringList, shown);
    QFETCH(int, current);
    DevAccountOptions options;
    options.senders = senders;
    // The defaults column is split into the first value and the rest. For the row without
    // defaults, value(0) gives an empty string and mid(1) an empty list, so neither needs a check.
    options.default_sender = defaults.value(0);
    options.more_default_senders = defaults.mid(1);
    REQUIRE_ACCOUNT(a, account(options));
    // Taken after the account exists and before the panel is built, so the single request counted
    // below is the one construction sends.
    const qint64 mark = server_.journal_mark();

    ModalRecorder modals;
    MessagePanelLeft panel(record_of(a));
    QCOMPARE(modals.shown.size(), 0);
    QCOMPARE(items(panel.sender_combo), shown);
    QCOMPARE(panel.sender_combo->currentIndex(), current);

    const auto requests = server_.requests(QStringLiteral("/flatformconn/sendphone.php"), mark, a.usercode);
    // QCOMPARE returns from the test on a mismatch, so first() below is not reached with an empty
    // list.
    QCOMPARE(requests.size(), 1);
    const QJsonObject form = requests.first().value(QStringLiteral("form")).toObject();
    QCOMPARE(form.value(QStringLiteral("mode")).toString(), QStringLiteral("list"));
    QCOMPARE(form.value(QStringLiteral("usercode")).toString(), a.usercode);
    QCOMPARE(requests.first().value(QStringLiteral("user_agent")).toString(), QStringLiteral("Tevano PC"));
    // The panel's own session: the login's cookie is not in it.
    QVERIFY(requests.first().value(QStringLiteral("cookies")).toArray().isEmpty());
}

void TestMessagePanelService::reload_selects_the_default_again()
{
    REQUIRE_ACCOUNT(a, account_with_senders(QStringList{"01011112222", "01033334444"}));
    ModalRecorder modals;
    MessagePanelLeft panel(record_of(a));
    QCOMPARE(panel.sender_combo->currentData().toString(), QStringLiteral("01011112222"));
    // Index 2 is the second sender, which is not the default. Without this move the check after
    // the refresh would pass even if the reload left the selection alone.
    panel.sender_combo->setCurrentIndex(2);
    QCOMPARE(panel.sender_combo->currentData().toString(), QStringLiteral("01033334444"));
    QTest::mouseClick(panel.btn_refresh_sender, Qt::LeftButton);
    QCOMPARE(panel.sender_combo->currentData().toString(), QStringLiteral("01011112222"));
    // The prompt, two senders and the add item make 4. A reload that appended to the old entries
    // instead of replacing them would give more.
    QCOMPARE(panel.sender_combo->count(), 4);
    QCOMPARE(modals.shown.size(), 0);
}

void TestMessagePanelService::add_number_page_opens_once()
{
    REQUIRE_ACCOUNT(a, account_with_senders(QStringList{"01011112222"}));
    StandInBrowser browser;
    ModalRecorder modals;
    MessagePanelLeft panel(record_of(a));
    // The add item is the last entry, and making it current is what opens the page; no button is
    // clicked.
    panel.sender_combo->setCurrentIndex(panel.sender_combo->count() - 1);
    QCOMPARE(panel.sender_combo->currentData().toString(), QStringLiteral("addPhone"));
    const QStringList opened = browser.wait_for_arguments(1);
    QCOMPARE(opened, QStringList{server_.home_url() + QStringLiteral("/myinfo/phonelist.html")});
    // The list stays on the item; a rebuild never makes it current, so nothing opens again.
    panel.get_sendphone_list();
    QCOMPARE(panel.sender_combo->currentData().toString(), QStringLiteral("01011112222"));
    // The second page also shows that the rebuild opened nothing. Had it opened the phone list
    // again, that address would have taken the second place and the last entry would not be the
    // deny list.
    QTest::mouseClick(panel.btn_reject_manage, Qt::LeftButton);
    const QStringList later = browser.wait_for_arguments(2);
    QCOMPARE(later.size(), 2);
    QCOMPARE(later.last(), server_.home_url() + QStringLiteral("/tevanomsglist/denylist.html"));
}

void TestMessagePanelService::sender_list_failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("unknown_account");
    // Tells apart two kinds of failure: a reply that parses but carries the wrong code is only
    // shown to the user, while an HTTP error or unreadable body is also logged as critical.
    QTest::addColumn<bool>("logged");
    QTest::addRow("code other than 200") << QString() << true << false;
    QTest::addRow("code as text") << QStringLiteral("codetext") << false << false;
    QTest::addRow("HTTP 500") << QStringLiteral("http500") << false << true;
    QTest::addRow("not JSON") << QStringLiteral("notjson") << false << true;
}

// Every failure is said, and the list keeps what it held.
void TestMessagePanelService::sender_list_failures()
{
    QFETCH(QString, fault);
    QFETCH(bool, unknown_account);
    QFETCH(bool, logged);
    REQUIRE_ACCOUNT(a, account_with_senders(QStringList{"01011112222", "01033334444"}));
    ModalRecorder modals;
    MessagePanelLeft panel(record_of(a));
    // The selection is moved off the default on purpose. A failed refresh that still rebuilt the
    // list would put it back on index 1, and the index check below would notice.
    panel.sender_combo->setCurrentIndex(2);
    const QStringList before = items(panel.sender_combo);
    QCOMPARE(before.size(), 4);

    // The panel was built with the valid usercode, so it already holds a full list. Changing its
    // field afterwards makes only the refresh ask for an unknown account.
    if (unknown_account)
        panel.usercode = QStringLiteral("NO-SUCH-ACCOUNT");
    else
        QVERIFY(server_.set_fault(QStringLiteral("/flatformconn/sendphone.php"), fault, a.usercode));
    LogCapture log;
    QTest::mouseClick(panel.btn_refresh_sender, Qt::LeftButton);
    // Cleared before the checks, because a failing QCOMPARE leaves the function at once and would
    // skip a later cleanup.
    server_.clear_faults(QStringLiteral("/flatformconn/sendphone.php"), a.usercode);

    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("발신번호 목록 불러오기 실패"));
    QCOMPARE(items(panel.sender_combo), before);
    QCOMPARE(panel.sender_combo->currentIndex(), 2);
    QCOMPARE(log.matching(QStringLiteral("CRITICAL"), QStringLiteral("[ERR] 발신번호 불러오기 실패 : ")).size(),
             logged ? 1 : 0);
}

void TestMessagePanelService::sender_list_time_limit_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addRow("a service that never answers") << "delay";
    QTest::addRow("a service that trickles its answer") << "trickle";
}

// A service that takes the request and does not finish its reply holds the panel for the limit, not for
// ever, even while the panel is built after the login; bytes that keep coming do not stretch the limit.
// The suite shortens the limit (TEVANO_TEST_TIME_LIMIT_MS); the panel's own limit is the real one.
void TestMessagePanelService::sender_list_time_limit()
{
    QFETCH(QString, fault);
    // Pins the real limit at 30 seconds, since the waits below are measured against the shortened
    // one.
    QCOMPARE(kServiceCallTimeoutMs, 30 * 1000);
    const int limit = effective_time_limit_ms(kServiceCallTimeoutMs);
    REQUIRE_ACCOUNT(a, account_with_senders(QStringList{"01011112222"}));
    // Either way the reply is whole only long after the limit: three limits of silence, or a byte every
    // quarter limit.
    const bool trickle = fault == QLatin1String("trickle");
    // The last argument depends on the fault. With a limit of 2000 ms, "delay" gets 6000 and
    // "trickle" gets 500. A timer restarted by each byte would never fire at 500 ms gaps, so the
    // trickle row needs a limit on the whole call. The fault must be set before the panel exists,
    // because the constructor sends the request.
    QVERIFY(server_.set_fault(QStringLiteral("/flatformconn/sendphone.php"), fault, a.usercode,
                              trickle ? limit / 4 : limit * 3));
    LogCapture log;
    ModalRecorder modals;
    QElapsedTimer clock;
    clock.start();
    MessagePanelLeft panel(record_of(a));
    const qint64 waited = clock.elapsed();
    server_.clear_faults(QStringLiteral("/flatformconn/sendphone.php"), a.usercode);
    qInfo("the sender list gave up after %lld ms of a %d ms limit", waited, limit);
    QCOMPARE(panel.request_timeout_ms, kServiceCallTimeoutMs);
    // The bound is loose to allow for slow machines, yet still below the three limits after which
    // the delayed reply would arrive.
    QVERIFY2(waited < limit * 3, qPrintable(QString::number(waited)));
    QCOMPARE(modals.shown.size(), 1);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("발신번호 목록 불러오기 실패"));
    QCOMPARE(log.matching(QStringLiteral("CRITICAL"), QStringLiteral("시간 초과")).size(), 1);
    // A filled list would count 3 here: prompt, one sender and the add item. A single entry shows
    // that nothing from the failed load was added.
    QCOMPARE(panel.sender_combo->count(), 1);

    // Answered again, the same panel fills its list.
    QTest::mouseClick(panel.btn_refresh_sender, Qt::LeftButton);
    QCOMPARE(panel.sender_combo->currentData().toString(), QStringLiteral("01011112222"));
}

void TestMessagePanelService::save_message()
{
    REQUIRE_ACCOUNT(a, account());
    ModalRecorder modals;
    MessagePanelLeft panel(record_of(a));
    // One mark covers both clicks, so the single request found later also confirms that the empty
    // save sent nothing.
    const qint64 mark = server_.journal_mark();

    // Nothing to save: said, and nothing sent.
    QTest::mouseClick(panel.btn_save_msg, Qt::LeftButton);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("문자 내용이 없습니다."));
    QCOMPARE(server_.requests(QStringLiteral("/flatformconn/mymsg.php"), mark, a.usercode).size(), 0);

    // The title goes with it also while hidden for SMS; the text goes as typed, reserved characters included.
    const QString title = QStringLiteral("할인 & 행사 +1");
    // In a form body an unescaped "&" ends the field, "+" reads as a space and "%" starts an
    // escape. The comparisons below match only if the panel encodes all of these, and the line
    // breaks must survive too.
    const QString text = QStringLiteral("(광고)봄맞이 50% 할인!\n[이름]님 = 100% 당첨?\n무료거부0801234567");
    panel.title_edit->setText(title);
    panel.content_edit->setPlainText(text);
    QTest::mouseClick(panel.btn_save_msg, Qt::LeftButton);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("문자내용이 저장되었습니다."));

    const auto requests = server_.requests(QStringLiteral("/flatformconn/mymsg.php"), mark, a.usercode);
    QCOMPARE(requests.size(), 1);
    const QJsonObject form = requests.first().value(QStringLiteral("form")).toObject();
    QCOMPARE(form.value(QStringLiteral("mode")).toString(), QStringLiteral("add"));
    QCOMPARE(form.value(QStringLiteral("usercode")).toString(), a.usercode);
    QCOMPARE(form.value(QStringLiteral("title")).toString(), title);
    QCOMPARE(form.value(QStringLiteral("msg")).toString(), text);
    QCOMPARE(saved_messages(server_, a), 1);
}

void TestMessagePanelService::save_refused_and_failed()
{
    REQUIRE_ACCOUNT(a, account());
    ModalRecorder modals;
    MessagePanelLeft panel(record_of(a));
    LogCapture log;

    // Blank text is not empty to the panel; the service refuses it.
    panel.content_edit->setPlainText(QStringLiteral("   \n "));
    QTest::mouseClick(panel.btn_save_msg, Qt::LeftButton);
    QCOMPARE(modals.last_plain_text(), QStringLiteral("문자내용 저장 실패"));

    panel.content_edit->setPlainText(QStringLiteral("저장될 수 없는 글"));
    for (const QString& fault : {QStringLiteral("http500"), QStringLiteral("notjson")}) {
        QVERIFY(server_.set_fault(QStringLiteral("/flatformconn/mymsg.php"), fault, a.usercode));
        // Counted afresh in each round, so each failed save has to show exactly one message of its
        // own. The text alone would not prove it, as the previous round left the same one.
        const int shown = modals.shown.size();
        QTest::mouseClick(panel.btn_save_msg, Qt::LeftButton);
        QCOMPARE(modals.shown.size(), shown + 1);
        QCOMPARE(modals.last_plain_text(), QStringLiteral("문자내용 저장 실패"));
    }
    server_.clear_faults(QStringLiteral("/flatformconn/mymsg.php"), a.usercode);
    // Three saves failed but only two are logged: the refusal of the blank text is shown to the
    // user without a critical entry.
    QCOMPARE(log.matching(QStringLiteral("CRITICAL"), QStringLiteral("[ERR] add_mymsg 실패 : ")).size(), 2);
    QCOMPARE(saved_messages(server_, a), 0);
}

// The content area builds the panel before its first message screen and keeps it across pages.
void TestMessagePanelService::panel_in_the_main_window()
{
    REQUIRE_ACCOUNT(a, account_with_senders(QStringList{"01011112222"}));
    ModalRecorder modals;
    MainWindow w(record_of(a), std::make_shared<HttpSession>());
    w.show();
    // Fetched once and used after every page change below, so the test depends on the panel object
    // staying alive. If a page change rebuilt it, this pointer would dangle.
    MessagePanelLeft* panel = w.main_content->left_panel;
    QVERIFY(panel);
    QCOMPARE(modals.shown.size(), 0);
    QCOMPARE(panel->sender_combo->currentData().toString(), QStringLiteral("01011112222"));

    w.load_page(QStringLiteral("lms"));
    panel->title_edit->setText(QStringLiteral("제목"));
    // The limit counts bytes, and this syllable takes two. 75 of them make 150, over the 90
    // allowed for SMS, so going back to the SMS page cuts the text to 45 and says so.
    panel->content_edit->setPlainText(QStringLiteral("가").repeated(75));
    panel->chk_reserve->setChecked(true);
    // The hours start at "00", so index 9 is the entry "09" checked after the page changes.
    panel->hour_combo->setCurrentIndex(9);
    w.load_page(QStringLiteral("menuBtn4"));
    QVERIFY(w.main_content->current_widget);
    w.load_page(QStringLiteral("sms"));
    QCOMPARE(panel->content_edit->toPlainText(), QStringLiteral("가").repeated(45));
    QCOMPARE(modals.last_plain_text(), QStringLiteral("90 바이트를 초과할 수 없습니다."));
    QCOMPARE(panel->title_edit->text(), QStringLiteral("제목"));
    QVERIFY(panel->chk_reserve->isChecked());
    QCOMPARE(panel->hour_combo->currentText(), QStringLiteral("09"));
    QCOMPARE(panel->sender_combo->currentData().toString(), QStringLiteral("01011112222"));
    w.close();
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it, or the test would not link.
TEVANO_TEST_MAIN(TestMessagePanelService)
#include "test_message_panel_service.moc"
