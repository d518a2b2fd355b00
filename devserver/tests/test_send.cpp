// sendsms.php over HTTPS: counts, charges, text limits, refusals, damaged uploads, a zip bomb and a job of
// 100,000 recipients.
#include "devserver_harness.h"

#include <QBuffer>
#include <QDate>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Gives an empty string for a missing key and for a value of another type. Balances are compared
// through it, so a balance sent as a JSON number would fail instead of being converted.
QString str(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

// A complete job that the server accepts as it stands. Tests replace single keys with insert,
// which overwrites, so a refusal can be traced to the one thing a test changed. Phones and names
// are matched by position: the second recipient is "이름1".
QJsonObject base_job(const QStringList& phones)
{
    QJsonObject job;
    job.insert(QStringLiteral("msgtype"), 1);
    job.insert(QStringLiteral("sendernum"), QStringLiteral("01012345678"));
    job.insert(QStringLiteral("phone"), QJsonArray::fromStringList(phones));
    QStringList names;
    for (int i = 0; i < phones.size(); ++i)
        names << QStringLiteral("이름%1").arg(i);
    job.insert(QStringLiteral("name"), QJsonArray::fromStringList(names));
    job.insert(QStringLiteral("denyoption"), QStringLiteral("Y"));
    job.insert(QStringLiteral("msgtitle"), QString());
    job.insert(QStringLiteral("msgcontent"), QStringLiteral("[이름]님 안녕하세요"));
    job.insert(QStringLiteral("msgcontents"), QJsonArray());
    // The optional settings are all present but empty, which leaves them switched off. The same
    // goes for the empty msgcontents above: with no merged texts, all recipients share msgcontent.
    for (const char* key : {"reservcheck", "reservdate", "reservhour", "reservmin", "splitcheck", "splitmin",
                            "splitman", "allowphone", "imgfilename1", "imgfilename2", "imgfilename3", "adddiary"})
        job.insert(QLatin1String(key), QString());
    return job;
}

// What upload sends as "zip" data is gzip around compact JSON.
std::string to_file(const QJsonObject& job)
{
    return gzip(QJsonDocument(job).toJson(QJsonDocument::Compact).toStdString());
}

// The usercode alone names the account; no session cookie goes along. The file is passed as raw
// bytes, so the damaged uploads can use the same path as good ones.
Reply upload(httplib::SSLClient& c, const std::string& usercode, const std::string& file,
             const std::string& datamode = "zip")
{
    return post_multipart(c, "/flatformconn/sendsms.php",
                          {{"mode", "send", "", ""},
                           {"datamode", datamode, "", ""},
                           {"usercode", usercode, "", ""},
                           {"msgfile", file, "tevanopc_" + usercode + "_20240501_120000.txt", "application/json"}});
}

} // namespace

// One server serves all the tests, and each row works on a new account. Balances and job counts
// therefore start from known values, and a count of 1 or 0 jobs tells whether this row's upload
// was stored.
class TestSend : public QObject {
    Q_OBJECT

    DevServerProcess server;
    // Not reset between rows, since the server keeps the earlier accounts; ids run send1, send2
    // and on.
    int next_account = 0;

    // Returns the id, which the admin commands take, and the usercode, which uploads take. The
    // extra options come last on purpose: a second --balance replaces the 100,000 won given here,
    // while each further --deny adds a number. The sender is registered with dashes, yet jobs that
    // name it in bare digits are accepted.
    std::pair<std::string, std::string> account(const QStringList& extra = {})
    {
        const QString id = QStringLiteral("send%1").arg(++next_account);
        const QString code = server.add_account(
            id, QStringList{"--sender", "010-1234-5678", "--deny", "010-9999-0000", "--balance", "100000"} + extra);
        return {utf8(id), utf8(code)};
    }

    // Reads the account's state by command, independently of the reply under test. Output that is
    // not a JSON object gives an empty object, in which the number of jobs reads as 0 and the
    // money as an empty string.
    QJsonObject shown(const std::string& id)
    {
        return QJsonDocument::fromJson(server.admin({"show-account", "--id", QString::fromStdString(id)}).out.toUtf8())
            .object();
    }

private slots:
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.error())); }

    void counts_data()
    {
        QTest::addColumn<QStringList>("phones");
        QTest::addColumn<QString>("allowphone");
        QTest::addColumn<QStringList>("merged");
        QTest::addColumn<QList<int>>("counts"); // total, fail, samenumber, notnumber, denyphone
        QTest::addRow("distinct mobiles") << QStringList{"010-1111-0001", "01011110002", "011-123-4567"} << ""
                                          << QStringList{} << QList<int>{3, 0, 0, 0, 0};
        // Numbers are compared without their dashes, so the second is a repeat: 2 in total, 1
        // failed, 1 same number.
        QTest::addRow("one number in two forms")
            << QStringList{"010-1111-2222", "01011112222"} << "" << QStringList{} << QList<int>{2, 1, 1, 0, 0};
        QTest::addRow("repeats allowed") << QStringList{"010-1111-2222", "01011112222"} << "Y" << QStringList{}
                                         << QList<int>{2, 0, 0, 0, 0};
        // Two landlines, a 010 number one digit short, letters and an empty entry. Ten digits are
        // too few after 010 but enough after 011, as the first row shows.
        QTest::addRow("not mobile numbers") << QStringList{"02-1234-5678", "010-123-4567", "031-1234-5678", "abc", ""}
                                            << "" << QStringList{} << QList<int>{5, 5, 0, 5, 0};
        // The second entry is the denied number again, and it counts as a repeat, not as a second
        // denial. Each failed recipient falls under one heading: 1 repeat and 1 denied make 2
        // failures.
        QTest::addRow("denied, then repeated") << QStringList{"010-9999-0000", "01099990000", "01011113333"} << ""
                                               << QStringList{} << QList<int>{3, 2, 1, 0, 1};
        // The recipient with the empty text fails without showing up in any of the three reasons,
        // so fail can be larger than their sum.
        QTest::addRow("merge row without text") << QStringList{"01011114444", "01011115555"} << ""
                                                << QStringList{"김 고객님 안녕하세요", ""} << QList<int>{2, 1, 0, 0, 0};
    }
    void counts()
    {
        QFETCH(QStringList, phones);
        QFETCH(QString, allowphone);
        QFETCH(QStringList, merged);
        QFETCH(QList<int>, counts);
        auto [id, code] = account({"--pay-sms", "20"});
        // Rows without merged texts pass an empty list, which is what base_job holds already, so
        // just the last row turns this into a merged job.
        QJsonObject job = base_job(phones);
        job.insert(QStringLiteral("allowphone"), allowphone);
        job.insert(QStringLiteral("msgcontents"), QJsonArray::fromStringList(merged));
        auto c = server.client();
        const Reply r = upload(*c, code, to_file(job));
        QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), 200);
        const QList<int> got{
            r.json.value(QStringLiteral("total")).toInt(), r.json.value(QStringLiteral("fail")).toInt(),
            r.json.value(QStringLiteral("samenumber")).toInt(), r.json.value(QStringLiteral("notnumber")).toInt(),
            r.json.value(QStringLiteral("denyphone")).toInt()};
        QCOMPARE(got, counts);
        // Only the messages that go out are charged, at 20 won each.
        const int sent = counts[0] - counts[1];
        const QString money = QString::number(100000 - 20 * sent);
        QCOMPARE(str(r.json, "money"), money);
        // Asks for the balance again through another request, so that a sum merely worked out for
        // the reply, but not stored, would be noticed.
        const Reply info = post_form(*c, "/flatformconn/member.php", {{"mode", "info"}, {"usercode", code}});
        QCOMPARE(str(info.json.value(QStringLiteral("myinfo")).toObject(), "money"), money);
        // Holds even for the row in which all five numbers fail: such a job is accepted, stored
        // and costs nothing.
        QCOMPARE(shown(id).value(QStringLiteral("jobs")).toInt(), 1);
    }

    void prices_per_type_data()
    {
        QTest::addColumn<int>("msgtype");
        QTest::addColumn<QString>("money");
        // Two recipients at 8.7 take 17.4 won from 100,000. The balance is compared as text, so
        // its number of decimals counts too. The LMS row takes 60 won.
        QTest::addRow("SMS at 8.7") << 1 << "99982.6";
        QTest::addRow("LMS at 30") << 2 << "99940";
    }
    void prices_per_type()
    {
        QFETCH(int, msgtype);
        QFETCH(QString, money);
        auto [id, code] = account({"--pay-sms", "8.7", "--pay-lms", "30"});
        QJsonObject job = base_job({"01022220001", "01022220002"});
        job.insert(QStringLiteral("msgtype"), msgtype);
        job.insert(QStringLiteral("msgtitle"), QStringLiteral("제목"));
        auto c = server.client();
        const Reply r = upload(*c, code, to_file(job));
        QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), 200);
        QCOMPARE(str(r.json, "money"), money);
    }

    void mms_with_uploaded_image_data()
    {
        QTest::addColumn<bool>("own_image");
        QTest::addRow("the account's own image") << true;
        QTest::addRow("another account's image") << false;
    }
    void mms_with_uploaded_image()
    {
        QFETCH(bool, own_image);
        auto [id, code] = account({"--pay-mms", "100"});
        // For the second row this creates another account just to own the image; the job is still
        // sent by the first one.
        const std::string owner = own_image ? code : account().second;
        const std::string jpeg = image_bytes(200, 150, "JPG");
        auto c = server.client();
        const Reply up = post_multipart(
            *c, "/flatformconn/imgfile.php",
            {{"mode", "img", "", ""}, {"usercode", owner, "", ""}, {"imgfile", jpeg, "a.jpg", "image/jpeg"}});
        QCOMPARE(up.json.value(QStringLiteral("code")).toInt(), 200);
        QJsonObject job = base_job({"01033330001"});
        job.insert(QStringLiteral("msgtype"), 3);
        // Goes into the second image slot while the first stays empty, so one image in a later
        // slot must be enough for an MMS.
        job.insert(QStringLiteral("imgfilename2"), str(up.json, "filename"));
        const Reply r = upload(*c, code, to_file(job));
        if (own_image) {
            QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), 200);
            QCOMPARE(str(r.json, "money"), QStringLiteral("99900"));
        } else {
            // The same words as for an image that was never uploaded, which refusals_data checks,
            // so the reply does not tell that the name exists elsewhere.
            QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), 400);
            QCOMPARE(str(r.json, "msg"),
                     QStringLiteral("첨부 이미지를 찾을 수 없습니다.\r\n이미지를 다시 첨부해주세요."));
            QCOMPARE(shown(id).value(QStringLiteral("jobs")).toInt(), 0);
        }
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("msg");
        // Most rows change a single key of the job; rows that need more keys start from this
        // object and insert the others.
        auto one = [](const char* key, const QJsonValue& v) {
            QJsonObject o;
            o.insert(QLatin1String(key), v);
            return o;
        };
        QTest::addRow("unregistered sender") << QStringList{} << one("sendernum", QStringLiteral("01077778888")) << 400
                                             << "등록되지 않은 발신번호입니다.\r\n발신번호를 등록한 후 이용해주세요.";
        QTest::addRow("no recipients") << QStringList{} << one("phone", QJsonArray()) << 400 << "수신번호가 없습니다.";
        // One merged text for the two recipients that the test's job has.
        QTest::addRow("merge count differs")
            << QStringList{} << one("msgcontents", QJsonArray({QStringLiteral("하나")})) << 400
            << "머지 메시지 수와 수신번호 수가 일치하지 않습니다.";
        QTest::addRow("unknown type") << QStringList{} << one("msgtype", 4) << 400
                                      << "메시지 유형이 올바르지 않습니다.";
        // Needs no change to the job: type 1 from base_job is the one switched off by the
        // account's option.
        QTest::addRow("type hidden for the account")
            << QStringList{"--dealerinfo", "view_sms=N"} << QJsonObject{} << 403 << "사용할 수 없는 메시지 유형입니다.";
        QTest::addRow("empty text") << QStringList{} << one("msgcontent", QString()) << 400 << "문자 내용이 없습니다.";
        QTest::addRow("MMS without image") << QStringList{} << one("msgtype", 3) << 400 << "이미지를 첨부해주세요.";
        QJsonObject foreign = one("msgtype", 3);
        foreign.insert(QStringLiteral("imgfilename1"), QStringLiteral("MMS_20240101_deadbeef.jpg"));
        QTest::addRow("MMS with an image never uploaded")
            << QStringList{} << foreign << 400 << "첨부 이미지를 찾을 수 없습니다.\r\n이미지를 다시 첨부해주세요.";
        QJsonObject bad_date = one("reservcheck", QStringLiteral("Y"));
        bad_date.insert(QStringLiteral("reservdate"), QStringLiteral("2030-02-30"));
        bad_date.insert(QStringLiteral("reservhour"), QStringLiteral("10"));
        bad_date.insert(QStringLiteral("reservmin"), QStringLiteral("00"));
        QTest::addRow("reservation on a day that does not exist")
            << QStringList{} << bad_date << 400 << "예약 일시가 올바르지 않습니다.";
        // Keeps the hour and minute of the impossible date and replaces only the day, so this is a
        // valid time that is merely over.
        QJsonObject past = bad_date;
        past.insert(QStringLiteral("reservdate"), QStringLiteral("2020-01-01"));
        QTest::addRow("reservation in the past")
            << QStringList{} << past << 400 << "예약 일시는 현재 시각 이후로 지정해주세요.";
        QJsonObject split = one("splitcheck", QStringLiteral("Y"));
        split.insert(QStringLiteral("splitmin"), QStringLiteral("10"));
        split.insert(QStringLiteral("splitman"), QStringLiteral("1000"));
        QTest::addRow("split on an account without it")
            << QStringList{"--dealerinfo", "use_split=N"} << split << 403 << "분할 발송을 사용할 수 없는 계정입니다.";
        QJsonObject zero_split = split;
        zero_split.insert(QStringLiteral("splitman"), QStringLiteral("0"));
        QTest::addRow("split to zero people")
            << QStringList{} << zero_split << 400
            << "분할 발송 설정이 올바르지 않습니다.\r\n분 간격과 발송 인원을 확인해주세요.";
        // Two messages at 20 won need 40, one more than the balance. The job is refused whole; one
        // message that could be paid for is not sent.
        QTest::addRow("balance short of the job") << QStringList{"--balance", "39", "--pay-sms", "20"} << QJsonObject{}
                                                  << 402 << "잔액이 부족합니다.\r\n충전 후 다시 이용해주세요.";
    }
    // The HTTP status stays 200 for a refusal, and the real code is in the JSON. The balance is
    // compared with its value before the upload rather than a fixed sum, because one row opens its
    // account with 39 won.
    void refusals()
    {
        QFETCH(QStringList, options);
        QFETCH(QJsonObject, changes);
        QFETCH(int, code);
        QFETCH(QString, msg);
        auto [id, usercode] = account(options);
        const QString before = str(shown(id), "money");
        QJsonObject job = base_job({"01044440001", "01044440002"});
        // Overwrites keys of the valid job, so an empty set of changes leaves a job that can be
        // refused on the account's options alone.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            job.insert(it.key(), it.value());
        auto c = server.client();
        const Reply r = upload(*c, usercode, to_file(job));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), code);
        QCOMPARE(str(r.json, "msg"), msg);
        const QJsonObject after = shown(id);
        QCOMPARE(str(after, "money"), before);
        QCOMPARE(after.value(QStringLiteral("jobs")).toInt(), 0);
    }

    void text_limits_data()
    {
        QTest::addColumn<int>("msgtype");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("merged");
        QTest::addColumn<QString>("msg"); // empty: accepted
        // "똠" is outside KS X 1001: 8 bytes, written as the Annex 3 make-up sequence.
        const QString annex3 = QStringLiteral("똠");
        // U+AC00 takes 2 bytes, so 45 of them make exactly the 90 bytes an SMS may hold, and the
        // 46 of the next row make 92.
        QTest::addRow("SMS of 45 KS X 1001 syllables") << 1 << QString(45, QChar(0xAC00)) << QStringList{} << "";
        QTest::addRow("SMS of 46 KS X 1001 syllables")
            << 1 << QString(46, QChar(0xAC00)) << QStringList{} << "메시지 내용이 90바이트를 초과합니다.";
        // Eleven syllables of 8 bytes are 88, and the two letters bring the text to 90. The next
        // row's third letter makes 91, so the pair pins the limit to the byte.
        QTest::addRow("SMS of 90 bytes with make-up sequences")
            << 1 << annex3.repeated(11) + QStringLiteral("ab") << QStringList{} << "";
        QTest::addRow("SMS of 91 bytes with make-up sequences")
            << 1 << annex3.repeated(11) + QStringLiteral("abc") << QStringList{}
            << "메시지 내용이 90바이트를 초과합니다.";
        // 250 syllables of 8 bytes make exactly 2,000; the extra letter in the next row goes one
        // byte over.
        QTest::addRow("LMS of 2000 bytes") << 2 << annex3.repeated(250) << QStringList{} << "";
        QTest::addRow("LMS of 2001 bytes") << 2 << annex3.repeated(250) + QStringLiteral("a") << QStringList{}
                                           << "메시지 내용이 2000바이트를 초과합니다.";
        QTest::addRow("LMS of 100 line feeds")
            << 2 << QString(100, QLatin1Char('\n')) + QStringLiteral("끝") << QStringList{} << "";
        QTest::addRow("emoji") << 2 << QStringLiteral("안녕 \U0001F600") << QStringList{}
                               << "문자로 보낼 수 없는 글자가 포함되어 있습니다.";
        QTest::addRow("no-break space") << 1 << QStringLiteral("안녕\u00A0하세요") << QStringList{}
                                        << "문자로 보낼 수 없는 글자가 포함되어 있습니다.";
        // With merged texts present, the length of each of those is what counts. The first is
        // exactly 90 bytes long.
        QTest::addRow("merged messages within the limit")
            << 1 << QStringLiteral("<<이름>>님") << QStringList{QString(45, QChar(0xAC00)), QStringLiteral("김님")}
            << "";
        // The 46 syllables make 92 bytes. The reply names the message by its place counted from 1,
        // and one text over the limit refuses the whole job, although the first would fit.
        QTest::addRow("second merged message over the limit")
            << 1 << QStringLiteral("<<이름>>님") << QStringList{QStringLiteral("김님"), QString(46, QChar(0xAC00))}
            << "2번째 메시지: 메시지 내용이 90바이트를 초과합니다.";
    }
    void text_limits()
    {
        QFETCH(int, msgtype);
        QFETCH(QString, content);
        QFETCH(QStringList, merged);
        QFETCH(QString, msg);
        auto [id, code] = account();
        QJsonObject job = base_job({"01012120001", "01012120002"});
        job.insert(QStringLiteral("msgtype"), msgtype);
        job.insert(QStringLiteral("msgcontent"), content);
        job.insert(QStringLiteral("msgcontents"), QJsonArray::fromStringList(merged));
        auto c = server.client();
        const Reply r = upload(*c, code, to_file(job));
        // An empty message in the row stands for acceptance, and then one job must be stored.
        // Otherwise the code must be 400 and nothing stored, not even the recipients whose text
        // was fine.
        QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), msg.isEmpty() ? 200 : 400);
        if (!msg.isEmpty())
            QCOMPARE(str(r.json, "msg"), msg);
        QCOMPARE(shown(id).value(QStringLiteral("jobs")).toInt(), msg.isEmpty() ? 1 : 0);
    }

    // Sends a merged job and reads it back by command. The second recipient is checked because its
    // phone, name and text must all come from the same position in three separate lists; the first
    // could match by luck.
    void stored_job_shows_what_was_sent()
    {
        auto [id, code] = account();
        QJsonObject job = base_job({"010-1414-0001", "010-1414-0002"});
        job.insert(QStringLiteral("msgtype"), 2);
        job.insert(QStringLiteral("msgtitle"), QStringLiteral("공지"));
        job.insert(QStringLiteral("msgcontents"),
                   QJsonArray::fromStringList({QStringLiteral("첫째"), QStringLiteral("둘째")}));
        auto c = server.client();
        QCOMPARE(upload(*c, code, to_file(job)).json.value(QStringLiteral("code")).toInt(), 200);
        const auto shown_job = server.admin({"show-job", "--id", QString::fromStdString(id)});
        QCOMPARE(shown_job.exit_code, 0);
        const QJsonObject stored = QJsonDocument::fromJson(shown_job.out.toUtf8()).object();
        QCOMPARE(stored.value(QStringLiteral("msgtype")).toInt(), 2);
        QCOMPARE(str(stored, "title"), QStringLiteral("공지"));
        QCOMPARE(str(stored, "sender"), QStringLiteral("01012345678"));
        QVERIFY(stored.value(QStringLiteral("merged")).toBool());
        QVERIFY(stored.value(QStringLiteral("reserv")).isNull());
        const QJsonArray messages = stored.value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 2);
        // The job was sent with dashes; the stored number has none.
        QCOMPARE(str(messages.at(1).toObject(), "phone"), QStringLiteral("01014140002"));
        QCOMPARE(str(messages.at(1).toObject(), "name"), QStringLiteral("이름1"));
        QCOMPARE(str(messages.at(1).toObject(), "content"), QStringLiteral("둘째"));
        QCOMPARE(server.admin({"show-job", "--id", "nobody-here"}).exit_code == 0, false);
    }

    void stored_job_in_won_with_each_recipients_text_data()
    {
        QTest::addColumn<QStringList>("prices");
        QTest::addColumn<int>("msgtype");
        QTest::addColumn<double>("cost");
        // Three recipients at 50 won make 150, and at 8.7 won 26.1.
        QTest::addRow("LMS at 50 won") << QStringList{"--pay-lms", "50"} << 2 << 150.0;
        QTest::addRow("SMS at 8.7 won") << QStringList{"--pay-sms", "8.7"} << 1 << 26.1;
    }
    void stored_job_in_won_with_each_recipients_text()
    {
        QFETCH(QStringList, prices);
        QFETCH(int, msgtype);
        QFETCH(double, cost);
        auto [id, code] = account(prices);
        const double before = str(shown(id), "money").toDouble();
        QJsonObject job = base_job({"010-1515-0001", "010-1515-0002", "010-1515-0003"});
        job.insert(QStringLiteral("msgtype"), msgtype);
        // The empty name in the middle must leave nothing in place of the mark, giving "님, 님의
        // 적립금", and must not shift the names of the recipients around it.
        job.insert(QStringLiteral("name"), QJsonArray{QStringLiteral("김민준"), QString(), QStringLiteral("이서연")});
        job.insert(QStringLiteral("msgcontent"), QStringLiteral("[이름]님, [이름]님의 적립금"));
        auto c = server.client();
        QCOMPARE(upload(*c, code, to_file(job)).json.value(QStringLiteral("code")).toInt(), 200);
        const auto shown_job = server.admin({"show-job", "--id", QString::fromStdString(id)});
        QCOMPARE(shown_job.exit_code, 0);
        const QJsonObject stored = QJsonDocument::fromJson(shown_job.out.toUtf8()).object();
        QVERIFY2(stored.value(QStringLiteral("cost")).isDouble(), qPrintable(shown_job.out));
        QCOMPARE(stored.value(QStringLiteral("cost")).toDouble(), cost);
        // The balance's unit: what the job cost is what left the account.
        const double after = str(shown(id), "money").toDouble();
        // The balances are decimal fractions held as doubles, so their difference may be off in
        // the last digits. Rounding to hundredths of a won gives whole numbers to compare, 2610
        // for the SMS row.
        QCOMPARE(qRound64((before - after) * 100), qRound64(cost * 100));
        // The job itself keeps the text with its name marks; the filled-in texts stand under each
        // message.
        QCOMPARE(str(stored, "content"), QStringLiteral("[이름]님, [이름]님의 적립금"));
        QStringList texts;
        for (const QJsonValue& m : stored.value(QStringLiteral("messages")).toArray())
            texts << str(m.toObject(), "content");
        // The parentheses around the list are needed: QCOMPARE is a macro and would take the
        // commas between the braces as the ends of its arguments.
        QCOMPARE(texts, (QStringList{QStringLiteral("김민준님, 김민준님의 적립금"), QStringLiteral("님, 님의 적립금"),
                                     QStringLiteral("이서연님, 이서연님의 적립금")}));
    }

    // Stores two jobs for one account and a third for another, then looks them up by number and as
    // a list. The accounts have different prices and the jobs different sizes, so a mixed-up row
    // would show.
    void jobs_by_number_and_listed()
    {
        auto [id, code] = account({"--pay-sms", "20", "--pay-lms", "50"});
        auto [other, other_code] = account();
        const QJsonObject sms = base_job({"01016160001", "01016160002"});
        QJsonObject lms = base_job({"01016160003"});
        lms.insert(QStringLiteral("msgtype"), 2);
        lms.insert(QStringLiteral("msgtitle"), QStringLiteral("안내"));
        auto c = server.client();
        const QString first = str(upload(*c, code, to_file(sms)).json, "jobcode");
        const QString second = str(upload(*c, code, to_file(lms)).json, "jobcode");
        // Sent last, so that the newest job on the server belongs to someone else and must not
        // turn up among the first account's.
        QVERIFY(!str(upload(*c, other_code, to_file(sms)).json, "jobcode").isEmpty());
        QVERIFY(!first.isEmpty() && !second.isEmpty());

        // By its number, the earlier job rather than the latest; with --id only its own account's.
        const auto shown_job = server.admin({"show-job", first});
        QCOMPARE(shown_job.exit_code, 0);
        const QJsonObject stored = QJsonDocument::fromJson(shown_job.out.toUtf8()).object();
        QCOMPARE(str(stored, "jobcode"), first);
        QCOMPARE(str(stored, "userid"), QString::fromStdString(id));
        QCOMPARE(stored.value(QStringLiteral("msgtype")).toInt(), 1);
        QCOMPARE(stored.value(QStringLiteral("messages")).toArray().size(), 2);
        QCOMPARE(server.admin({"show-job", first, "--id", QString::fromStdString(id)}).exit_code, 0);
        QVERIFY(server.admin({"show-job", first, "--id", QString::fromStdString(other)}).exit_code != 0);
        // Relies on the job numbers of a run staying well below this one.
        QVERIFY(server.admin({"show-job", "999999"}).exit_code != 0);
        QVERIFY(server.admin({"show-job"}).exit_code != 0);

        // One line per job of the account, oldest first, after the heading.
        const auto listed = server.admin({"list-jobs", "--id", QString::fromStdString(id)});
        QCOMPARE(listed.exit_code, 0);
        const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The heading and the two jobs; the other account's job would make a fourth line.
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].contains(QStringLiteral("cost (won)")), qPrintable(lines[0]));
        // Captures the job number, type, recipients and cost. The date and time must have the
        // right form but are not captured, as their values change from run to run.
        const QRegularExpression row(
            QStringLiteral("^ *(\\d+)  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  (\\S+) +(\\d+) +(\\S+)$"));
        // Two SMS at 20 won cost 40, and one LMS at 50 won costs 50. The first job stands first,
        // which fixes the order as oldest first.
        const QList<QStringList> expected{{first, "SMS", "2", "40"}, {second, "LMS", "1", "50"}};
        for (int i = 0; i < expected.size(); ++i) {
            const QRegularExpressionMatch m = row.match(lines[i + 1]);
            QVERIFY2(m.hasMatch(), qPrintable(lines[i + 1]));
            QCOMPARE((QStringList{m.captured(1), m.captured(2), m.captured(3), m.captured(4)}), expected[i]);
        }
    }

    void reservation_accepted()
    {
        auto [id, code] = account();
        QJsonObject job = base_job({"01055550001"});
        job.insert(QStringLiteral("reservcheck"), QStringLiteral("Y"));
        // Counted from today, since a fixed date would one day lie in the past and be refused.
        // Three days ahead, 09:30 is still to come whatever the time of the run.
        job.insert(QStringLiteral("reservdate"),
                   QDate::currentDate().addDays(3).toString(QStringLiteral("yyyy-MM-dd")));
        job.insert(QStringLiteral("reservhour"), QStringLiteral("09"));
        job.insert(QStringLiteral("reservmin"), QStringLiteral("30"));
        auto c = server.client();
        const Reply r = upload(*c, code, to_file(job));
        QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), 200);
        QCOMPARE(str(r.json, "msg"), QStringLiteral("예약 발송이 등록되었습니다."));
    }

    void damaged_uploads_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("datamode");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("msg");
        const std::string good = to_file(base_job({"01066660001"}));
        const QByteArray json = QJsonDocument(base_job({"01066660001"})).toJson();
        QTest::addRow("plain JSON") << json << "zip" << 400
                                    << "발송 파일을 읽을 수 없습니다.\r\n압축 형식을 확인해주세요.";
        // Half the file still starts as proper gzip and then ends too soon. It gets the same
        // answer as a file that is not gzip at all.
        QTest::addRow("cut gzip") << QByteArray::fromStdString(good.substr(0, good.size() / 2)) << "zip" << 400
                                  << "발송 파일을 읽을 수 없습니다.\r\n압축 형식을 확인해주세요.";
        QTest::addRow("gzip of broken JSON") << QByteArray::fromStdString(gzip("{\"msgtype\": 1, \"phone\": ["))
                                             << "zip" << 400 << "발송 데이터 형식이 올바르지 않습니다.";
        // Unpacks and parses without error, but a job must be an object, so a list is refused in
        // the same words as broken JSON.
        QTest::addRow("gzip of a JSON list")
            << QByteArray::fromStdString(gzip("[1,2,3]")) << "zip" << 400 << "발송 데이터 형식이 올바르지 않습니다.";
        QTest::addRow("empty file") << QByteArray() << "zip" << 400 << "발송 파일이 없습니다.";
        // The file itself is good, so the refusal can come only from the data mode.
        QTest::addRow("other data mode") << QByteArray::fromStdString(good) << "json" << 400
                                         << "지원하지 않는 전송 방식입니다.";
        // 1 GiB of zeros packs into about a megabyte.
        QTest::addRow("zip bomb") << QByteArray::fromStdString(gzip_of_zeros(size_t(1) << 30)) << "zip" << 413
                                  << "발송 파일의 크기가 허용 범위를 초과했습니다.";
    }
    // Each bad file must be refused with its own words and leave no job behind. The last request
    // checks that the server still answers afterwards, which matters most for the file that
    // unpacks to 1 GiB.
    void damaged_uploads()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, datamode);
        QFETCH(int, code);
        QFETCH(QString, msg);
        auto [id, usercode] = account();
        auto c = server.client();
        const Reply r = upload(*c, usercode, file.toStdString(), utf8(datamode));
        QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), code);
        QCOMPARE(str(r.json, "msg"), msg);
        QCOMPARE(shown(id).value(QStringLiteral("jobs")).toInt(), 0);
        QCOMPARE(get_page(*c, "/flatformconn/notice.php").status, 200);
    }

    void address_book_save()
    {
        auto [id, code] = account();
        // Four entries, of which two are saved: the repeated mobile counts once, and the landline
        // does not go out.
        QJsonObject job = base_job({"010-7777-0001", "01077770002", "01077770002", "02-123-4567"});
        job.insert(QStringLiteral("adddiary"), QStringLiteral("Y"));
        auto c = server.client();
        // The second round sends the same job again, and the count must stay at 2 instead of
        // growing to 4.
        for (int round = 0; round < 2; ++round) {
            const Reply r = upload(*c, code, to_file(job));
            QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), 200);
            // Only numbers that went out are saved, each once, however often they are sent.
            QCOMPARE(shown(id).value(QStringLiteral("contacts")).toInt(), 2);
        }
        // The keyword is bare digits although the job wrote this number with dashes. The name
        // shows that the contact was saved with the right entry of the job's name list.
        const Reply found = post_form(*c, "/flatformconn/diary.php",
                                      {{"mode", "list"},
                                       {"usercode", code},
                                       {"toptree", "nogroup"},
                                       {"midtree", ""},
                                       {"keyword", "77770001"},
                                       {"field", "phone"},
                                       {"page", "1"},
                                       {"scale", "15"}});
        QCOMPARE(str(found.json.value(QStringLiteral("info")).toArray().at(0).toObject(), "name"),
                 QStringLiteral("이름0"));
    }

    void parallel_sends_cannot_overdraw()
    {
        // Each job costs 600 of the 1,000 won: only one of two sent at once may go through.
        auto [id, code] = account({"--balance", "1000", "--pay-sms", "20"});
        QStringList phones;
        // Padded to four digits, the numbers run from 01090000000 to 01090000029, all distinct, so
        // that all 30 are charged.
        for (int i = 0; i < 30; ++i)
            phones << QStringLiteral("0109000%1").arg(i, 4, 10, QLatin1Char('0'));
        const std::string file = to_file(base_job(phones));
        std::atomic<int> accepted{0}, refused{0};
        std::vector<std::thread> senders;
        // Four threads send the same file, each over its own client. The usercode is copied into
        // the lambda under a new name because C++17 does not let a lambda capture a structured
        // binding. The threads just count results; the checks wait until they have been joined, as
        // a failed QCOMPARE returns only from the function it stands in.
        for (int t = 0; t < 4; ++t)
            senders.emplace_back([&, usercode = code] {
                auto c = server.client();
                const Reply r = upload(*c, usercode, file);
                const int result = r.json.value(QStringLiteral("code")).toInt();
                if (result == 200)
                    ++accepted;
                else if (result == 402)
                    ++refused;
            });
        for (auto& t : senders)
            t.join();
        // One job leaves 400 won, too little for another 600. The two counts must add up to the
        // four threads, so a lost reply or any other code shows up as a missing one.
        QCOMPARE(accepted.load(), 1);
        QCOMPARE(refused.load(), 3);
        QCOMPARE(str(shown(id), "money"), QStringLiteral("400"));
        QCOMPARE(shown(id).value(QStringLiteral("jobs")).toInt(), 1);
    }

    // Builds the list in blocks of known size, so that each count in the reply can be worked out
    // in advance: 98,490 + 1,000 + 500 + 10 = 100,000.
    void hundred_thousand_recipients()
    {
        // 100,000 numbers: 1,000 repeats, 500 landlines, 10 denied; the rest distinct mobiles.
        QStringList deny_options;
        for (int i = 0; i < 10; ++i)
            deny_options << "--deny" << QStringLiteral("0108888%1").arg(i, 4, 10, QLatin1Char('0'));
        auto [id, code] = account(QStringList{"--balance", "10000000", "--pay-sms", "20"} + deny_options);
        QStringList phones;
        phones.reserve(100000);
        // The numbers run from 010-1000-0000 to 010-1009-8489, because the middle part goes up
        // after every 10,000. They stay clear of the denied numbers, which begin with 010-8888.
        for (int i = 0; i < 98490; ++i)
            phones << QStringLiteral("010-%1-%2").arg(1000 + i / 10000).arg(i % 10000, 4, 10, QLatin1Char('0'));
        // Takes every seventh number up to index 6,993. All of these lie in the distinct block and
        // none is taken twice, so each adds exactly one repeat.
        for (int i = 0; i < 1000; ++i)
            phones << phones[i * 7];
        for (int i = 0; i < 500; ++i)
            phones << QStringLiteral("02-555-%1").arg(i, 4, 10, QLatin1Char('0'));
        for (int i = 0; i < 10; ++i)
            phones << QStringLiteral("0108888%1").arg(i, 4, 10, QLatin1Char('0'));
        QCOMPARE(phones.size(), 100000);

        const std::string file = to_file(base_job(phones));
        auto c = server.client();
        QElapsedTimer timer;
        timer.start();
        const Reply r = upload(*c, code, file);
        // The time is printed for information and is not held to a limit, so a slow machine does
        // not fail the test.
        qInfo("sendsms.php with 100,000 recipients: %lld ms (%zu bytes gzip)", timer.elapsed(), file.size());
        QCOMPARE(r.json.value(QStringLiteral("code")).toInt(), 200);
        QCOMPARE(r.json.value(QStringLiteral("total")).toInt(), 100000);
        QCOMPARE(r.json.value(QStringLiteral("samenumber")).toInt(), 1000);
        QCOMPARE(r.json.value(QStringLiteral("notnumber")).toInt(), 500);
        QCOMPARE(r.json.value(QStringLiteral("denyphone")).toInt(), 10);
        // The 1,000 repeats, 500 landlines and 10 denied numbers together; none is counted under
        // two headings.
        QCOMPARE(r.json.value(QStringLiteral("fail")).toInt(), 1510);
        // 98,490 messages at 20 won cost 1,969,800, which leaves 8,030,200 of the 10,000,000.
        QCOMPARE(str(r.json, "money"), QString::number(10000000 - 20 * 98490));

        // The journal holds uploads from the other tests as well, so the line is found by path and
        // usercode. The flag makes the test fail if no line matches, since the checks inside the
        // loop would then not run.
        bool journaled = false;
        for (const QJsonObject& line : server.journal()) {
            if (str(line, "path") != QLatin1String("/flatformconn/sendsms.php") ||
                str(line.value(QStringLiteral("form")).toObject(), "usercode") != QString::fromStdString(code))
                continue;
            journaled = true;
            const QJsonObject form = line.value(QStringLiteral("form")).toObject();
            QCOMPARE(str(form, "mode"), QStringLiteral("send"));
            QCOMPARE(str(form, "datamode"), QStringLiteral("zip"));
            const QJsonObject part = line.value(QStringLiteral("files")).toArray().at(0).toObject();
            QCOMPARE(str(part, "name"), QStringLiteral("msgfile"));
            QCOMPARE(str(part, "content_type"), QStringLiteral("application/json"));
            // The size noted is that of the gzip file as uploaded, not of the JSON inside it.
            QCOMPARE(part.value(QStringLiteral("size")).toInt(), int(file.size()));
        }
        QVERIFY(journaled);
    }
};

QTEST_GUILESS_MAIN(TestSend)
#include "test_send.moc"
