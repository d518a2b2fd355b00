// The data calls over real HTTPS: TLS trust, login, member, sender numbers, saved messages,
// image upload, address book, version and installer download, hostile bodies.
#include "devserver_harness.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QtTest>

#include <limits>

namespace {

QString str(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

} // namespace

// QtTest runs each private slot as a case, once per row of its matching _data slot. One server
// process serves the whole run, so its journal and update settings are shared between cases:
// journal checks must pick out their own lines, and a case that changes a setting must put it
// back. Account data is kept apart by giving each case new accounts.
class TestApi : public QObject {
    Q_OBJECT

    DevServerProcess server;
    // Raised before each use by both account() and login(). Their ID prefixes differ ("api",
    // "login"), and the number is never reused, so a row cannot meet an account left by an earlier
    // one.
    int next_account = 0;

    // A fresh account per case, so cases never share state.
    std::pair<std::string, std::string> account(const QStringList& extra = {})
    {
        // The first call gives "api1". Callers log in with "pw-" followed by this ID, so the
        // harness has to create accounts with that password pattern.
        const QString id = QStringLiteral("api%1").arg(++next_account);
        const QString code = server.add_account(id, extra);
        // The pair is the login ID and the usercode. Login takes the ID, while the data calls
        // identify the account by the usercode.
        return {utf8(id), utf8(code)};
    }

private slots:
    // When this check fails, QtTest runs none of the cases, so a server that did not start gives
    // one clear error in place of a failure per row.
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.error())); }

    void certificate_trust_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("with_ca");
        QTest::addColumn<bool>("connects");
        QTest::addRow("127.0.0.1 with the dev CA") << "127.0.0.1" << true << true;
        QTest::addRow("localhost with the dev CA") << "localhost" << true << true;
        // The counterpart of the first row: same host, same server, but no dev CA. It shows that
        // the other rows connect because of the CA and not because checking is off.
        QTest::addRow("127.0.0.1 with the system CAs only") << "127.0.0.1" << false << false;
    }
    void certificate_trust()
    {
        QFETCH(QString, host);
        QFETCH(bool, with_ca);
        QFETCH(bool, connects);
        httplib::SSLClient c(utf8(host), server.port());
        c.enable_server_certificate_verification(true);
        // Without this call the client falls back to the system's CA store. Verification stays on
        // either way, so the two kinds of row differ in the trust anchor alone.
        if (with_ca)
            c.set_ca_cert_path(utf8(server.ca_path()).c_str());
        const auto res = c.Get("/flatformconn/notice.php");
        // The result converts to true once any HTTP reply has arrived, whatever its status, and to
        // false when the connection or the TLS handshake fails. The status is left out on purpose,
        // as trust is what is being checked.
        QCOMPARE(bool(res), connects);
    }

    void banner_names_ca_and_demo()
    {
        // The line breaks on both sides make the path a whole line of its own, so a longer path
        // that merely begins the same way would not match.
        QVERIFY(server.banner().contains(QStringLiteral("\nca ") + server.ca_path() + QStringLiteral("\n")));
        QVERIFY(server.banner().contains(QStringLiteral("demo id demo password demo-secret")));
        // Logging in with the printed ID and password proves that the demo account exists, not
        // just that the banner mentions it.
        auto c = server.client();
        const Reply r = post_form(*c, "/flatformconn/login.php",
                                  {{"mode", "login"}, {"userid", "demo"}, {"userpw", "demo-secret"}});
        QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), 200);
    }

    // "self", "pw-self" and "pw-disabled" are markers, because the real ID is not known until
    // login() creates the account. "pw-wrong", the empty password and "nobody" are sent as they
    // stand.
    void login_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("msg");
        QTest::addRow("right password") << "login"
                                        << "self"
                                        << "pw-self" << 200 << "로그인 되었습니다.";
        QTest::addRow("wrong password") << "login"
                                        << "self"
                                        << "pw-wrong" << 401
                                        << "아이디 또는 비밀번호가 일치하지 않습니다.\r\n다시 확인해주세요.";
        // Expects the same code and text as a wrong password, so the reply does not reveal whether
        // an ID exists. A change to one of these two messages has to be made to both.
        QTest::addRow("unknown ID") << "login"
                                    << "nobody"
                                    << "pw-self" << 401
                                    << "아이디 또는 비밀번호가 일치하지 않습니다.\r\n다시 확인해주세요.";
        QTest::addRow("empty password") << "login"
                                        << "self"
                                        << "" << 400 << "아이디와 비밀번호를 입력해주세요.";
        QTest::addRow("disabled account")
            << "login"
            << "disabled"
            << "pw-disabled" << 403 << "이용이 정지된 계정입니다.\r\n고객센터(1588-0000)로 문의해주세요.";
        QTest::addRow("wrong mode") << "info"
                                    << "self"
                                    << "pw-self" << 400 << "잘못된 요청입니다.";
    }
    void login()
    {
        QFETCH(QString, mode);
        QFETCH(QString, who);
        QFETCH(QString, password);
        QFETCH(int, code);
        QFETCH(QString, msg);
        const QString id = QStringLiteral("login%1").arg(++next_account);
        // An account is created in every row, even for "nobody". That row then sends a password
        // that is valid for a real account, so the unknown ID is the one thing wrong with it.
        const QString usercode =
            server.add_account(id, who == QLatin1String("disabled") ? QStringList{"--disabled"} : QStringList{});
        QVERIFY(!usercode.isEmpty());
        const QString userid = who == QLatin1String("nobody") ? QStringLiteral("nobody") : id;
        // Turns a marker into the real password: with the ID "login3", both "pw-self" and
        // "pw-disabled" become "pw-login3". "pw-wrong" is excluded by name, and the empty password
        // passes through because it lacks the "pw-" prefix.
        const QString pw = password.startsWith(QLatin1String("pw-")) && password != QLatin1String("pw-wrong")
                               ? QStringLiteral("pw-") + id
                               : password;
        auto c = server.client();
        const Reply r = post_form(*c, "/flatformconn/login.php",
                                  {{"mode", utf8(mode)}, {"userid", utf8(userid)}, {"userpw", utf8(pw)}});
        // A refused login still arrives with HTTP status 200. The outcome is in the "code" field
        // of the JSON, which is why both are checked.
        QCOMPARE(r.status, 200);
        QVERIFY(r.is_json);
        QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), code);
        QCOMPARE(str(r.json, "msg"), msg);
        // The count comes first because find() on an absent header returns the end iterator, which
        // must not be dereferenced. No header becomes an empty string, which the refusal branch
        // below expects.
        const std::string cookie = r.headers.count("Set-Cookie") ? r.headers.find("Set-Cookie")->second : "";
        if (code != 200) {
            // A refused login must not hand out a session.
            QVERIFY(cookie.empty());
            return;
        }
        // The anchors pin the entire header value: 32 lowercase hex digits, the path and nothing
        // after it. Adding an attribute such as an expiry would fail here.
        QVERIFY(QRegularExpression(QStringLiteral("^PHPSESSID=[0-9a-f]{32}; path=/$"))
                    .match(QString::fromStdString(cookie))
                    .hasMatch());
        const QJsonObject myinfo = r.json.value(QStringLiteral("myinfo")).toObject();
        QCOMPARE(str(myinfo, "usercode"), usercode);
        QCOMPARE(str(myinfo, "userid"), id);
        // Presence is enough at this point, since login_gives_dealer_flags() and member_info()
        // compare the values of several of these fields.
        for (const char* key : {"company", "money", "pay_sms", "pay_lms", "pay_mms"})
            QVERIFY2(myinfo.contains(QLatin1String(key)), key);
        QVERIFY(r.json.value(QStringLiteral("dealersetting")).isObject());
    }

    void login_gives_dealer_flags()
    {
        // Sets some dealer fields and leaves view_sms out, so the "Y" expected for it below is the
        // default. The "brand" entry shows that a value other than Y or N, and one in Korean, also
        // comes through unchanged.
        auto [id, code] = account({"--dealerinfo", "view_lms=N", "--dealerinfo", "use_split=N", "--dealerinfo",
                                   "brand=테스트", "--balance", "1234.5", "--pay-sms", "8.7"});
        auto c = server.client();
        const Reply r =
            post_form(*c, "/flatformconn/login.php", {{"mode", "login"}, {"userid", id}, {"userpw", "pw-" + id}});
        const QJsonObject dealer = r.json.value(QStringLiteral("dealerinfo")).toObject();
        QCOMPARE(str(dealer, "view_sms"), QStringLiteral("Y"));
        QCOMPARE(str(dealer, "view_lms"), QStringLiteral("N"));
        QCOMPARE(str(dealer, "use_split"), QStringLiteral("N"));
        QCOMPARE(str(dealer, "brand"), QStringLiteral("테스트"));
        const QJsonObject myinfo = r.json.value(QStringLiteral("myinfo")).toObject();
        // Amounts travel as decimal strings, so 1234.5 and 8.7 must come back digit for digit,
        // without rounding or added zeros.
        QCOMPARE(str(myinfo, "money"), QStringLiteral("1234.5"));
        QCOMPARE(str(myinfo, "pay_sms"), QStringLiteral("8.7"));
    }

    void journal_never_holds_secrets()
    {
        auto [id, code] = account();
        auto c = server.client();
        const std::string sid = login_session(*c, id, "pw-" + id);
        QVERIFY(!sid.empty());
        // Sends the session ID back in a cookie, so that the journal has had both a password and a
        // session ID to record before it is searched.
        get_page(*c, "/appweb2/keepalive.php?usercode=" + code, {{"Cookie", "PHPSESSID=" + sid}});

        QFile f(server.journal_path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The raw bytes are searched before any parsing, so a secret is found in whatever field it
        // might have been written to, including ones this case does not know about.
        const QByteArray all = f.readAll();
        QVERIFY(!all.contains(QByteArray::fromStdString("pw-" + id)));
        QVERIFY(!all.contains(QByteArray::fromStdString(sid)));

        // Without these flags the loop would pass when no line matched at all. The journal also
        // holds the requests of other cases, so lines are picked by path together with this
        // account's ID or usercode.
        bool saw_login = false, saw_page = false;
        for (const QJsonObject& line : server.journal()) {
            const QJsonObject form = line.value(QStringLiteral("form")).toObject();
            if (str(line, "path") == QLatin1String("/flatformconn/login.php") &&
                str(form, "userid") == QString::fromStdString(id)) {
                saw_login = true;
                QVERIFY(form.contains(QStringLiteral("userpw")));
                // The field name stays in the journal with a null value, which shows that a
                // password was sent without showing it. A missing key would read as undefined,
                // which isNull() does not accept.
                QVERIFY(form.value(QStringLiteral("userpw")).isNull());
                QCOMPARE(str(line, "user_agent"), QStringLiteral("Tevano PC"));
            }
            if (str(line, "path") == QLatin1String("/appweb2/keepalive.php") &&
                str(line.value(QStringLiteral("query")).toObject(), "usercode") == QString::fromStdString(code)) {
                saw_page = true;
                // Cookies are journalled by name alone; a "PHPSESSID=..." entry would make this
                // comparison fail.
                QCOMPARE(line.value(QStringLiteral("cookies")).toArray(), QJsonArray({QStringLiteral("PHPSESSID")}));
                QCOMPARE(line.value(QStringLiteral("status")).toInt(), 200);
            }
        }
        QVERIFY(saw_login);
        QVERIFY(saw_page);
    }

    void member_info_data()
    {
        QTest::addColumn<QString>("usercode");
        QTest::addColumn<int>("code");
        QTest::addRow("own code") << "self" << 200;
        // An unknown usercode and a missing one are refused with the same code, 401.
        QTest::addRow("unknown code") << "99999999x" << 401;
        QTest::addRow("no code") << "" << 401;
    }
    void member_info()
    {
        QFETCH(QString, usercode);
        QFETCH(int, code);
        auto [id, own] = account({"--balance", "77777", "--company", "가나다 상사"});
        auto c = server.client();
        // "self" stands for the usercode that the server assigned a moment ago. The other rows
        // send their text unchanged, including the empty one.
        const std::string sent = usercode == QLatin1String("self") ? own : utf8(usercode);
        const Reply r = post_form(*c, "/flatformconn/member.php", {{"mode", "info"}, {"usercode", sent}});
        QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), code);
        if (code == 200) {
            const QJsonObject myinfo = r.json.value(QStringLiteral("myinfo")).toObject();
            QCOMPARE(str(myinfo, "money"), QStringLiteral("77777"));
            QCOMPARE(str(myinfo, "company"), QStringLiteral("가나다 상사"));
            QCOMPARE(str(myinfo, "usercode"), QString::fromStdString(own));
        } else {
            // A refusal must leave the member object out altogether; an empty "myinfo" would fail
            // too.
            QVERIFY(!r.json.contains(QStringLiteral("myinfo")));
        }
    }

    void sender_numbers_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("phones");
        QTest::addColumn<QStringList>("defaults");
        // Two rules in one row: hyphens are dropped, so "010-1234-5678" is listed as
        // "01012345678", and the first number becomes the default when none is named.
        QTest::addRow("first is default") << QStringList{"--sender", "010-1234-5678", "--sender", "02-1588-0000"}
                                          << QStringList{"01012345678", "0215880000"} << QStringList{"Y", "N"};
        // Naming a default moves the "Y" to the second number and takes it from the first. The
        // list keeps the order in which the numbers were given.
        QTest::addRow("named default") << QStringList{"--sender",    "01011112222",      "--sender",
                                                      "01033334444", "--default-sender", "01033334444"}
                                       << QStringList{"01011112222", "01033334444"} << QStringList{"N", "Y"};
        // An account without sender numbers still gets code 200, with an empty list.
        QTest::addRow("none") << QStringList{} << QStringList{} << QStringList{};
    }
    void sender_numbers()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, phones);
        QFETCH(QStringList, defaults);
        auto [id, code] = account(options);
        auto c = server.client();
        const Reply r = post_form(*c, "/flatformconn/sendphone.php", {{"mode", "list"}, {"usercode", code}});
        QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), 200);
        // Collected in reply order, so the comparisons below check order and length as well as
        // content. The two lists are parallel: entry n of each describes the same number.
        QStringList got_phones, got_defaults;
        for (const auto& v : r.json.value(QStringLiteral("info")).toArray()) {
            got_phones << str(v.toObject(), "phone");
            got_defaults << str(v.toObject(), "defaultphone");
        }
        QCOMPARE(got_phones, phones);
        QCOMPARE(got_defaults, defaults);
    }

    void saved_messages_paging()
    {
        auto [id, code] = account({"--mymsgs", "13"});
        auto c = server.client();
        auto list = [&](int page) {
            return post_form(*c, "/flatformconn/mymsg.php",
                             {{"mode", "list"}, {"page", std::to_string(page)}, {"scale", "6"}, {"usercode", code}});
        };
        // 13 messages at 6 per page give 6, 6 and 1. Page 4 lies past the end and must be an empty
        // list, not an error or a repeat of the last page.
        const int expected[] = {6, 6, 1, 0};
        for (int page = 1; page <= 4; ++page) {
            const Reply r = list(page);
            // The total counts all messages, not those on the page, so it stays 13 even past the
            // end. It is a string here, while diary.php sends its total as a number.
            QCOMPARE(str(r.json, "total"), QStringLiteral("13"));
            QCOMPARE(r.json.value(QStringLiteral("info")).toArray().size(), expected[page - 1]);
        }
        // Page 3 holds a single message. Deleting it must therefore empty that page and bring the
        // total from 13 to 12, which the checks after the deletion rely on.
        const QJsonObject last = list(3).json.value(QStringLiteral("info")).toArray().at(0).toObject();
        for (const char* key : {"mymsgcode", "title", "content"})
            QVERIFY(last.contains(QLatin1String(key)));
        const Reply del =
            post_form(*c, "/flatformconn/mymsg.php",
                      {{"mode", "delete"}, {"usercode", code}, {"mymsgcode", utf8(str(last, "mymsgcode"))}});
        QCOMPARE(del.json.value(QStringLiteral("code")).toInt(), 200);
        QCOMPARE(list(3).json.value(QStringLiteral("info")).toArray().size(), 0);
        QCOMPARE(str(list(1).json, "total"), QStringLiteral("12"));
    }

    // own_message decides whose message code goes into the request; the usercode sent is the first
    // account's in every row. The 404 rows thus pair a valid message code with an account that
    // does not own it.
    void saved_messages_changes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("own_message");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<int>("code");
        QTest::addRow("add") << "add" << true << "새 메시지 [이름]님" << 200;
        // Text made of spaces alone counts as empty.
        QTest::addRow("add empty text") << "add" << true << "  " << 400;
        QTest::addRow("edit own") << "edit" << true << "고친 내용" << 200;
        QTest::addRow("edit another account's") << "edit" << false << "가로채기" << 404;
        QTest::addRow("delete another account's") << "delete" << false << "" << 404;
        QTest::addRow("edit to empty text") << "edit" << true << "" << 400;
        // "똠" takes the 8-byte make-up sequence: 250 of them are exactly 2000 bytes.
        QTest::addRow("add 2000 bytes") << "add" << true << QStringLiteral("똠").repeated(250) << 200;
        // 250 × 8 bytes plus one for "a" is 2001, one byte over what the previous row may store.
        // The pair fixes the limit from both sides.
        QTest::addRow("add 2001 bytes") << "add" << true << QStringLiteral("똠").repeated(250) + "a" << 400;
        // Reaches 2001 another way: 1000 ordinary syllables at two bytes each, plus one. It also
        // shows that the limit holds for edits and is counted in bytes, as the text has just 1001
        // characters.
        QTest::addRow("edit to 2001 bytes") << "edit" << true << QString(1000, QChar(0xAC00)) + "a" << 400;
        // The text is compared with what was stored afterwards, so the heart and the smiley have
        // to survive unchanged and not turn into a replacement character.
        QTest::addRow("add a special character") << "add" << true << QStringLiteral("♡ 감사합니다 ☺") << 200;
    }
    void saved_messages_changes()
    {
        QFETCH(QString, mode);
        QFETCH(bool, own_message);
        QFETCH(QString, msg);
        QFETCH(int, code);
        auto [id, usercode] = account({"--mymsgs", "1"});
        auto [other_id, other_code] = account({"--mymsgs", "1"});
        auto c = server.client();
        // Reads the first message on page 1. After an "add" this has to be the new message and not
        // the one the account started with, so the checks below also depend on new messages being
        // listed first.
        auto first_of = [&](const std::string& who) {
            const Reply r = post_form(*c, "/flatformconn/mymsg.php",
                                      {{"mode", "list"}, {"page", "1"}, {"scale", "6"}, {"usercode", who}});
            return r.json.value(QStringLiteral("info")).toArray().at(0).toObject();
        };
        const QJsonObject target = first_of(own_message ? usercode : other_code);
        // Taken before the request, as it is the reference for the comparison afterwards. The
        // whole object is kept, so a change to any field of the other account's message would
        // show.
        const QJsonObject other_before = first_of(other_code);
        const Reply r = post_form(*c, "/flatformconn/mymsg.php",
                                  {{"mode", utf8(mode)},
                                   {"usercode", usercode},
                                   {"mymsgcode", utf8(str(target, "mymsgcode"))},
                                   {"title", "제목"},
                                   {"msg", utf8(msg)}});
        QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), code);
        // The other account's message is never touched.
        QCOMPARE(first_of(other_code), other_before);
        // Reads the message back to prove that the change was stored and not just acknowledged. A
        // deletion has no text to read back; saved_messages_paging() covers one that succeeds.
        if (code == 200 && mode != QLatin1String("delete")) {
            const QJsonObject now = first_of(usercode);
            QCOMPARE(str(now, "content"), msg);
            QCOMPARE(str(now, "title"), QStringLiteral("제목"));
        }
    }

    void image_upload_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("msg");
        QTest::addRow("small JPEG") << QByteArray::fromStdString(image_bytes(320, 240, "JPG")) << "imgfile" << 200
                                    << "이미지가 첨부되었습니다.";
        // Every row is uploaded under a .jpg name and as image/jpeg, so this refusal has to come
        // from looking at the bytes themselves.
        QTest::addRow("PNG under a .jpg name") << QByteArray::fromStdString(image_bytes(50, 50, "PNG")) << "imgfile"
                                               << 400 << "JPG 형식의 이미지만 첨부할 수 있습니다.";
        // 700 × 700 is well inside the 2000 pixel limit, so the size in bytes is what must trigger
        // the refusal.
        QTest::addRow("JPEG over 300 KB")
            << QByteArray::fromStdString(image_bytes(700, 700, "JPG", true)) << "imgfile" << 400
            << "이미지 용량이 너무 큽니다.\r\n300KB 이하의 JPG 이미지만 첨부할 수 있습니다.";
        // The height of 20 is fine; a width of 2400 alone has to be enough for the refusal.
        QTest::addRow("JPEG too wide")
            << QByteArray::fromStdString(image_bytes(2400, 20, "JPG")) << "imgfile" << 400
            << "이미지 크기가 너무 큽니다.\r\n가로, 세로 2000픽셀 이하로 줄여서 첨부해주세요.";
        QTest::addRow("empty file") << QByteArray() << "imgfile" << 400 << "첨부된 이미지가 없습니다.";
        // The image itself is acceptable, but under another part name it counts as not attached
        // and gets the same message as an empty file.
        QTest::addRow("wrong part name") << QByteArray::fromStdString(image_bytes(30, 30, "JPG")) << "file" << 400
                                         << "첨부된 이미지가 없습니다.";
    }
    void image_upload()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, part);
        QFETCH(int, code);
        QFETCH(QString, msg);
        auto [id, usercode] = account();
        auto c = server.client();
        const Reply r = post_multipart(*c, "/flatformconn/imgfile.php",
                                       {{"mode", "img", "", ""},
                                        {"usercode", usercode, "", ""},
                                        {utf8(part), bytes.toStdString(), "사진.jpg", "image/jpeg"}});
        QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), code);
        QCOMPARE(str(r.json, "msg"), msg);
        // Asks the admin tool for the image count, independently of the upload reply. A refused
        // upload must leave the count at 0, as the account is new.
        const auto shown = server.admin({"show-account", "--id", QString::fromStdString(id)});
        const int images = QJsonDocument::fromJson(shown.out.toUtf8()).object().value(QStringLiteral("images")).toInt();
        QCOMPARE(images, code == 200 ? 1 : 0);
        if (code == 200) {
            const QString name = str(r.json, "filename");
            QVERIFY(name.endsWith(QLatin1String(".jpg")));
            QFile stored(server.data_dir() + QStringLiteral("/images/") + name);
            QVERIFY(stored.open(QIODevice::ReadOnly));
            // The stored file must equal the upload byte for byte, so the server may not re-encode
            // or strip the image.
            QCOMPARE(stored.readAll(), bytes);
        }
    }

    void groups()
    {
        auto [id, code] = account({"--contacts", "31"});
        auto c = server.client();
        const Reply tops =
            post_form(*c, "/flatformconn/group.php", {{"mode", "list"}, {"type", "1"}, {"usercode", code}});
        const QJsonArray info = tops.json.value(QStringLiteral("info")).toArray();
        // At least one real group plus the "nogroup" entry, which the checks below need at the
        // front and at the end of the list.
        QVERIFY(info.size() >= 2);
        int sum = 0;
        for (const auto& g : info)
            sum += str(g.toObject(), "usercount").toInt();
        // Each contact must be counted in exactly one entry, with those outside any group under
        // "nogroup". A contact counted twice or left out would move the sum away from 31.
        QCOMPARE(sum, 31);
        QCOMPARE(str(info.last().toObject(), "groupcode"), QStringLiteral("nogroup"));

        const QString first = str(info.at(0).toObject(), "groupcode");
        const Reply subs = post_form(*c, "/flatformconn/group.php",
                                     {{"mode", "list"}, {"type", "2"}, {"usercode", code}, {"groupcode", utf8(first)}});
        QVERIFY(!subs.json.value(QStringLiteral("info")).toArray().isEmpty());
        const Reply none = post_form(*c, "/flatformconn/group.php",
                                     {{"mode", "list"}, {"type", "2"}, {"usercode", code}, {"groupcode", "nogroup"}});
        // "nogroup" is accepted as a group code but has no sub groups, so the list is empty.
        QCOMPARE(none.json.value(QStringLiteral("info")).toArray().size(), 0);
        // Another account cannot list these sub groups.
        auto [other, other_code] = account();
        const Reply foreign =
            post_form(*c, "/flatformconn/group.php",
                      {{"mode", "list"}, {"type", "2"}, {"usercode", other_code}, {"groupcode", utf8(first)}});
        QCOMPARE(foreign.json.value(QStringLiteral("info")).toArray().size(), 0);
    }

    // "total" is the number of matches over all pages and "rows" the number on the requested page.
    // The first four rows use the same 31 matches: 15 on page 1, one on page 3 (31 - 2 × 15), none
    // on page 4, and all 31 with a large scale.
    void address_book_search_data()
    {
        QTest::addColumn<QString>("toptree");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("rows");
        // 31 generated contacts: 01000000000 .. 01000000030, names from a fixed list.
        QTest::addRow("all, first page") << ""
                                         << ""
                                         << "name"
                                         << "1" << 15 << 31 << 15;
        QTest::addRow("all, third page") << ""
                                         << ""
                                         << "name"
                                         << "3" << 15 << 31 << 1;
        QTest::addRow("all, past the end") << ""
                                           << ""
                                           << "name"
                                           << "4" << 15 << 31 << 0;
        QTest::addRow("whole result at once") << ""
                                              << ""
                                              << "name"
                                              << "1" << 1000000 << 31 << 31;
        // Hyphens in the keyword are ignored: "010-0000-0012" has to find 01000000012 and nothing
        // else.
        QTest::addRow("phone with hyphens") << ""
                                            << "010-0000-0012"
                                            << "phone"
                                            << "1" << 15 << 1 << 1;
        // 01000000001 and 01000000010 to 01000000019 hold the digits 0000001.
        QTest::addRow("phone part") << ""
                                    << "0000001"
                                    << "phone"
                                    << "1" << 15 << 11 << 11;
        QTest::addRow("name") << ""
                              << "김민준"
                              << "name"
                              << "1" << 15 << 1 << 1;
        QTest::addRow("family name") << ""
                                     << "김"
                                     << "name"
                                     << "1" << 15 << 3 << 3;
        // If the keyword went into the LIKE pattern unescaped, "%" would match all 31 contacts in
        // place of none.
        QTest::addRow("LIKE wildcard is literal") << ""
                                                  << "%"
                                                  << "name"
                                                  << "1" << 15 << 0 << 0;
        // The quote must be searched for as text. Were it to end the SQL string, the OR condition
        // would return the whole book.
        QTest::addRow("quote in keyword") << ""
                                          << "' OR 1=1 --"
                                          << "name"
                                          << "1" << 15 << 0 << 0;
        // Reduced to its digits, "abc" is empty, and an empty keyword matches everyone, as the
        // first rows show. A phone keyword without digits must therefore find nothing.
        QTest::addRow("phone keyword without digits") << ""
                                                      << "abc"
                                                      << "phone"
                                                      << "1" << 15 << 0 << 0;
        // An unknown group code gives code 200 and an empty result, not an error.
        QTest::addRow("unknown group") << "Gnope"
                                       << ""
                                       << "name"
                                       << "1" << 15 << 0 << 0;
    }
    void address_book_search()
    {
        QFETCH(QString, toptree);
        QFETCH(QString, keyword);
        QFETCH(QString, field);
        QFETCH(QString, page);
        QFETCH(int, scale);
        QFETCH(int, total);
        QFETCH(int, rows);
        auto [id, code] = account({"--contacts", "31"});
        auto c = server.client();
        const Reply r = post_form(*c, "/flatformconn/diary.php",
                                  {{"mode", "list"},
                                   {"usercode", code},
                                   {"toptree", utf8(toptree)},
                                   {"midtree", ""},
                                   {"keyword", utf8(keyword)},
                                   {"field", utf8(field)},
                                   {"page", utf8(page)},
                                   {"scale", std::to_string(scale)}});
        QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), 200);
        QCOMPARE(r.json.value(QStringLiteral("total")).toInt(), total);
        const QJsonArray info = r.json.value(QStringLiteral("info")).toArray();
        QCOMPARE(info.size(), rows);
        // Every row must carry all these keys, also for a contact without a group or memo. Rows
        // that expect no contacts skip this loop.
        for (const auto& v : info)
            for (const char* key : {"parentname", "midname", "name", "phone", "memo1", "memo2"})
                QVERIFY2(v.toObject().contains(QLatin1String(key)), key);
    }

    // A whole book leaves in pieces as its rows are read, and the pieces make one reply, in order.
    void address_book_whole_result_streamed()
    {
        auto [id, code] = account({"--contacts", "1500"});
        auto c = server.client();
        const Reply r = post_form(*c, "/flatformconn/diary.php", whole_address_book(code));
        QCOMPARE(r.status, 200);
        QVERIFY(r.is_json);
        // Chunked encoding means that the reply started without its total length being announced.
        // The call uses httplib's internal detail namespace, whose functions may change with a
        // library update; index 0 asks for the first such header and "" is the result when there
        // is none.
        QCOMPARE(QString::fromStdString(httplib::detail::get_header_value(r.headers, "Transfer-Encoding", 0, "")),
                 QStringLiteral("chunked"));
        QCOMPARE(r.json.value(QStringLiteral("total")).toInt(), 1500);
        const QJsonArray info = r.json.value(QStringLiteral("info")).toArray();
        QCOMPARE(info.size(), 1500);
        // Starts at the largest value so that the first row passes. From then on each code must be
        // strictly smaller than the one before, which catches a row that is repeated or out of
        // place where two pieces meet.
        qint64 previous = std::numeric_limits<qint64>::max();
        for (const auto& v : info) {
            const qint64 diarycode = str(v.toObject(), "diarycode").toLongLong();
            QVERIFY(diarycode < previous);
            previous = diarycode;
        }
    }

    void address_book_groups_filter()
    {
        auto [id, code] = account({"--contacts", "40"});
        auto c = server.client();
        const QJsonArray tops =
            post_form(*c, "/flatformconn/group.php", {{"mode", "list"}, {"type", "1"}, {"usercode", code}})
                .json.value(QStringLiteral("info"))
                .toArray();
        // Runs through every top entry, "nogroup" included, and asks the address book for the same
        // group, so that the two calls are checked against each other.
        for (const auto& g : tops) {
            const QJsonObject group = g.toObject();
            const Reply r = post_form(*c, "/flatformconn/diary.php",
                                      {{"mode", "list"},
                                       {"usercode", code},
                                       {"toptree", utf8(str(group, "groupcode"))},
                                       {"midtree", ""},
                                       {"keyword", ""},
                                       {"field", "name"},
                                       {"page", "1"},
                                       {"scale", "1000"}});
            // The group list sends its count as a string and the address book as a number, hence
            // the conversion. With 40 contacts and a scale of 1000 all matches fit on one page, so
            // the loop below sees each of them.
            QCOMPARE(QString::number(r.json.value(QStringLiteral("total")).toInt()), str(group, "usercount"));
            for (const auto& v : r.json.value(QStringLiteral("info")).toArray()) {
                const QString parent = str(v.toObject(), "parentname");
                // Contacts outside any group have an empty parentname, not the display name of the
                // "nogroup" entry.
                QCOMPARE(parent,
                         str(group, "groupcode") == QLatin1String("nogroup") ? QString() : str(group, "groupname"));
            }
        }
    }

    // Contacts typed by the owner keep their written phone, land in their named groups and are found by digits.
    void address_book_added_contacts()
    {
        auto [id, code] = account();
        const QString qid = QString::fromStdString(id);
        auto add = [&](const QStringList& args) {
            return server.admin(QStringList{QStringLiteral("add-contact"), QStringLiteral("--id"), qid} + args);
        };
        QCOMPARE(add({"--name", "가", "--phone", "010-1234-5678", "--top", "고객", "--mid", "VIP"}).exit_code, 0);
        // The same number as above, written without hyphens. Both must be kept as separate
        // contacts, so duplicates are not merged.
        QCOMPARE(add({"--name", "나", "--phone", "01012345678", "--top", "고객", "--mid", "VIP"}).exit_code, 0);
        // Neither a name nor a group is required. This contact ends up as the single one in the
        // second top entry below.
        QCOMPARE(add({"--phone", "02-123-4567", "--memo1", "본사"}).exit_code, 0);
        // A sub group without a top group is refused with exit code 2. Nothing may be stored for
        // it, or the group counts below would no longer be 2 and 1.
        QCOMPARE(add({"--phone", "01000000000", "--mid", "VIP"}).exit_code, 2);

        auto c = server.client();
        const QJsonArray tops =
            post_form(*c, "/flatformconn/group.php", {{"mode", "list"}, {"type", "1"}, {"usercode", code}})
                .json.value(QStringLiteral("info"))
                .toArray();
        QCOMPARE(tops.size(), 2);
        QCOMPARE(str(tops.at(0).toObject(), "groupname"), QStringLiteral("고객"));
        QCOMPARE(str(tops.at(0).toObject(), "usercount"), QStringLiteral("2"));
        QCOMPARE(str(tops.at(1).toObject(), "usercount"), QStringLiteral("1"));
        const QJsonArray subs = post_form(*c, "/flatformconn/group.php",
                                          {{"mode", "list"},
                                           {"type", "2"},
                                           {"usercode", code},
                                           {"groupcode", utf8(str(tops.at(0).toObject(), "groupcode"))}})
                                    .json.value(QStringLiteral("info"))
                                    .toArray();
        // Both contacts named "VIP", but the sub group must be created once and then reused.
        QCOMPARE(subs.size(), 1);
        QCOMPARE(str(subs.at(0).toObject(), "usercount"), QStringLiteral("2"));

        const Reply r = post_form(*c, "/flatformconn/diary.php",
                                  {{"mode", "list"},
                                   {"usercode", code},
                                   {"toptree", ""},
                                   {"midtree", ""},
                                   {"keyword", "01012345678"},
                                   {"field", "phone"},
                                   {"page", "1"},
                                   {"scale", "15"}});
        const QJsonArray info = r.json.value(QStringLiteral("info")).toArray();
        QCOMPARE(info.size(), 2);
        // The contact added last comes first. The keyword has no hyphens yet finds both spellings,
        // and each phone comes back as it was typed.
        QCOMPARE(str(info.at(0).toObject(), "phone"), QStringLiteral("01012345678"));
        QCOMPARE(str(info.at(1).toObject(), "phone"), QStringLiteral("010-1234-5678"));
        QCOMPARE(str(info.at(1).toObject(), "midname"), QStringLiteral("VIP"));
    }

    void version_and_installer_data()
    {
        QTest::addColumn<bool>("configure");
        QTest::addColumn<bool>("with_length");
        QTest::addColumn<QString>("chunk_delay_ms");
        // Nothing is configured in this row, so it has to run before the others or find the
        // version they put back.
        QTest::addRow("default: the client's own version, no file") << false << true << "0";
        QTest::addRow("configured, with Content-Length") << true << true << "0";
        QTest::addRow("configured, chunked") << true << false << "0";
        QTest::addRow("configured, slow") << true << true << "3";
    }
    void version_and_installer()
    {
        QFETCH(bool, configure);
        QFETCH(bool, with_length);
        QFETCH(QString, chunk_delay_ms);
        const QString file = server.data_dir() + QStringLiteral("/installer.bin");
        QByteArray payload(50000, '\0');
        // A pattern that repeats every 251 bytes: 0, 31, 62 and so on up to 248, then 28. Unlike a
        // constant fill, it shows up most lost or swapped pieces of the download.
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char(i * 31 % 251);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(payload);
        // Closing writes out the buffered bytes, so the file is complete before the server is told
        // about it.
        out.close();
        if (configure) {
            QStringList args{"set-update", "--latest", "2.1.8", "--file", file, "--chunk-delay-ms", chunk_delay_ms};
            // Without a known length the server has to send the file chunked, which the
            // Content-Length check near the end confirms.
            if (!with_length)
                args << "--no-length";
            QCOMPARE(server.admin(args).exit_code, 0);
        }
        auto c = server.client();
        const Reply r = post_form(*c, "/flatformconn/version.php", {{"mode", "version"}, {"site", "2"}});
        const QString latest = configure ? QStringLiteral("2.1.8") : QStringLiteral("2.1.7.6");
        QCOMPARE(str(r.json, "latest_ver"), latest);
        const QString url = str(r.json, "download_url");
        const QString prefix = QStringLiteral("https://127.0.0.1:%1/download/").arg(server.port());
        QVERIFY2(url.startsWith(prefix), qPrintable(url));
        const Reply dl = get_page(*c, utf8(url.mid(prefix.size() - 10)), {{"User-Agent", "Tevano-AutoUpdater/1.0"}});
        if (!configure) {
            // The version reply carries a download link even when no file is configured; following
            // it must give a 404.
            QCOMPARE(dl.status, 404);
            return;
        }
        QCOMPARE(dl.status, 200);
        QCOMPARE(QByteArray::fromStdString(dl.body), payload);
        QCOMPARE(dl.headers.count("Content-Length") > 0, with_length);
        // Puts the shared server back to the default version, without a file, for whatever runs
        // next.
        QCOMPARE(server.admin({"set-update", "--latest", "2.1.7.6"}).exit_code, 0);
    }

    void hostile_bodies_data()
    {
        QTest::addColumn<QByteArray>("content_type");
        QTest::addColumn<QByteArray>("body");
        // The body breaks off inside the header of its second part, so the parser runs out of data
        // in the middle of a line.
        QTest::addRow("multipart without closing boundary")
            << QByteArray("multipart/form-data; boundary=XyZ")
            << QByteArray(
                   "--XyZ\r\nContent-Disposition: form-data; name=\"mode\"\r\n\r\nsend\r\n--XyZ\r\nContent-Dispo");
        QTest::addRow("multipart with a foreign boundary")
            << QByteArray("multipart/form-data; boundary=XyZ") << QByteArray("--abc\r\n\r\nhello\r\n--abc--\r\n");
        QTest::addRow("multipart part without a name")
            << QByteArray("multipart/form-data; boundary=XyZ")
            << QByteArray("--XyZ\r\nContent-Type: text/plain\r\n\r\nx\r\n--XyZ--\r\n");
        // 1,100,000 bytes is just above 1 MiB, which is 1,048,576.
        QTest::addRow("field over 1 MiB")
            << QByteArray("multipart/form-data; boundary=XyZ")
            << QByteArray("--XyZ\r\nContent-Disposition: form-data; name=\"mode\"\r\n\r\n") + QByteArray(1100000, 'a') +
                   QByteArray("\r\n--XyZ--\r\n");
        // FF and FE never occur in UTF-8, C0 AF is an overlong form that the standard forbids, and
        // the last byte is a NUL inside a value.
        QTest::addRow("bytes that are not UTF-8")
            << QByteArray("application/x-www-form-urlencoded") << QByteArray("mode=%FF%FE&usercode=%C0%AF%00");
        // Wrong in two ways: the content type is not a form, and the JSON itself is cut short.
        QTest::addRow("JSON instead of a form") << QByteArray("application/json") << QByteArray("{\"mode\": [1, 2");
    }
    void hostile_bodies()
    {
        QFETCH(QByteArray, content_type);
        QFETCH(QByteArray, body);
        auto c = server.client();
        const auto lines_before = server.journal().size();
        const auto res = c->Post("/flatformconn/sendsms.php", body.toStdString(), content_type.toStdString());
        // A body refused while it still arrives may end the connection before the reply is read.
        if (res) {
            // Different layers may refuse the request, so several HTTP statuses are accepted. What
            // counts is that the JSON carries a code other than 200 and a message; a body that is
            // not JSON would read as an empty object and fail on the message.
            QVERIFY(res->status == 200 || res->status == 400 || res->status == 413);
            const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
            QVERIFY(reply.value(QStringLiteral("code")).toInt() != 200);
            QVERIFY(!str(reply, "msg").isEmpty());
        }
        // Every journal line is still one JSON object, and the server still answers.
        const auto lines = server.journal();
        // The refused request must be in the journal too, even when no reply could be read.
        QVERIFY(lines.size() > lines_before);
        for (const auto& line : lines)
            QVERIFY(!str(line, "path").isEmpty());
        // Uses a new client, as the first connection may have been closed by the refusal.
        QCOMPARE(get_page(*server.client(), "/flatformconn/notice.php").status, 200);
    }
};

// Runs the cases under a QCoreApplication, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestApi)
#include "test_api.moc"
