/*
 * Runs the signed-in main window against a local development service and checks what the user sees
 * as well as what the service received. A test signs in with an account, clicks buttons or calls
 * slots, then compares labels, visible windows, log text and the service's request journal.
 * Journal marks and log lengths are taken just before the action, so that earlier traffic and log
 * lines do not count. Deletion and the passing of time are driven by hand through small helpers,
 * which lets an hour-long countdown finish at once.
 */
#include "config/cfg.h"
#include "config/kor.h"
#include "config/logger.h"
#include "devserver_client.h"
#include "log_capture.h"
#include "lib/btnmake.h"
#include "lib/func.h"
#include "lib/http_session.h"
#include "test_support.h"
#include "ui/login_body.h"
#include "ui/login_window.h"
#include "ui/bottom_bar.h"
#include "ui/main_content.h"
#include "ui/main_window.h"
#include "ui/top_main_bar.h"
#include "ui/top_menu_bar.h"
#include "web/custom_web_engine_view.h"
#include "web/web_page_loader.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

namespace {

// Flushes before reading so that lines still buffered in the logger are on disk. Callers keep the
// size of one result and cut a later one with mid(). That size counts characters of the decoded
// text, not bytes of the file, so both values have to come from here.
QString app_log()
{
    app_logger()->flush();
    QFile f(qEnvironmentVariable("LOCALAPPDATA") + QStringLiteral("/Tevano/logs/app.log"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Objects released with deleteLater() stay alive until control returns to the event loop, which
// does not happen inside a test function by itself. This carries out the pending deletions now,
// for all receivers, so a QPointer can be checked right afterwards.
void flush_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives null when the current widget is absent or is not a web page, as with the message panels,
// so callers check the result before using it.
QWebEngineView* shown_page(MainWindow& w)
{
    auto* loader = qobject_cast<WebPageLoader*>(w.main_content->current_widget);
    return loader ? loader->webview.data() : nullptr;
}

// Counts visible windows only; a login window that is hidden but still in memory does not add to
// the result.
int login_windows_shown()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<LoginWindow*>(w) && w->isVisible())
            ++n;
    }
    return n;
}

// Calls the countdown slot directly instead of waiting for the timer. One call stands for one
// second, so 3600 calls use up a full hour.
void tick(BottomBar* bar, int times)
{
    for (int i = 0; i < times; ++i)
        bar->update_countdown();
}

// Clears login windows left by a logout so that the next test's count starts from zero.
// topLevelWidgets() returns its own list, so closing windows does not disturb the loop. The flush
// then completes any deletion that closing has posted.
void close_login_windows()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<LoginWindow*>(w))
            w->close();
    }
    flush_deletes();
}

} // namespace

// QtTest runs the private slots in the order declared here. A slot ending in _data is not a test
// itself: it supplies the rows for which the slot of the same name is repeated.
class TestMainWindowService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void demo_login_opens_main_window();
    void menu_from_account_flags_data();
    void menu_from_account_flags();
    void refresh_fetches_balance_without_cookie();
    void refresh_failures_data();
    void refresh_failures();
    void menu_pages_replace_each_other();
    void page_load_is_logged_data();
    void page_load_is_logged();
    void login_hand_off_sequence();
    void logout_button_opens_login();
    void countdown_end_opens_login();
    void second_login_no_second_logout();

private:
    DevServerClient server_;
};

void TestMainWindowService::initTestCase()
{
    // A failure here keeps QtTest from running the test functions at all, so a missing service
    // gives one clear message instead of a row of sign-in errors.
    QVERIFY2(server_.available(), qPrintable(server_.missing()));
    setup_logger();
}

void TestMainWindowService::demo_login_opens_main_window()
{
    // The demo account belongs to the service rather than being created here, so its balance is
    // not known in advance and the checks below cannot name a fixed amount.
    const DevAccount demo = server_.demo_account();
    QVERIFY2(!demo.userid.isEmpty(), "the local service printed no demo account");
    QString why;
    // The caller owns the returned window, which is destroyed when the test ends. A null result
    // means that the sign-in failed, with the reason in why.
    std::unique_ptr<MainWindow> w = sign_in(demo, &why);
    QVERIFY2(w, qPrintable(why));
    QVERIFY(w->isVisible());

    const QString label = w->top_bar->member_label->text();
    // Checks the grouping on its own: 0, 5,000 and 1,234,567 match, while 5000 does not. The
    // comparison after it ties the amount to the money value in the login record.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^테바노 데모님의 잔액 : \\d{1,3}(,\\d{3})* 원$")).match(label).hasMatch(),
        qPrintable(label));
    QCOMPARE(label, QStringLiteral("테바노 데모님의 잔액 : %1 원")
                        .arg(TopMainBar::format_balance(w->user_data.value(QStringLiteral("money")))));
    for (const QString& type : {QStringLiteral("sms"), QStringLiteral("lms"), QStringLiteral("mms")})
        QVERIFY(w->top_menu->buttons.value(type)->isVisible());
    QVERIFY(w->top_menu->buttons.value(QStringLiteral("sms"))->active);
    // The keep-alive page was dropped for the message panels of the default type.
    QVERIFY(!w->main_content->current_widget);
    QCOMPARE(w->main_content->panel_type, QStringLiteral("sms"));
    // The countdown started with the window; the login's keep-alive page may have taken a second or two.
    QVERIFY(w->bottom_bar->timer->isActive());
    // Accepts the untouched 60:00 or any second of minute 59, which allows up to 60 ticks between
    // the start of the countdown and this line.
    QVERIFY2(QRegularExpression(QStringLiteral("^(60:00|로그인 유지 시간: 59 : \\d\\d)$"))
                 .match(w->bottom_bar->countdown_label->text())
                 .hasMatch(),
             qPrintable(w->bottom_bar->countdown_label->text()));
}

void TestMainWindowService::menu_from_account_flags_data()
{
    // Each flag is a key=value string for the account's dealerinfo. The shown column lists the
    // visible buttons from left to right, because the position check walks it in that order.
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("active");
    QTest::addRow("no lms") << QStringList{QStringLiteral("view_lms=N")}
                            << QStringList{QStringLiteral("sms"), QStringLiteral("mms")} << QStringLiteral("sms");
    QTest::addRow("no sms, no lms") << QStringList{QStringLiteral("view_sms=N"), QStringLiteral("view_lms=N")}
                                    << QStringList{QStringLiteral("mms")} << QStringLiteral("mms");
    // With all three message types switched off, sms is still expected to be the active button
    // even though it is not visible.
    QTest::addRow("none") << QStringList{QStringLiteral("view_sms=N"), QStringLiteral("view_lms=N"),
                                         QStringLiteral("view_mms=N")}
                          << QStringList() << QStringLiteral("sms");
}

void TestMainWindowService::menu_from_account_flags()
{
    QFETCH(QStringList, flags);
    QFETCH(QStringList, shown);
    QFETCH(QString, active);
    DevAccountOptions options;
    // Splits at the first equals sign: view_lms=N becomes key view_lms with value N. The second
    // section() call has no end index, so a value that contains another equals sign would stay
    // whole.
    for (const QString& f : flags)
        options.dealerinfo.insert(f.section(QLatin1Char('='), 0, 0), f.section(QLatin1Char('='), 1));
    REQUIRE_ACCOUNT(account, server_.create_account(options));
    QString why;
    std::unique_ptr<MainWindow> w = sign_in(account, &why);
    QVERIFY2(w, qPrintable(why));
    // Lets pending layout and show events run first, since the positions read below are only final
    // after them.
    QApplication::processEvents();
    TopMenuBar* menu = w->top_menu;
    // The flags change visibility, not the number of buttons: hidden ones stay in the map and can
    // still be looked up by type.
    QCOMPARE(menu->buttons.size(), 7);
    for (const QString& type : {QStringLiteral("sms"), QStringLiteral("lms"), QStringLiteral("mms")})
        QCOMPARE(menu->buttons.value(type)->isVisible(), shown.contains(type));
    QVERIFY(menu->buttons.value(active)->active);

    // The shown message buttons sit side by side from the left edge, with no hole where a hidden one was.
    int x = 40;
    // Buttons are spaced 85 apart. In the "no lms" row, sms is expected at 40 and mms at 125, and
    // x ends at 210.
    for (const QString& type : shown) {
        QCOMPARE(menu->buttons.value(type)->x(), x);
        x += 85;
    }
    // The next menu button follows the last shown one. For "no lms" that is 210 + 24 + 35 = 269;
    // with no message button shown, x is still 40 and the result is 99.
    QCOMPARE(menu->buttons.value(QStringLiteral("menuBtn4"))->x(), x + 24 + 35);

    // The buttons that are left still load their content.
    for (const QString& type : shown) {
        // The panel type is read straight after the click with no wait, so switching panels has to
        // finish inside the click handler.
        QTest::mouseClick(menu->buttons.value(type), Qt::LeftButton);
        QCOMPARE(w->main_content->panel_type, type);
        QVERIFY(!w->main_content->current_widget);
    }
    QTest::mouseClick(menu->buttons.value(QStringLiteral("menuBtn7")), Qt::LeftButton);
    QVERIFY(shown_page(*w));
    // The view exists right after the click, but its address is set while the page loads, hence
    // the wait. Only the path is compared, because the query carries account data.
    WAIT_COMPARE(shown_page(*w)->url().path(), QStringLiteral("/appweb2/myinfo.html"), 5000);
}

void TestMainWindowService::refresh_fetches_balance_without_cookie()
{
    DevAccountOptions options;
    options.balance = QStringLiteral("5000");
    options.company = QStringLiteral("잔액상사");
    REQUIRE_ACCOUNT(account, server_.create_account(options));
    QString why;
    std::unique_ptr<MainWindow> w = sign_in(account, &why);
    QVERIFY2(w, qPrintable(why));
    // Makes sure that the session does hold a cookie. Without this, the empty cookie list checked
    // at the end would prove nothing.
    QVERIFY(!w->session->cookie_value(QStringLiteral("PHPSESSID")).isEmpty());
    QCOMPARE(w->top_bar->member_label->text(), QStringLiteral("잔액상사님의 잔액 : 5,000 원"));
    const QVariant login_money = w->user_data.value(QStringLiteral("money"));

    // Changes the balance on the service only; the window goes on showing 5,000 until it
    // refreshes. The fraction tells cutting from rounding: 1234567.89 has to appear as 1,234,567,
    // not 1,234,568.
    QVERIFY2(server_.admin({QStringLiteral("set-balance"), QStringLiteral("--id"), account.userid,
                            QStringLiteral("--balance"), QStringLiteral("1234567.89")}),
             qPrintable(server_.last_error()));
    // Taken after the balance change and just before the click, so that the journal query below
    // sees the refresh alone.
    const qint64 mark = server_.journal_mark();
    ModalRecorder modals;
    QTest::mouseClick(w->top_bar->refresh_button, Qt::LeftButton);
    // Checked directly after the click, so the request and its answer must be complete by the time
    // the click returns.
    QCOMPARE(modals.shown.size(), 0);
    QCOMPARE(w->top_bar->member_label->text(), QStringLiteral("잔액상사님의 잔액 : 1,234,567 원"));
    // The refresh replaces only the title bar's record.
    QCOMPARE(w->top_bar->user_data.value(QStringLiteral("usercode")).toString(), account.usercode);
    QVERIFY(!w->top_bar->user_data.contains(QStringLiteral("dealerinfo")));
    QCOMPARE(w->user_data.value(QStringLiteral("money")), login_money);

    // Filtered by usercode as well as by mark, since the service may be handling other accounts at
    // the same time.
    const auto requests = server_.requests(QStringLiteral("/flatformconn/member.php"), mark, account.usercode);
    QCOMPARE(requests.size(), 1);
    const QJsonObject req = requests.first();
    QCOMPARE(req.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    // Compares the whole form, so an extra field fails the test just as a missing one does.
    QCOMPARE(req.value(QStringLiteral("form")).toObject(),
             (QJsonObject{{QStringLiteral("mode"), QStringLiteral("info")},
                          {QStringLiteral("usercode"), account.usercode}}));
    QCOMPARE(req.value(QStringLiteral("cookies")).toArray(), QJsonArray());
    QCOMPARE(req.value(QStringLiteral("user_agent")).toString(), USER_AGENT);
}

void TestMainWindowService::refresh_failures_data()
{
    // An empty fault leaves the service working normally, an empty shown text means that no dialog
    // may appear, and an empty logged text skips the log check. {usercode} is filled in later,
    // because the account does not exist yet when the rows are built.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("usercode"); // "" keeps the account's own
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<bool>("requested");
    const QString refused = QStringLiteral("잔액 받아오기 실패");
    const QString no_link = QStringLiteral("잔액받아오기 서버 연결에 실패했습니다.");
    QTest::addRow("code as text") << "codetext"
                                  << "" << refused << "[WARNING] 잔액 받아오기 실패 : {usercode}" << true;
    QTest::addRow("unknown account") << ""
                                     << "NOSUCHCODE" << refused << "[WARNING] 잔액 받아오기 실패 : NOSUCHCODE" << true;
    QTest::addRow("not json") << "notjson"
                              << ""
                              << ""
                              << "[ERROR] " + no_link + "\n\n"
                              << true;
    QTest::addRow("server error page") << "http500"
                                       << ""
                                       << ""
                                       << "[ERROR] " + no_link + "\n\n"
                                       << true;
    // Three spaces are not an empty string, so the row does override the account's code. Trimmed,
    // nothing is left, and the refresh has to stop with a dialog before any request goes out.
    QTest::addRow("blank usercode") << ""
                                    << "   "
                                    << "잔액 받아오기 usercode error"
                                    << "" << false;
}

void TestMainWindowService::refresh_failures()
{
    QFETCH(QString, fault);
    QFETCH(QString, usercode);
    QFETCH(QString, shown);
    QFETCH(QString, logged);
    QFETCH(bool, requested);
    DevAccountOptions options;
    options.balance = QStringLiteral("7000");
    REQUIRE_ACCOUNT(account, server_.create_account(options));
    QString why;
    std::unique_ptr<MainWindow> w = sign_in(account, &why);
    QVERIFY2(w, qPrintable(why));
    // Set after the sign-in, so the login runs without the fault and only the refresh meets it.
    if (!fault.isEmpty())
        QVERIFY(server_.set_fault(QStringLiteral("/flatformconn/member.php"), fault, account.userid));
    const QString before = w->top_bar->member_label->text();
    QVERIFY(before.endsWith(QStringLiteral("7,000 원")));
    // This is a copy: the changed code goes to the title bar alone, and the window's own record
    // keeps the real one.
    QVariantMap rec = w->user_data;
    if (!usercode.isEmpty()) {
        rec.insert(QStringLiteral("usercode"), usercode);
        w->top_bar->set_user_data(rec);
    }
    // The code expected in the request: the account's own, NOSUCHCODE for the unknown account, or
    // an empty string for the row of blanks.
    const QString sent_code = usercode.isEmpty() ? account.usercode : usercode.trimmed();

    const qint64 mark = server_.journal_mark();
    const int log_size = app_log().size();
    ModalRecorder modals;
    // Returns once the refresh is over, which is why the fault can be cleared on the next lines
    // without changing the outcome.
    w->top_bar->get_post_money();
    if (!fault.isEmpty())
        server_.clear_faults(QStringLiteral("/flatformconn/member.php"), account.userid);

    QCOMPARE(modals.shown.size(), shown.isEmpty() ? 0 : 1);
    if (!shown.isEmpty())
        QCOMPARE(modals.last_plain_text(), shown);
    // A failed refresh leaves the last known balance on display instead of blanking or zeroing it.
    QCOMPARE(w->top_bar->member_label->text(), before);
    const QString new_log = app_log().mid(log_size);
    if (!logged.isEmpty()) {
        QString line = logged;
        line.replace(QStringLiteral("{usercode}"), sent_code);
        QVERIFY2(new_log.contains(line), qPrintable(new_log));
    }
    // Only this account's requests: other test processes share the service.
    const auto requests = server_.requests(QStringLiteral("/flatformconn/member.php"), mark,
                                           sent_code.isEmpty() ? account.usercode : sent_code);
    // In the blank row sent_code is empty, so the query above uses the account's real code. Zero
    // results then show that the refresh did not fall back to that code.
    QCOMPARE(requests.size(), requested ? 1 : 0);
    if (requested)
        QCOMPARE(form_field(requests.first(), QStringLiteral("usercode")), sent_code);
}

void TestMainWindowService::menu_pages_replace_each_other()
{
    REQUIRE_ACCOUNT(account, server_.create_account());
    QString why;
    std::unique_ptr<MainWindow> w = sign_in(account, &why);
    QVERIFY2(w, qPrintable(why));
    const qint64 mark = server_.journal_mark();

    QTest::mouseClick(w->top_menu->buttons.value(QStringLiteral("menuBtn5")), Qt::LeftButton);
    // A QPointer turns null when the view is destroyed, which is how the test later sees that the
    // old page is really gone.
    QPointer<QWebEngineView> first = shown_page(*w);
    QVERIFY(first);
    // loadFinished arrives asynchronously from the web engine, so a spy attached right after the
    // click still catches it.
    QSignalSpy loaded(first.data(), &QWebEngineView::loadFinished);
    WAIT_COMPARE(first->url().path(), QStringLiteral("/appweb2/orderlist.html"), 5000);
    WAIT_COMPARE(loaded.count(), 1, 20000);
    // The page is asked for with the account in its query.
    const auto gets = server_.requests(QStringLiteral("/appweb2/orderlist.html"), mark, account.usercode);
    QCOMPARE(gets.size(), 1);
    QCOMPARE(gets.first().value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    QCOMPARE(gets.first().value(QStringLiteral("query")).toObject(),
             (QJsonObject{{QStringLiteral("usercode"), account.usercode}, {QStringLiteral("userid"), account.userid}}));
    // The first argument of loadFinished tells whether the load succeeded; counting the signal
    // alone would also accept an error page.
    QVERIFY(loaded.at(0).at(0).toBool());
    QVERIFY(w->top_menu->buttons.value(QStringLiteral("menuBtn5"))->active);

    // The same button again loads the page again, in a new view.
    QTest::mouseClick(w->top_menu->buttons.value(QStringLiteral("menuBtn5")), Qt::LeftButton);
    QWebEngineView* second = shown_page(*w);
    // Compared before the deletions are flushed. While the old view still occupies its address, a
    // new one cannot be given the same address and be mistaken for it.
    QVERIFY(second && second != first);
    flush_deletes();
    QVERIFY(!first);

    // This view is replaced without waiting for its load, unlike the first one. One flush may
    // therefore not remove it, and the test waits up to 20 seconds for it to go.
    QPointer<QWebEngineView> last = second;
    QTest::mouseClick(w->top_menu->buttons.value(QStringLiteral("lms")), Qt::LeftButton);
    flush_deletes();
    // A page left while still loading is hidden at once and goes when its load ends.
    QVERIFY(!last || !last->isVisible());
    WAIT_VERIFY(!last, 20000);
    QVERIFY(!w->main_content->current_widget);
    QCOMPARE(w->main_content->panel_type, QStringLiteral("lms"));
}

void TestMainWindowService::page_load_is_logged_data()
{
    QTest::addColumn<bool>("served");
    QTest::addRow("page served") << true;
    QTest::addRow("connection refused") << false;
}

void TestMainWindowService::page_load_is_logged()
{
    QFETCH(bool, served);
    REQUIRE_ACCOUNT(account, server_.create_account());
    QString why;
    std::unique_ptr<MainWindow> w = sign_in(account, &why);
    QVERIFY2(w, qPrintable(why));
    WidgetArgs page = w->service_page(QStringLiteral("/appweb2/orderlist.html"));
    if (!served) {
        // A port that was free a moment ago: nothing answers there.
        QTcpServer closed;
        // Listening without a port number lets the system choose a free one. The address is built
        // while the server still exists; leaving the block destroys the server and closes the
        // port.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        page.url = QStringLiteral("https://127.0.0.1:%1/appweb2/orderlist.html").arg(closed.serverPort());
    }
    const int log_size = app_log().size();
    LogCapture log;
    w->main_content->load_widget(QStringLiteral("web"), page);
    QSignalSpy loaded(shown_page(*w), &QWebEngineView::loadFinished);
    QVERIFY(loaded.wait(20000));
    // A refused connection still ends with loadFinished, carrying false, so the same wait serves
    // both rows.
    QCOMPARE(loaded.first().first().toBool(), served);

    // Logged with the address as given, without the query; a failure also reaches app.log.
    const QString done = page.url + QStringLiteral(" 페이지 로드됨");
    const QString failed = page.url + QStringLiteral(" 페이지 로드 실패");
    QCOMPARE(log.matching(QStringLiteral("DEBUG"), done).size(), served ? 1 : 0);
    QCOMPARE(log.matching(QStringLiteral("ERROR"), failed).size(), served ? 0 : 1);
    // The usercode travels in the page's query, so finding it in the log would mean that the full
    // address had been written.
    QVERIFY(!log.all().contains(account.usercode));
    // The newline right after the message shows that the line ends there, with nothing appended to
    // the address. A served page must leave no such line in the file.
    QCOMPARE(app_log().mid(log_size).contains(QStringLiteral("[ERROR] ") + failed + QLatin1Char('\n')), !served);
}

void TestMainWindowService::login_hand_off_sequence()
{
    REQUIRE_ACCOUNT(account, server_.create_account());
    QString why;
    std::unique_ptr<MainWindow> w = sign_in(account, &why);
    QVERIFY2(w, qPrintable(why));

    // The expected values fix what service_page() builds: the home address plus the path, both
    // account identifiers as data, and the user agent as a header.
    const WidgetArgs keepalive = w->service_page(QStringLiteral("/appweb2/keepalive.php"));
    QCOMPARE(keepalive.url, HOME_URL + QStringLiteral("/appweb2/keepalive.php"));
    QCOMPARE(keepalive.data.value(QStringLiteral("usercode")), account.usercode);
    QCOMPARE(keepalive.data.value(QStringLiteral("userid")), account.userid);
    QCOMPARE(keepalive.headers.value(QStringLiteral("USER_AGENT")), USER_AGENT);
    const qint64 mark = server_.journal_mark();
    w->main_content->load_widget(QStringLiteral("web"), keepalive);
    QPointer<QWebEngineView> page = shown_page(*w);
    QVERIFY(page);

    // Switched away at once, as the login does: the page is never shown, yet requested once, signed in.
    WidgetArgs msg;
    // Takes the panel type from the login record, so the switch uses the account's own default
    // menu, sms for this account.
    msg.msgtype = w->user_data.value(QStringLiteral("defaultmenu")).toString();
    w->main_content->load_widget(QStringLiteral("msg"), msg);
    QVERIFY(!w->main_content->current_widget);
    QCOMPARE(w->main_content->panel_type, QStringLiteral("sms"));
    flush_deletes();
    QVERIFY(!page || !page->isVisible());
    // The load goes on in the background after the view is hidden, so the journal is polled until
    // the request arrives. Exactly one is expected; a repeated request would not match.
    WAIT_COMPARE(server_.requests(QStringLiteral("/appweb2/keepalive.php"), mark, account.usercode).size(), 1, 20000);
    const QJsonObject request =
        server_.requests(QStringLiteral("/appweb2/keepalive.php"), mark, account.usercode).first();
    QCOMPARE(request.value(QLatin1String("status")).toInt(), 200);
    // The journal lists cookies by name. Unlike the balance refresh, which sends none, a page load
    // has to carry the session cookie.
    QVERIFY(request.value(QLatin1String("cookies")).toArray().contains(QStringLiteral("PHPSESSID")));
    WAIT_VERIFY(!page, 20000);
}

void TestMainWindowService::logout_button_opens_login()
{
    REQUIRE_ACCOUNT(account, server_.create_account());
    QString why;
    std::unique_ptr<MainWindow> w = sign_in(account, &why);
    QVERIFY2(w, qPrintable(why));
    // Attached before the click and kept to the end, so it also counts any late signal raised by
    // the extra ticks.
    QSignalSpy logouts(w->bottom_bar, &BottomBar::logout_requested);
    const qint64 mark = server_.journal_mark();

    QTest::mouseClick(w->bottom_bar->logout_button, Qt::LeftButton);
    QCOMPARE(logouts.count(), 1);
    QVERIFY(w->login_window);
    QVERIFY(w->login_window->isVisible());
    QCOMPARE(login_windows_shown(), 1);
    QVERIFY(!w->isVisible());
    QVERIFY(!w->bottom_bar->timer->isActive());
    // Nothing is sent on the account's behalf (other test processes share the journal, so look only at ours).
    for (const QJsonObject& entry : server_.journal_since(mark)) {
        for (const char* section : {"form", "query"}) {
            const QJsonObject fields = entry.value(QLatin1String(section)).toObject();
            QVERIFY(fields.value(QStringLiteral("usercode")).toString() != account.usercode);
            QVERIFY(fields.value(QStringLiteral("userid")).toString() != account.userid);
        }
    }

    // The hidden window must never log out a second time, however long it stays in memory.
    tick(w->bottom_bar, 3700);
    QCOMPARE(logouts.count(), 1);
    QCOMPARE(login_windows_shown(), 1);
    close_login_windows();
}

void TestMainWindowService::countdown_end_opens_login()
{
    REQUIRE_ACCOUNT(account, server_.create_account());
    QString why;
    std::unique_ptr<MainWindow> w = sign_in(account, &why);
    QVERIFY2(w, qPrintable(why));
    QSignalSpy logouts(w->bottom_bar, &BottomBar::logout_requested);
    // The real timer ran while the login finished; count from a full hour.
    w->bottom_bar->reset_timer();
    // Leaves one second of the hour. The window has to be still open here, and the single tick
    // that follows must end the session, which pins the end to exactly the 3600th tick.
    tick(w->bottom_bar, 3599);
    QVERIFY(w->isVisible());
    QVERIFY(!w->login_window);
    tick(w->bottom_bar, 1);
    QCOMPARE(logouts.count(), 1);
    QVERIFY(!w->isVisible());
    QVERIFY(w->login_window && w->login_window->isVisible());
    QCOMPARE(w->bottom_bar->countdown_label->text(), QStringLiteral("로그인 유지 시간: 00 : 00"));
    // Ticks that arrive after zero must neither emit the signal again nor open another login
    // window.
    tick(w->bottom_bar, 10);
    QCOMPARE(logouts.count(), 1);
    QCOMPARE(login_windows_shown(), 1);
    close_login_windows();
}

void TestMainWindowService::second_login_no_second_logout()
{
    REQUIRE_ACCOUNT(account, server_.create_account());
    QString why;
    // release() gives up automatic ownership, because the application may delete this window
    // itself during the second login. The QPointer then turns null instead of dangling.
    QPointer<MainWindow> first = sign_in(account, &why).release();
    QVERIFY2(first, qPrintable(why));
    QSignalSpy first_logouts(first->bottom_bar, &BottomBar::logout_requested);
    QTest::mouseClick(first->bottom_bar->logout_button, Qt::LeftButton);
    QVERIFY(first->login_window);

    // Log in again through the window the logout opened.
    QPointer<LoginWindow> again = first->login_window;
    // Fills in the existing login form and calls its handler, so the second sign-in starts from
    // the window that the logout opened rather than from a fresh one.
    LoginBody* body = again->login_body;
    body->id_input->setText(account.userid);
    body->pw_input->setText(account.password);
    // Has to exist before the login runs, so that an error dialog raised by the login is counted.
    ModalRecorder modals;
    body->handle_login();
    QCOMPARE(modals.shown.size(), 0);
    // handle_login() is expected to have created and shown the new main window by the time it
    // returns; there is no wait here.
    QPointer<MainWindow> second = body->main_window;
    QVERIFY(second);
    QVERIFY(second != first);
    QVERIFY(second->isVisible());
    // Carries out the first window's deletion if one is pending. Both outcomes are accepted: the
    // ticks below run only when the window is still there.
    flush_deletes();

    // Whatever became of the first window, it raises no logout of the second.
    if (first)
        tick(first->bottom_bar, 3700);
    // The spy keeps its recorded signals even if the bar that sent them has been destroyed, so
    // this count is valid in both cases.
    QCOMPARE(first_logouts.count(), 1);
    QCOMPARE(login_windows_shown(), 0);
    QVERIFY(second->isVisible());
    QVERIFY(second->bottom_bar->timer->isActive());
    // Both windows are outside any smart pointer by now. Reading each QPointer just before its
    // delete means that a window already gone yields null, and deleting null does nothing.
    delete second.data();
    delete first.data();
}

// The test class is declared in a .cpp file, so its generated moc code has to be included below,
// after the class definition, for its slots to be found and linked.
TEVANO_TEST_MAIN(TestMainWindowService)
#include "test_main_window_service.moc"
