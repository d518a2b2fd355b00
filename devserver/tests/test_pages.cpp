// The HTML pages and the fault switch over HTTPS.
#include "devserver_harness.h"

#include <QJsonArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

namespace {

// A missing key and a value that is not a string both come back as an empty string. So a reply
// code sent as a number reads as empty here, and "200" matches only when the server sent it as
// text.
QString str(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

// Stops before the tag's closing bracket, so attributes after the address can change without
// failing a test. Being plain ASCII, it is searched for in the raw body bytes without a
// conversion.
const char* beacon = "<script defer src=\"https://static.cloudflareinsights.com/beacon.min.js\"";

} // namespace

// One server process and one object of this class last the whole run, so accounts, journal lines
// and faults pile up from test to test. Tests that need an account make their own, pick out their
// journal lines by something that belongs to it, and remove the faults they set.
class TestPages : public QObject {
    Q_OBJECT

    DevServerProcess server;
    // Raised before it is used, so ids run page1, page2 and on. It is not reset between data rows,
    // because the server still holds the accounts of the earlier ones.
    int next_account = 0;

    // What a request needs to act as one account: the query names the account, the cookie proves
    // the login. The query is put together without percent-encoding, so id and code must not hold
    // characters such as "&" or a space.
    struct Member {
        std::string id, code, sid;
        std::string query() const { return "?usercode=" + code + "&userid=" + id; }
        httplib::Headers cookie() const { return {{"Cookie", "PHPSESSID=" + sid}}; }
    };

    // Creates the account first, then logs in over a client of its own, so the login reaches the
    // test only as the session id in sid. No option here sets the password: the login counts on
    // add_account giving page3 the password "pw-page3".
    Member signed_in(const QStringList& extra = {})
    {
        const QString id = QStringLiteral("page%1").arg(++next_account);
        Member m{utf8(id), utf8(server.add_account(id, QStringList{"--sender", "01012345678"} + extra)), {}};
        m.sid = login_session(*server.client(), m.id, "pw-" + m.id);
        return m;
    }

private slots:
    // Qt Test runs this before the first test and runs no test at all when it fails, so the tests
    // need not check that the server is up.
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.error())); }

    void signed_in_pages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("marker");
        QTest::addRow("keepalive") << "/appweb2/keepalive.php"
                                   << "세션 유지";
        QTest::addRow("message history") << "/appweb2/msglist.html"
                                         << "발송 내역";
        QTest::addRow("orders") << "/appweb2/orderlist.html"
                                << "orderlist_excel.php?type=xlsx";
        QTest::addRow("users") << "/appweb2/myuser.html"
                               << "window.open('/appweb2/myuser_add.html";
        QTest::addRow("user pop-up") << "/appweb2/myuser_add.html"
                                     << "window.close()";
        QTest::addRow("account information") << "/appweb2/myinfo.html"
                                             << "bridge.triggerPrint()";
    }
    // Goes from no session to the right one over a single client. httplib keeps no cookies between
    // requests, so each request carries just the headers passed to it, and the last one succeeds
    // on its own cookie alone.
    void signed_in_pages()
    {
        QFETCH(QString, path);
        QFETCH(QString, marker);
        const Member m = signed_in();
        // Really logged in, so its refusal is 403 for a valid session of the wrong account, and
        // not the 401 that a missing or unknown session gets.
        const Member other = signed_in();
        auto c = server.client();
        const std::string url = utf8(path) + m.query();

        const Reply none = get_page(*c, url);
        QCOMPARE(none.status, 401);
        QVERIFY(QString::fromStdString(none.body).contains(QStringLiteral("로그인이 필요합니다")));
        QCOMPARE(get_page(*c, url, {{"Cookie", "PHPSESSID=0123456789abcdef0123456789abcdef"}}).status, 401);
        // Another member's session does not open this member's pages.
        QCOMPARE(get_page(*c, url, other.cookie()).status, 403);

        const Reply ok = get_page(*c, url, m.cookie());
        QCOMPARE(ok.status, 200);
        QVERIFY(ok.body.find(beacon) != std::string::npos);
        QVERIFY(QString::fromStdString(ok.body).contains(marker));
    }

    void browser_pages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("marker");
        // The marker is matched against the page source, where the ampersand of a link is written
        // as "&amp;"; a plain "&" would not be found.
        QTest::addRow("notice box") << "/flatformconn/notice.php"
                                    << "/rboard/rboard.html?db=notice&amp;no=1";
        QTest::addRow("find password") << "/member/findpw.html"
                                       << "아이디/비밀번호 찾기";
        QTest::addRow("join") << "/member/agree.html"
                              << "이용약관";
        QTest::addRow("charge") << "/order/order.html"
                                << "요금 충전";
        QTest::addRow("notice board") << "/rboard/rboard.html?db=notice"
                                      << "공지사항";
        QTest::addRow("one notice") << "/rboard/rboard.html?db=notice&no=2"
                                    << "불법 스팸";
        // This page and the next answer 200 without a session and ask for a login in their text,
        // unlike the /appweb2 pages, which answer 401.
        QTest::addRow("deny list") << "/tevanomsglist/denylist.html"
                                   << "로그인 후";
        QTest::addRow("sender numbers") << "/myinfo/phonelist.html"
                                        << "로그인 후";
    }
    void browser_pages()
    {
        QFETCH(QString, path);
        QFETCH(QString, marker);
        const Reply r = get_page(*server.client(), utf8(path));
        QCOMPARE(r.status, 200);
        QVERIFY(r.body.find(beacon) != std::string::npos);
        QVERIFY2(QString::fromStdString(r.body).contains(marker), qPrintable(path));
    }

    // Collects the double-quoted href values in the page, a stylesheet link included, and wants
    // each to lead to the notice board. The prefix ends before the next parameter, so it makes no
    // difference that the source writes "&amp;no=1".
    void notice_links_leave_the_box()
    {
        const Reply r = get_page(*server.client(), "/flatformconn/notice.php");
        const auto links =
            QRegularExpression(QStringLiteral("href=\"([^\"]+)\"")).globalMatch(QString::fromStdString(r.body));
        int count = 0;
        // Reading matches moves the iterator on, so the loop works on a copy of the const one.
        for (auto it = links; it.hasNext();) {
            const QString href = it.next().captured(1);
            QVERIFY2(href.startsWith(QLatin1String("/rboard/rboard.html?db=notice")), qPrintable(href));
            ++count;
        }
        // Without a lower bound, a page with no links at all would pass, since the loop would have
        // nothing to check.
        QVERIFY(count >= 5);
    }

    // A test tells which requests rode an account's session by its userid, never by the cookie's value.
    void journal_names_the_session_user_data()
    {
        QTest::addColumn<QString>("cookie");
        QTest::addColumn<bool>("named");
        QTest::addRow("no cookie") << QString() << false;
        QTest::addRow("unknown session") << QStringLiteral("0123456789abcdef0123456789abcdef") << false;
        // Data rows are built before the test logs anyone in, so the real session id is not known
        // yet. The test swaps the word "member" for the sid of the account it creates.
        QTest::addRow("member's session") << QStringLiteral("member") << true;
    }
    void journal_names_the_session_user()
    {
        QFETCH(QString, cookie);
        QFETCH(bool, named);
        const Member m = signed_in();
        const std::string sid = cookie == QLatin1String("member") ? m.sid : utf8(cookie);
        // An empty value sends no Cookie header at all, rather than a PHPSESSID with nothing in
        // it.
        const httplib::Headers headers =
            sid.empty() ? httplib::Headers{} : httplib::Headers{{"Cookie", "PHPSESSID=" + sid}};
        // The journal also holds the lines of earlier rows and of this row's own login. A tag made
        // from the account code picks out the one page request, and the count below must come to
        // exactly 1.
        const std::string tag = "s" + m.code;
        QCOMPARE(get_page(*server.client(), "/flatformconn/notice.php?tag=" + tag, headers).status, 200);

        int found = 0;
        for (const QJsonObject& line : server.journal()) {
            if (str(line.value(QStringLiteral("query")).toObject(), "tag") != QString::fromStdString(tag))
                continue;
            ++found;
            QCOMPARE(str(line, "session_user"), named ? QString::fromStdString(m.id) : QString());
            // The whole line is turned back into JSON and searched, so a session id copied into
            // any field is caught. This bites in the "member's session" row, the one in which the
            // sid is sent to this page.
            QVERIFY(!QJsonDocument(line).toJson().contains(QByteArray::fromStdString(m.sid)));
        }
        QCOMPARE(found, 1);
    }

    // The same address asks for a login in browser_pages. Here the cookie alone tells the server
    // whose numbers to show, as the URL carries no usercode or userid.
    void deny_list_shows_own_numbers_when_signed_in()
    {
        const Member m = signed_in({"--deny", "010-4321-8765"});
        const Reply r = get_page(*server.client(), "/tevanomsglist/denylist.html", m.cookie());
        QVERIFY(QString::fromStdString(r.body).contains(QStringLiteral("010-4321-8765")));
    }

    void message_history_lists_real_jobs()
    {
        const Member m = signed_in();
        auto c = server.client();
        // Message type 2 must appear in the history as "장문", and the sender, sent as bare digits,
        // with dashes. The first two phone numbers are equal, which gives the row its one failed
        // recipient.
        QJsonObject job{{"msgtype", 2},
                        {"sendernum", "01012345678"},
                        {"phone", QJsonArray{"01011112222", "01011112222", "01033334444"}},
                        {"name", QJsonArray{"가", "나", "다"}},
                        {"msgtitle", "봄맞이 할인"},
                        {"msgcontent", "봄맞이 전 품목 20% 할인 행사 안내"},
                        {"msgcontents", QJsonArray()}};
        // The job is accepted on its usercode, without a cookie; the history page below needs
        // both. The data mode is called "zip", yet the file is gzip, whatever its name and content
        // type say.
        const Reply sent = post_multipart(
            *c, "/flatformconn/sendsms.php",
            {{"mode", "send", "", ""},
             {"datamode", "zip", "", ""},
             {"usercode", m.code, "", ""},
             {"msgfile", gzip(QJsonDocument(job).toJson().toStdString()), "job.txt", "application/json"}});
        QCOMPARE(sent.json.value(QStringLiteral("code")).toInt(), 200);
        const QString page = QString::fromStdString(get_page(*c, "/appweb2/msglist.html" + m.query(), m.cookie()).body);
        QVERIFY(page.contains(QStringLiteral("총 <b class=\"red\">1</b>건")));
        QVERIFY(page.contains(QStringLiteral("봄맞이 전 품목 20% 할인 행사 안내")));
        QVERIFY(page.contains(QStringLiteral("<td>장문</td><td>010-1234-5678</td>")));
        // Requested 3, one repeat: 2 sent, 1 failed.
        QVERIFY(page.contains(QStringLiteral("<td>3</td><td>2</td><td>1</td>")));
        // Another member's history stays empty.
        const Member other = signed_in();
        const QString theirs =
            QString::fromStdString(get_page(*c, "/appweb2/msglist.html" + other.query(), other.cookie()).body);
        QVERIFY(theirs.contains(QStringLiteral("발송 내역이 없습니다.")));
    }

    void order_list_downloads_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("starts_with");
        QTest::addColumn<QString>("extension");
        QTest::addRow("xlsx") << "xlsx" << QByteArray("PK\x03\x04") << ".xlsx";
        // The bytes EF BB BF are the UTF-8 byte order mark. A hex escape takes in as many hex
        // digits as follow it, so the text right after \xBF must not begin with 0-9 or a-f; a
        // Hangul syllable ends the escape.
        QTest::addRow("csv") << "csv" << QByteArray("\xEF\xBB\xBF주문번호,주문일시") << ".csv";
    }
    // The URL names the account by usercode only, and the cookie supplies the session. The same
    // URL without the cookie must give 401 before the download is tried.
    void order_list_downloads()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, starts_with);
        QFETCH(QString, extension);
        const Member m = signed_in();
        auto c = server.client();
        const std::string url = "/appweb2/orderlist_excel.php?type=" + utf8(type) + "&usercode=" + m.code;
        QCOMPARE(get_page(*c, url).status, 401);
        const Reply r = get_page(*c, url, m.cookie());
        QCOMPARE(r.status, 200);
        QVERIFY(QByteArray::fromStdString(r.body).startsWith(starts_with));
        const auto disposition = r.headers.find("Content-Disposition");
        QVERIFY(disposition != r.headers.end());
        // The literal ends in a backslash that escapes the dot at the start of the extension, so
        // ".xlsx" becomes "\.xlsx" in the pattern. An extension without a leading dot would change
        // its meaning. A name such as orderlist_20240501.xlsx matches.
        QVERIFY(QRegularExpression(QStringLiteral("^attachment; filename=\"orderlist_\\d{8}\\") + extension + "\"$")
                    .match(QString::fromStdString(disposition->second))
                    .hasMatch());
    }

    // Adds a user through the pop-up's form, looks for it in the list page, then sends the same
    // subid again. The refusal of the repeat is known by its text alone; its status is not
    // checked.
    void user_pop_up_adds_a_user()
    {
        const Member m = signed_in();
        auto c = server.client();
        const Reply added =
            post_form(*c, "/appweb2/myuser_add.php" + m.query(),
                      {{"subid", "night01"}, {"name", "야간 담당"}, {"phone", "010-5656-7878"}}, m.cookie());
        QCOMPARE(added.status, 200);
        QVERIFY(added.body.find("window.close()") != std::string::npos);
        const QString list = QString::fromStdString(get_page(*c, "/appweb2/myuser.html" + m.query(), m.cookie()).body);
        QVERIFY(list.contains(QStringLiteral("night01")));
        QVERIFY(list.contains(QStringLiteral("confirm('사용자 night01을(를) 삭제하시겠습니까?')")));
        const Reply again =
            post_form(*c, "/appweb2/myuser_add.php" + m.query(), {{"subid", "night01"}, {"name", "중복"}}, m.cookie());
        QVERIFY(QString::fromStdString(again.body).contains(QStringLiteral("이미 사용 중인 아이디입니다.")));
        // The query still names the account, so this shows that the address parameters are not
        // enough without the session cookie.
        QCOMPARE(post_form(*c, "/appweb2/myuser_add.php" + m.query(), {{"subid", "x"}, {"name", "y"}}).status, 401);
    }

    void account_page_scripts()
    {
        const Member m = signed_in();
        const QString page =
            QString::fromStdString(get_page(*server.client(), "/appweb2/myinfo.html" + m.query(), m.cookie()).body);
        QVERIFY(page.contains(QStringLiteral("<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script>")));
        QVERIFY(page.contains(QStringLiteral("alert('")));
        QVERIFY(page.contains(QStringLiteral("confirm('알림 수신 설정을 저장하시겠습니까?')")));
        QVERIFY(page.contains(QString::fromStdString(m.code)));
    }

    // Activity in an account page reaches the client only through the web channel, so each page loads its
    // client script itself.
    void account_pages_load_the_web_channel_script_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addRow("message history") << "/appweb2/msglist.html";
        QTest::addRow("orders") << "/appweb2/orderlist.html";
        QTest::addRow("users") << "/appweb2/myuser.html";
        QTest::addRow("account") << "/appweb2/myinfo.html";
    }
    void account_pages_load_the_web_channel_script()
    {
        QFETCH(QString, path);
        const Member m = signed_in();
        const Reply page = get_page(*server.client(), utf8(path) + m.query(), m.cookie());
        QCOMPARE(page.status, 200);
        const QString html = QString::fromStdString(page.body);
        const QString script = QStringLiteral("<script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script>");
        QCOMPARE(html.count(script), 1);
        // A page without a closing head tag fails too: indexOf then gives -1, which is not above
        // the position of the script.
        QVERIFY(html.indexOf(script) < html.indexOf(QStringLiteral("</head>")));
    }

    void faults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("over_https");
        // Two ways of setting a fault times five kinds gives ten rows. The kinds trickle and
        // drop-after have tests of their own, because their replies cannot be judged by status and
        // JSON alone.
        for (bool https : {false, true}) {
            const char* how = https ? "set over HTTPS" : "set by command";
            for (const char* kind : {"http500", "notjson", "codetext", "code-as-text", "delay"})
                QTest::addRow("%s, %s", kind, how) << QString::fromLatin1(kind) << https;
        }
    }
    // Sets a fault for one account, compares that account's reply with a bystander's, finds the
    // fault in the journal, then clears it and expects a normal reply. The 300 ms goes along with
    // every kind; for delay the test checks that the reply is normal, not how long it took.
    void faults()
    {
        QFETCH(QString, kind);
        QFETCH(bool, over_https);
        const Member m = signed_in();
        const Member bystander = signed_in();
        auto c = server.client();
        const std::string path = "/flatformconn/member.php";
        if (over_https) {
            const Reply set =
                post_form(*c, "/__dev/fault",
                          {{"action", "set"}, {"path", path}, {"kind", utf8(kind)}, {"ms", "300"}, {"account", m.id}});
            QCOMPARE(set.json.value(QStringLiteral("code")).toInt(), 200);
        } else {
            QCOMPARE(server
                         .admin({"fault", "set", "--path", QString::fromStdString(path), "--kind", kind, "--ms", "300",
                                 "--account", QString::fromStdString(m.id)})
                         .exit_code,
                     0);
        }
        // Both members send the same request to the same path and differ only in usercode, so a
        // difference in the replies comes from the account the fault was set for.
        auto info = [&](const Member& who) { return post_form(*c, path, {{"mode", "info"}, {"usercode", who.code}}); };
        const Reply r = info(m);
        if (kind == QLatin1String("http500")) {
            QCOMPARE(r.status, 500);
        } else if (kind == QLatin1String("notjson")) {
            QCOMPARE(r.status, 200);
            QVERIFY(!r.is_json);
        } else if (kind == QLatin1String("delay")) {
            QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), 200);
        } else {
            // Reached by codetext and code-as-text, which must act alike: the code turns from the
            // number 200 into the string "200" while the rest of the reply, such as myinfo, stays
            // in place.
            QCOMPARE(r.status, 200);
            QVERIFY(r.json.value(QStringLiteral("code")).isString());
            QCOMPARE(str(r.json, "code"), QStringLiteral("200"));
            QVERIFY(r.json.contains(QStringLiteral("myinfo")));
        }
        // The fault is the member's alone, and the journal names it.
        const Reply other = info(bystander);
        QCOMPARE(other.status, 200);
        QVERIFY(other.json.value(QStringLiteral("code")).isDouble());
        bool journaled = false;
        for (const QJsonObject& line : server.journal())
            journaled = journaled || (str(line.value(QStringLiteral("form")).toObject(), "usercode") ==
                                          QString::fromStdString(m.code) &&
                                      !str(line, "fault").isEmpty());
        QVERIFY(journaled);

        // Both ways report how many faults were removed, and it must be exactly the one set above.
        // Clearing matters beyond this row: fault_switch_refuses_bad_requests later expects the
        // server's fault list to be empty.
        if (over_https)
            QCOMPARE(post_form(*c, "/__dev/fault", {{"action", "clear"}, {"account", m.id}})
                         .json.value(QStringLiteral("removed"))
                         .toInt(),
                     1);
        else
            QCOMPARE(server.admin({"fault", "clear", "--account", QString::fromStdString(m.id)}).out,
                     QStringLiteral("1"));
        const Reply cleared = info(m);
        QCOMPARE(cleared.status, 200);
        QVERIFY(cleared.json.value(QStringLiteral("code")).isDouble());
        QCOMPARE(cleared.json.value(QStringLiteral("code")).toInt(), 200);
    }

    // The request is handled as usual and its reply sent whole, one byte at a time, each after the wait: it
    // arrives in pieces and takes at least the wait times its length.
    void trickle_fault()
    {
        const Member m = signed_in();
        auto c = server.client();
        const std::string path = "/flatformconn/sendphone.php";
        const Fields fields{{"mode", "list"}, {"usercode", m.code}};
        // Taken before the fault is set, as the reference for the body, length and content type of
        // the slow reply.
        const Reply plain = post_form(*c, path, fields);
        QCOMPARE(plain.json.value(QStringLiteral("code")).toInt(), 200);
        QCOMPARE(server
                     .admin({"fault", "set", "--path", QString::fromStdString(path), "--kind", "trickle", "--ms", "10",
                             "--account", QString::fromStdString(m.id)})
                     .exit_code,
                 0);

        // Built by hand to get at the content receiver, which sees the body as it arrives. The
        // body text must ask for the same as the fields above, or the two replies could not be
        // compared.
        httplib::Request req;
        req.method = "POST";
        req.path = path;
        req.body = "mode=list&usercode=" + m.code;
        req.set_header("Content-Type", "application/x-www-form-urlencoded");
        std::string body;
        int pieces = 0;
        // With a receiver set, httplib hands the body to it instead of storing it in the result,
        // so it is gathered here. Returning false would cancel the transfer.
        req.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
            body.append(data, size);
            ++pieces;
            return true;
        };
        QElapsedTimer clock;
        clock.start();
        const httplib::Result res = c->send(req);
        const qint64 took = clock.elapsed();
        // Cleared before the reply is checked, since a failed check leaves the test at once and
        // would leave the fault set.
        QCOMPARE(server.admin({"fault", "clear", "--account", QString::fromStdString(m.id)}).out, QStringLiteral("1"));

        QVERIFY(res);
        QCOMPARE(res->status, 200);
        QCOMPARE(body, plain.body);
        QCOMPARE(res->get_header_value("Content-Length"), std::to_string(plain.body.size()));
        QCOMPARE(res->get_header_value("Content-Type"), plain.headers.find("Content-Type")->second);
        // Several bytes may arrive in one read, so the number of pieces can be smaller than the
        // number of bytes; more than one is all that can be asked for.
        QVERIFY2(pieces > 1, qPrintable(QString::number(pieces)));
        // The wait is 10 ms a byte, so a body of 200 bytes must take at least 2,000 ms. There is
        // no upper bound, which would fail on a slow machine.
        QVERIFY2(took >= qint64(body.size()) * 10, qPrintable(QString::number(took)));
        bool journaled = false;
        for (const QJsonObject& line : server.journal())
            journaled = journaled || (str(line.value(QStringLiteral("form")).toObject(), "usercode") ==
                                          QString::fromStdString(m.code) &&
                                      str(line, "fault") == QLatin1String("trickle"));
        QVERIFY(journaled);
    }

    void drop_after_does_the_work_and_never_replies_data()
    {
        QTest::addColumn<bool>("over_https");
        QTest::addRow("set by command") << false;
        QTest::addRow("set over HTTPS") << true;
    }
    void drop_after_does_the_work_and_never_replies()
    {
        QFETCH(bool, over_https);
        const Member m = signed_in();
        const Member bystander = signed_in();
        auto c = server.client();
        const std::string path = "/flatformconn/mymsg.php";
        if (over_https)
            QCOMPARE(post_form(*c, "/__dev/fault",
                               {{"action", "set"}, {"path", path}, {"kind", "drop-after"}, {"account", m.id}})
                         .json.value(QStringLiteral("code"))
                         .toInt(),
                     200);
        else
            QCOMPARE(server
                         .admin({"fault", "set", "--path", QString::fromStdString(path), "--kind", "drop-after",
                                 "--account", QString::fromStdString(m.id)})
                         .exit_code,
                     0);
        // Uses a fresh client for each call, so a dropped connection is not carried into the next
        // one. The body goes out as given, so the Korean text and its space are percent-encoded
        // first. A result without a response becomes -1, which no HTTP status can be.
        auto add = [&](const Member& who) {
            auto client = server.client();
            const httplib::Result res = client->Post(
                path.c_str(), {{"User-Agent", "Tevano PC"}},
                "mode=add&usercode=" + who.code + "&title=t&msg=" + httplib::detail::encode_query_param("저장할 문자"),
                "application/x-www-form-urlencoded");
            return res ? res->status : -1;
        };
        QCOMPARE(add(m), -1);
        // Asks the server by command, apart from the request whose reply was lost. A missing count
        // reads as -1 and so cannot pass for a number of saved messages.
        auto saved = [&](const Member& who) {
            const auto shown = server.admin({"show-account", "--id", QString::fromStdString(who.id)});
            return QJsonDocument::fromJson(shown.out.toUtf8()).object().value(QStringLiteral("mymsgs")).toInt(-1);
        };
        // The work happened once; the journal shows the one request and the fault that swallowed its reply.
        QCOMPARE(saved(m), 1);
        // Counts the member's requests to this path. A second line would mean that the client had
        // sent the request again after losing the reply.
        int lines = 0;
        for (const QJsonObject& line : server.journal()) {
            if (str(line, "path") == QString::fromStdString(path) &&
                str(line.value(QStringLiteral("form")).toObject(), "usercode") == QString::fromStdString(m.code)) {
                ++lines;
                QCOMPARE(str(line, "fault"), QStringLiteral("drop-after"));
            }
        }
        QCOMPARE(lines, 1);
        // The same server goes on answering: the bystander and, once cleared, the member.
        QCOMPARE(add(bystander), 200);
        QCOMPARE(saved(bystander), 1);
        QCOMPARE(server.admin({"fault", "clear", "--account", QString::fromStdString(m.id)}).out, QStringLiteral("1"));
        QCOMPARE(add(m), 200);
        // One message from the request whose reply was dropped and one from the request just
        // answered.
        QCOMPARE(saved(m), 2);
    }

    // Without an account the fault meets whoever asks for the path, but that path only:
    // myinfo.html still answers 200 to the same member. It is cleared by path, as there is no
    // account to name.
    void fault_on_a_page_and_for_everyone()
    {
        const Member m = signed_in();
        auto c = server.client();
        QCOMPARE(server.admin({"fault", "set", "--path", "/appweb2/msglist.html", "--kind", "http500"}).exit_code, 0);
        QCOMPARE(get_page(*c, "/appweb2/msglist.html" + m.query(), m.cookie()).status, 500);
        QCOMPARE(get_page(*c, "/appweb2/myinfo.html" + m.query(), m.cookie()).status, 200);
        QCOMPARE(server.admin({"fault", "clear", "--path", "/appweb2/msglist.html"}).out, QStringLiteral("1"));
        QCOMPARE(get_page(*c, "/appweb2/msglist.html" + m.query(), m.cookie()).status, 200);
    }

    void fault_switch_refuses_bad_requests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("ms");
        QTest::addRow("unknown kind") << "/flatformconn/login.php"
                                      << "explode"
                                      << "";
        QTest::addRow("relative path") << "flatformconn/login.php"
                                       << "http500"
                                       << "";
        QTest::addRow("delay without time") << "/flatformconn/login.php"
                                            << "delay"
                                            << "";
        QTest::addRow("trickle without time") << "/flatformconn/login.php"
                                              << "trickle"
                                              << "";
        // One above the highest wait the row's name allows, 60,000 ms a byte.
        QTest::addRow("trickle slower than a minute a byte") << "/flatformconn/login.php"
                                                             << "trickle"
                                                             << "60001";
    }
    // Sends the same bad request both ways. Over HTTPS an absent time is an empty field, while on
    // the command line the option is left out. The empty list at the end shows that neither
    // attempt stored a fault, which holds only if the earlier tests cleared theirs.
    void fault_switch_refuses_bad_requests()
    {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(QString, ms);
        const Reply r = post_form(*server.client(), "/__dev/fault",
                                  {{"action", "set"}, {"path", utf8(path)}, {"kind", utf8(kind)}, {"ms", utf8(ms)}});
        QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), 400);
        QStringList args{"fault", "set", "--path", path, "--kind", kind};
        if (!ms.isEmpty())
            args << "--ms" << ms;
        QCOMPARE(server.admin(args).exit_code, 2);
        QCOMPARE(server.admin({"fault", "list"}).out, QString());
    }
};

QTEST_GUILESS_MAIN(TestPages)
#include "test_pages.moc"
