// The login window against the local service: form, remembered ID, failures, hand-off and notice page.
#include "devserver_client.h"
#include "log_capture.h"
#include "test_support.h"

#include "config/cfg.h"
#include "config/kor.h"
#include "lib/http_session.h"
#include "lib/login.h"
#include "web/weblink.h"
#include "ui/login_body.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/top_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QUuid>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <optional>

Q_DECLARE_METATYPE(QStringList)

namespace {

// Replaces what the field holds, a remembered ID included. Unlike setText, insert puts the result
// through the field's validator.
void type_into(QLineEdit* field, const QString& text)
{
    field->clear();
    field->insert(text);
}

// Finds the main window by type among the top-level widgets. A hidden one is passed over, so a
// null result means that the user sees no main window; the failure tests rely on that as much as
// the success tests do.
MainWindow* open_main_window()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<MainWindow*>(w); main && main->isVisible())
            return main;
    }
    return nullptr;
}

// The spy notices just the signals sent after it was made, so this has to be called before the
// event loop gets a chance to finish the load, in practice right after make_window(). A load that
// reports failure gives false, the same as a timeout.
bool wait_loaded(QWebEnginePage* page, int timeout_ms = 20000)
{
    QSignalSpy spy(page, &QWebEnginePage::loadFinished);
    return spy.wait(timeout_ms) && spy.last().first().toBool();
}

// Every cookie the web engine's default profile takes in while this lives. Asking the store for all of its
// cookies afterwards is not reliable: once the store is up, loadAllCookies may report none.
class EngineCookies {
public:
    EngineCookies()
    {
        // receiver_ is the connection's context object. The profile outlives this collector, and
        // the connection has to end with it, or a later cookie would run the lambda on a destroyed
        // object.
        QObject::connect(QWebEngineProfile::defaultProfile()->cookieStore(), &QWebEngineCookieStore::cookieAdded,
                         &receiver_, [this](const QNetworkCookie& c) { seen_ << c; });
    }
    // The first cookie of that name that came in with value for host (with or without a leading dot).
    std::optional<QNetworkCookie> find(const QByteArray& name, const QByteArray& value, const QString& host) const
    {
        for (QNetworkCookie c : seen_) {
            if (c.name() == name && c.value() == value &&
                host == c.domain().remove(0, c.domain().startsWith(QLatin1Char('.'))))
                return c;
        }
        return std::nullopt;
    }
    bool has(const QByteArray& name, const QByteArray& value, const QString& host) const
    {
        return find(name, value, host).has_value();
    }

private:
    QObject receiver_;
    QList<QNetworkCookie> seen_;
};

} // namespace

class TestLogin : public QObject {
    Q_OBJECT

private:
    DevServerClient server;

    // A shown login window, its page loaded.
    QPointer<LoginWindow> make_window()
    {
        // Returns right after show(), while the notice page may still be loading; a test that
        // needs the page calls wait_loaded next. The QPointer turns null when the window is
        // deleted, which is how the tests notice that it has closed for good.
        QPointer<LoginWindow> window = new LoginWindow;
        window->show();
        return window;
    }
    // The login requests after mark whose userid is id, the empty one included: an empty ID is what
    // only a test of the empty-field rule would send.
    QVector<QJsonObject> logins_with_id(qint64 mark, const QString& id) const
    {
        QVector<QJsonObject> out;
        for (const QJsonObject& entry : server.journal_since(mark)) {
            // A missing field reads as an empty string, so the contains() test below is what keeps
            // requests without a userid from matching an empty ID. The sent value is trimmed, so
            // an ID that went out with blanks is still found.
            const QJsonObject form = entry.value(QLatin1String("form")).toObject();
            if (entry.value(QLatin1String("path")).toString() == QLatin1String("/flatformconn/login.php") &&
                form.contains(QLatin1String("userid")) &&
                form.value(QLatin1String("userid")).toString().trimmed() == id)
                out << entry;
        }
        return out;
    }
    DevAccount account(const DevAccountOptions& options = DevAccountOptions())
    {
        return server.create_account(options);
    }

private slots:
    void initTestCase() { QVERIFY2(server.available(), qPrintable(server.missing())); }

    void cleanup()
    {
        // QtTest calls this after every test row, failed ones included. A window left behind would
        // be found by open_main_window() in the next test.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            w->close();
            w->deleteLater();
        }
        // deleteLater() waits for an event loop; sending the deferred deletions here removes the
        // windows before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Removes the saved ID, which would otherwise fill the next window's ID field and change
        // where the focus starts.
        QSettings(QStringLiteral("Tevano"), QStringLiteral("PC")).clear();
    }

    void looks_and_texts()
    {
        QPointer<LoginWindow> window = make_window();
        QCOMPARE(window->windowTitle(), QStringLiteral("Tevano 로그인"));
        QCOMPARE(window->size(), QSize(1024, 800));
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        LoginBody* body = window->login_body;
        QCOMPARE(body->login_button->text(), QStringLiteral("로그인"));
        QCOMPARE(body->login_button->size(), QSize(380, 60));
        QCOMPARE(body->id_input->placeholderText(), QStringLiteral("아이디"));
        QCOMPARE(body->pw_input->placeholderText(), QStringLiteral("비밀번호"));
        QCOMPARE(body->pw_input->echoMode(), QLineEdit::Password);
        QCOMPARE(body->id_input->size(), QSize(280, 40));
        QCOMPARE(body->save_id_checkbox->text(), QStringLiteral("아이디 저장"));
        QCOMPARE(body->find_button->text(), QStringLiteral("아이디/PW 찾기"));
        QCOMPARE(body->join_button->text(), QStringLiteral("회원가입"));
        QCOMPARE(body->notice_view->size(), QSize(500, 300));
        // The notice view needs this page class, as link_handed_over, which the link tests below
        // listen to, is its signal.
        QVERIFY(qobject_cast<weblink::CustomWebEnginePage*>(body->notice_view->page()));
        auto* note = window->findChild<QLabel*>(QStringLiteral("note"));
        QVERIFY(note);
        QCOMPARE(note->text(),
                 QStringLiteral("- 아이디와 비밀번호를 입력해주세요.\n- 아이디 저장 이용시 보안에 주의해 주세요.\n"
                                "- Tevano 계정이 없으신 경우 회원가입을 해주세요."));
        auto* version = window->findChild<QLabel*>(QStringLiteral("version"));
        QVERIFY(version);
        QCOMPARE(version->text(), QStringLiteral("v") + APP_VERSION);
    }

    void close_button_closes_the_window()
    {
        QPointer<LoginWindow> window = make_window();
        window->top_bar->findChild<QPushButton*>(QStringLiteral("close"))->click();
        // The deletion follows the click through the event loop, so the check is repeated for a
        // while instead of made once.
        QTRY_VERIFY(window.isNull());
    }

    void dragging_the_title_bar_moves_the_window()
    {
        QPointer<LoginWindow> window = make_window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->move(100, 100);
        const QPoint start = window->pos();
        QWidget* bar = window->top_bar;
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
        // Built by hand so that the event carries the left button as held down, with no button as
        // its cause, as a move during a drag does. The global position is worked out while the
        // window is still in its old place.
        QMouseEvent move(QEvent::MouseMove, QPoint(340, 50), bar->mapToGlobal(QPoint(340, 50)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(340, 50));
        // The pointer goes from (300, 20) to (340, 50), so the window must move by exactly (40,
        // 30).
        QCOMPARE(window->pos(), start + QPoint(40, 30));
    }

    void focus_and_tab_order_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("first_focus");
        QTest::addRow("no saved ID") << QString() << QStringLiteral("id_input");
        QTest::addRow("saved ID") << QStringLiteral("kim01") << QStringLiteral("pw_input");
    }
    void focus_and_tab_order()
    {
        QFETCH(QString, saved);
        QFETCH(QString, first_focus);
        if (!saved.isEmpty())
            Save_ID().save_id(saved);
        QPointer<LoginWindow> window = make_window();
        // Keyboard focus exists only in an active window; before that focusWidget() may be null
        // and the tab steps below would have nothing to act on.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(window->login_body->id_input->text(), saved);
        QCOMPARE(window->login_body->save_id_checkbox->isChecked(), !saved.isEmpty());
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), first_focus);

        // Both rows start from the ID field, wherever the first focus was, so the expected order
        // is the same for them.
        window->login_body->id_input->setFocus();
        QStringList order{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        // Two Tab presses must lead to the password and then straight to the login button, without
        // stopping at the "save ID" box.
        QCOMPARE(order,
                 (QStringList{QStringLiteral("id_input"), QStringLiteral("pw_input"), QStringLiteral("login_button")}));
    }

    void remembered_id_data()
    {
        QTest::addColumn<QString>("saved_before");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("pw");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("key_after");
        QTest::addColumn<QString>("saved_after");
        QTest::addColumn<bool>("ticked_at_next_start");
        // IDs no other test uses: the journal is shared with every test process.
        const QString lee = QStringLiteral("lee02-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        const QString park = QStringLiteral("park03-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        // A ticked box with an empty ID writes the key with an empty value. The next start
        // therefore finds nothing to fill in and leaves the box unticked, although the key exists.
        QTest::addRow("ticked, empty ID")
            << QString() << QString() << QStringLiteral("pw") << true << true << QString() << false;
        QTest::addRow("ticked, blanks around the ID") << QString() << QStringLiteral("  ") + lee + QStringLiteral("  ")
                                                      << QString() << true << true << lee << true;
        // Clearing the box deletes an ID saved earlier, even though the login itself is turned
        // down for the empty password.
        QTest::addRow("unticked removes")
            << QStringLiteral("old01") << park << QString() << false << false << QString() << false;
    }
    void remembered_id()
    {
        QFETCH(QString, saved_before);
        QFETCH(QString, id);
        QFETCH(QString, pw);
        QFETCH(bool, remember);
        QFETCH(bool, key_after);
        QFETCH(QString, saved_after);
        QFETCH(bool, ticked_at_next_start);
        if (!saved_before.isEmpty())
            Save_ID().save_id(saved_before);
        QPointer<LoginWindow> window = make_window();
        LoginBody* body = window->login_body;
        type_into(body->id_input, id);
        type_into(body->pw_input, pw);
        body->save_id_checkbox->setChecked(remember);
        ModalRecorder modals;
        const qint64 mark = server.journal_mark();
        // Each row leaves the ID or the password empty, so the click ends in the message. The ID
        // is saved or removed all the same, which means that this happens whether or not a login
        // request goes out.
        QTest::mouseClick(body->login_button, Qt::LeftButton);

        QCOMPARE(modals.shown.size(), 1);
        QCOMPARE(modals.last_plain_text(), QStringLiteral("아이디와 비밀번호를 모두 입력해주세요."));
        // Only the message may result: a request for this ID in the journal would mean that the
        // form was sent despite the empty field.
        QVERIFY(logins_with_id(mark, id.trimmed()).isEmpty());
        const QSettings settings(QStringLiteral("Tevano"), QStringLiteral("PC"));
        // load_id() gives an empty string both for a missing key and for an empty value, so the
        // key itself has to be looked up to tell the two apart.
        QCOMPARE(settings.contains(QStringLiteral("saved_id")), key_after);
        QCOMPARE(Save_ID().load_id(), saved_after);

        window->close();
        QPointer<LoginWindow> next = make_window();
        QCOMPARE(next->login_body->id_input->text(), saved_after);
        QCOMPARE(next->login_body->save_id_checkbox->isChecked(), ticked_at_next_start);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("right_password");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("logged"); // %1 is the ID
        // The window shows the service's message with its line break tag, while the log line has
        // the tag taken out, so that the entry stays on one line.
        QTest::addRow("wrong password")
            << QString() << false << QStringLiteral("아이디 또는 비밀번호가 일치하지 않습니다.<br />다시 확인해주세요.")
            << QStringLiteral("INFO")
            << QStringLiteral("로그인 실패 : %1 아이디 또는 비밀번호가 일치하지 않습니다.다시 "
                              "확인해주세요.");
        // The service's message speaks of success, yet the login must count as failed: the message
        // is shown but does not decide.
        QTest::addRow("code as text") << QStringLiteral("codetext") << true << QStringLiteral("로그인 되었습니다.")
                                      << QStringLiteral("INFO")
                                      << QStringLiteral("로그인 실패 : %1 로그인 되었습니다.");
        QTest::addRow("HTTP 500") << QStringLiteral("http500") << true
                                  << QStringLiteral("로그인 정보가 정확하지 않습니다.") << QStringLiteral("ERROR")
                                  << QStringLiteral("로그인 서버 연결에 실패 : 500");
        // An empty "shown" means that no dialog may appear; this failure is reported in the log
        // alone.
        QTest::addRow("not JSON") << QStringLiteral("notjson") << true << QString() << QStringLiteral("ERROR")
                                  << QStringLiteral("로그인 서버 연결에 실패 : ");
    }
    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(bool, right_password);
        QFETCH(QString, shown);
        QFETCH(QString, level);
        QFETCH(QString, logged);
        // A new account for each row keeps an injected fault and the logged ID apart from those of
        // other rows.
        REQUIRE_ACCOUNT(a, account());
        if (!fault.isEmpty())
            QVERIFY2(server.set_fault(QStringLiteral("/flatformconn/login.php"), fault, a.userid),
                     qPrintable(server.last_error()));
        // An ID is saved beforehand so that the last check can show that the unticked box removes
        // it even when the login fails.
        Save_ID().save_id(QStringLiteral("someone"));

        QPointer<LoginWindow> window = make_window();
        LoginBody* body = window->login_body;
        type_into(body->id_input, a.userid);
        const QString password = right_password ? a.password : a.password + QStringLiteral("x");
        type_into(body->pw_input, password);
        body->save_id_checkbox->setChecked(false);
        ModalRecorder modals;
        LogCapture log;
        // The click returns once the login attempt is over, so the fault can be cleared and the
        // outcome checked without waiting.
        QTest::mouseClick(body->login_button, Qt::LeftButton);
        server.clear_faults(QString(), a.userid);

        if (shown.isEmpty()) {
            QVERIFY(modals.shown.isEmpty());
        } else {
            QCOMPARE(modals.shown.size(), 1);
            QCOMPARE(modals.last_plain_text(), shown);
        }
        const QStringList lines = log.matching(level, logged.arg(a.userid));
        // Exactly one line may match. On failure the whole log is printed, since a changed wording
        // would otherwise show up as a bare zero.
        QVERIFY2(lines.size() == 1, qPrintable(log.all()));
        // The typed password must not turn up in any log line, whatever the failure was.
        QVERIFY(!log.all().contains(password));
        // The window is as it was, ready for another try.
        QVERIFY(!window.isNull());
        QVERIFY(window->isVisible());
        QVERIFY(!open_main_window());
        QCOMPARE(body->pw_input->text(), password);
        QCOMPARE(body->id_input->text(), a.userid);
        QVERIFY(body->login_button->isEnabled());
        QVERIFY(!QSettings(QStringLiteral("Tevano"), QStringLiteral("PC")).contains(QStringLiteral("saved_id")));
    }

    // The menu is the first of sms, lms and mms whose flag is not exactly "N". A missing flag
    // counts as shown, and with all three hidden the choice goes back to sms.
    void choose_defaultmenu_data()
    {
        QTest::addColumn<QVariantMap>("dealerinfo");
        QTest::addColumn<QString>("menu");
        const QString N = QStringLiteral("N");
        const QString Y = QStringLiteral("Y");
        QTest::addRow("all shown") << QVariantMap{{QStringLiteral("view_sms"), Y}} << QStringLiteral("sms");
        QTest::addRow("flags missing") << QVariantMap() << QStringLiteral("sms");
        QTest::addRow("sms hidden") << QVariantMap{{QStringLiteral("view_sms"), N}} << QStringLiteral("lms");
        QTest::addRow("sms and lms hidden, mms missing")
            << QVariantMap{{QStringLiteral("view_sms"), N}, {QStringLiteral("view_lms"), N}} << QStringLiteral("mms");
        QTest::addRow("all hidden") << QVariantMap{{QStringLiteral("view_sms"), N},
                                                   {QStringLiteral("view_lms"), N},
                                                   {QStringLiteral("view_mms"), N}}
                                    << QStringLiteral("sms");
        QTest::addRow("lower-case n is not N")
            << QVariantMap{{QStringLiteral("view_sms"), QStringLiteral("n")}} << QStringLiteral("sms");
    }
    void choose_defaultmenu()
    {
        QFETCH(QVariantMap, dealerinfo);
        QFETCH(QString, menu);
        // The leading :: picks the free function; without it the name would mean this test slot.
        QCOMPARE(::choose_defaultmenu(dealerinfo), menu);
    }

    void login_hands_over_data()
    {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("defaultmenu");
        QTest::addRow("all types") << QStringList() << QStringLiteral("sms");
        QTest::addRow("sms hidden") << QStringList{QStringLiteral("view_sms")} << QStringLiteral("lms");
        QTest::addRow("only mms") << QStringList{QStringLiteral("view_sms"), QStringLiteral("view_lms")}
                                  << QStringLiteral("mms");
    }
    void login_hands_over()
    {
        QFETCH(QStringList, hidden);
        QFETCH(QString, defaultmenu);
        DevAccountOptions options;
        // Hides a message type on the service's side, so the menu is worked out from what the
        // login reply brings back and not from anything set in the window.
        for (const QString& flag : hidden)
            options.dealerinfo.insert(flag, QStringLiteral("N"));
        options.company = QStringLiteral("테스트 상사");
        REQUIRE_ACCOUNT(a, account(options));

        QPointer<LoginWindow> window = make_window();
        LoginBody* body = window->login_body;
        // Blanks around both values are not part of them.
        type_into(body->id_input, QStringLiteral(" ") + a.userid + QStringLiteral(" "));
        type_into(body->pw_input, a.password + QStringLiteral("  "));
        body->save_id_checkbox->setChecked(true);
        ModalRecorder modals;
        LogCapture log;
        // Has to exist before the login, as it records cookies when they come in and cannot ask
        // for earlier ones.
        EngineCookies cookies;
        const qint64 mark = server.journal_mark();
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // Return in the password field must start the login just as the button does.
        QTest::keyClick(body->pw_input, Qt::Key_Return);

        QVERIFY(modals.shown.isEmpty());
        QTRY_VERIFY(window.isNull());
        MainWindow* main = open_main_window();
        QVERIFY(main);
        // A reference into the main window, so it is valid only as long as that window lives.
        const QVariantMap& user = main->user_data;
        QCOMPARE(user.value(QStringLiteral("userid")).toString(), a.userid);
        QCOMPARE(user.value(QStringLiteral("usercode")).toString(), a.usercode);
        QCOMPARE(user.value(QStringLiteral("company")).toString(), QStringLiteral("테스트 상사"));
        QCOMPARE(user.value(QStringLiteral("defaultmenu")).toString(), defaultmenu);
        // use_split is not among the flags set above, so finding it shows that the account's other
        // settings come along and not just the three menu flags.
        QVERIFY(user.value(QStringLiteral("dealerinfo")).toMap().contains(QStringLiteral("use_split")));
        QVERIFY(user.contains(QStringLiteral("dealersetting")));
        QVERIFY(user.contains(QStringLiteral("pay_sms")));
        QCOMPARE(Save_ID().load_id(), a.userid);

        const QByteArray sid = main->session->cookie_value(QStringLiteral("PHPSESSID"));
        QVERIFY(!sid.isEmpty());
        // The web engine reports a new cookie later, through the event loop, so this waits for it.
        // Comparing the value shows that the engine got this very session and not one it opened by
        // itself.
        WAIT_VERIFY(cookies.has("PHPSESSID", sid, QUrl(server.home_url()).host()), 5000);
        // It outlives a restart of the web engine by a day, never longer.
        const QDateTime expiry = cookies.find("PHPSESSID", sid, QUrl(server.home_url()).host())->expirationDate();
        // The lower end allows one second because an expiry may lose its fraction: with a start at
        // 12:00:00.700, an expiry of 12:00:00 the next day still passes. The upper end is taken
        // now, after the cookie was made, so a correct expiry cannot lie beyond it.
        QVERIFY2(expiry >= before.addDays(1).addSecs(-1) && expiry <= QDateTime::currentDateTimeUtc().addDays(1),
                 qPrintable(expiry.toString(Qt::ISODate)));

        const auto logins = server.requests(QStringLiteral("/flatformconn/login.php"), mark, a.userid);
        // One key press may cause one login request only; a second would mean that Return
        // triggered the form twice.
        QCOMPARE(logins.size(), 1);
        const QJsonObject form = logins.first().value(QLatin1String("form")).toObject();
        QCOMPARE(form.value(QLatin1String("mode")).toString(), QStringLiteral("login"));
        // The fields held blanks around the values, and the service must receive the bare ID.
        QCOMPARE(form.value(QLatin1String("userid")).toString(), a.userid);
        QCOMPARE(logins.first().value(QLatin1String("user_agent")).toString(), USER_AGENT);
        // The hand-off's keep-alive page reaches the service once, signed in with the copied cookie.
        WAIT_COMPARE(server.requests(QStringLiteral("/appweb2/keepalive.php"), mark, a.usercode).size(), 1, 20000);
        const auto pages = server.requests(QStringLiteral("/appweb2/keepalive.php"), mark, a.usercode);
        QVERIFY(!pages.isEmpty());
        QCOMPARE(pages.last().value(QLatin1String("status")).toInt(), 200);
        QVERIFY(pages.last().value(QLatin1String("cookies")).toArray().contains(QStringLiteral("PHPSESSID")));

        QVERIFY2(log.matching(QStringLiteral("INFO"), a.userid + QStringLiteral(" 로그인 완료")).size() == 1,
                 qPrintable(log.all()));
        QVERIFY(!log.all().contains(a.password));
        // The session ID lets its holder act as the signed-in member, so it has to stay out of the
        // log just like the password.
        QVERIFY(!log.all().contains(QString::fromUtf8(sid)));
    }

    // Every web view shares the default profile, and the service's own session cookie, which has no expiry,
    // goes to disk with the rest.
    void web_profile_forces_persistent_cookies()
    {
        QPointer<LoginWindow> window = make_window();
        QVERIFY(wait_loaded(window->login_body->notice_view->page()));
        QCOMPARE(QWebEngineProfile::defaultProfile()->persistentCookiesPolicy(),
                 QWebEngineProfile::ForcePersistentCookies);
    }

    void demo_account_logs_in()
    {
        const DevAccount demo = server.demo_account();
        // Checked first, because an empty password would only bring up the empty-field message and
        // hide the real reason.
        QVERIFY2(!demo.password.isEmpty(), "demo password not found in the server's output");
        QPointer<LoginWindow> window = make_window();
        type_into(window->login_body->id_input, demo.userid);
        type_into(window->login_body->pw_input, demo.password);
        ModalRecorder modals;
        window->login_body->login_button->click();
        QVERIFY(modals.shown.isEmpty());
        QTRY_VERIFY(window.isNull());
        MainWindow* main = open_main_window();
        QVERIFY(main);
        QCOMPARE(main->user_data.value(QStringLiteral("userid")).toString(), demo.userid);
    }

    void find_and_join_open_the_browser_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("path");
        QTest::addRow("find") << QStringLiteral("find_button") << QStringLiteral("/member/findpw.html");
        QTest::addRow("join") << QStringLiteral("join_button") << QStringLiteral("/member/agree.html");
    }
    void find_and_join_open_the_browser()
    {
        QFETCH(QString, button);
        QFETCH(QString, path);
        StandInBrowser browser;
        QPointer<LoginWindow> window = make_window();
        // The buttons are looked up by object name, which is what the "button" column holds.
        window->findChild<QPushButton*>(button)->click();
        // The browser starts as a process of its own, so its arguments turn up some time after the
        // click. Exactly one argument is expected, the full address.
        QTRY_COMPARE(browser.arguments(), QStringList{HOME_URL + path});
    }

    void notice_page_loads_and_blocks_the_beacon()
    {
        // Taken before the window is built, as building it is what starts the request for the
        // notice page.
        const qint64 mark = server.journal_mark();
        QPointer<LoginWindow> window = make_window();
        auto* interceptor = QWebEngineProfile::defaultProfile()->findChild<CloudflareBeaconInterceptor*>();
        QVERIFY(interceptor);
        // Spy and output capture must both be in place before wait_loaded runs the event loop, or
        // a beacon blocked during the load would be missed.
        QSignalSpy blocked(interceptor, &CloudflareBeaconInterceptor::beacon_blocked);
        CoutCapture out;
        QVERIFY(wait_loaded(window->login_body->notice_view->page()));
        // Nobody is signed in yet, so the lookup goes by path and mark without a usercode.
        QVERIFY(!server.requests(QStringLiteral("/flatformconn/notice.php"), mark).isEmpty());
        WAIT_VERIFY(blocked.count() >= 1, 5000);
        QCOMPARE(blocked.first().first().toUrl().host(), BEACON_HOST);
        QVERIFY(out.text().contains(QStringLiteral("Cloudflare Beacon 차단: https://") + BEACON_HOST +
                                    QStringLiteral("/beacon.min.js")));
        // One interceptor on the profile, however many login windows were built.
        QCOMPARE(QWebEngineProfile::defaultProfile()->findChildren<CloudflareBeaconInterceptor*>().size(), 1);
    }

    void beacon_block_serves_every_view()
    {
        QPointer<LoginWindow> window = make_window();
        auto* interceptor = QWebEngineProfile::defaultProfile()->findChild<CloudflareBeaconInterceptor*>();
        QSignalSpy blocked(interceptor, &CloudflareBeaconInterceptor::beacon_blocked);
        const qint64 mark = server.journal_mark();
        // A plain page of the default profile, as the embedded pages are.
        QWebEngineView other;
        // Two scripts share the name beacon.min.js but come from different hosts, so the test
        // shows that blocking goes by host and not by file name.
        const QString html =
            QStringLiteral("<html><head><script src=\"https://%1/beacon.min.js\"></script>"
                           "<script src=\"%2/cdn/beacon.min.js\"></script></head><body>x</body></html>")
                .arg(BEACON_HOST, server.home_url());
        other.setHtml(html, QUrl(server.home_url() + QStringLiteral("/probe.html")));
        WAIT_VERIFY(blocked.count() >= 1, 20000);
        QCOMPARE(blocked.first().first().toUrl(), QUrl(QStringLiteral("https://%1/beacon.min.js").arg(BEACON_HOST)));
        // The same script name from another host passes through to it.
        WAIT_VERIFY(!server.requests(QStringLiteral("/cdn/beacon.min.js"), mark).isEmpty(), 20000);
        // Checked after the second script has reached the service, so a wrong block of it would
        // already be in the list.
        for (const QList<QVariant>& call : blocked)
            QVERIFY(call.first().toUrl().host() == BEACON_HOST);
    }

    void clicked_link_goes_to_the_browser_data()
    {
        QTest::addColumn<bool>("browser_registered");
        QTest::addRow("browser registered") << true;
        QTest::addRow("no browser") << false;
    }
    void clicked_link_goes_to_the_browser()
    {
        QFETCH(bool, browser_registered);
        StandInBrowser browser;
        // Takes the browser's registration away but keeps the object, so the end of the test can
        // still show that nothing was started.
        if (!browser_registered)
            StandInBrowser::unregister();
        QPointer<LoginWindow> window = make_window();
        QWebEngineView* view = window->login_body->notice_view;
        QVERIFY(wait_loaded(view->page()));
        // Kept to show at the end that the view did not move away from the notice page.
        const QUrl notice = view->url();
        auto* page = qobject_cast<weblink::CustomWebEnginePage*>(view->page());
        QSignalSpy handed(page, &weblink::CustomWebEnginePage::link_handed_over);
        ModalRecorder modals;
        const qint64 mark = server.journal_mark();
        // The script clicks the first link on the page, which takes the same way through the page
        // object as a user's click.
        page->runJavaScript(QStringLiteral("document.querySelector('a').click();"));
        WAIT_COMPARE(handed.count(), 1, 10000);
        const QUrl link = handed.first().at(0).toUrl();
        QCOMPARE(link.path(), QStringLiteral("/rboard/rboard.html"));
        // The signal's second argument tells whether a browser took the link; without one the
        // hand-over is still reported, with false.
        QCOMPARE(handed.first().at(1).toBool(), browser_registered);
        if (browser_registered)
            QTRY_COMPARE(browser.arguments(), QStringList{link.toString(QUrl::FullyEncoded)});
        else {
            // A request the page sends after the click: by the time it arrives, whatever the click set off would
            // have reached the journal first.
            const QString probe = QStringLiteral("/probe/after-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
            page->runJavaScript(QStringLiteral("fetch('%1');").arg(probe));
            WAIT_VERIFY(!server.requests(probe, mark).isEmpty(), 20000);
        }
        QVERIFY(modals.shown.isEmpty());
        QCOMPARE(view->url(), notice);
        QVERIFY(server.requests(QStringLiteral("/rboard/rboard.html"), mark).isEmpty());
        if (!browser_registered)
            QVERIFY(browser.arguments().isEmpty());
    }

    void console_messages_go_to_stdout()
    {
        QPointer<LoginWindow> window = make_window();
        QWebEnginePage* page = window->login_body->notice_view->page();
        QVERIFY(wait_loaded(page));
        // Capturing starts after the load, so messages the page writes while loading cannot be
        // taken for the one below.
        CoutCapture out;
        page->runJavaScript(QStringLiteral("console.warn('점검 안내');"));
        // runJavaScript returns before the script has run, so the output has to be waited for.
        WAIT_VERIFY(out.text().contains(QStringLiteral("[JavaScript Error]")), 5000);
        // A console warning is printed under the same "JavaScript Error" heading, with its Korean
        // text unharmed.
        QVERIFY2(out.text().contains(QStringLiteral("\n[JavaScript Error]\n  message : 점검 안내\n  source  : ")),
                 qPrintable(out.text()));
        // The script is a single line, so the reported line number is 1.
        QVERIFY(out.text().contains(QStringLiteral("\n  line    : 1\n")));
    }
};

TEVANO_TEST_MAIN(TestLogin)
#include "test_login.moc"
