// The server's parsers and encoders on their own: phone rules, money text, bounded gunzip,
// JSON text, JPEG headers, password hashes and journal lines.
#include "gunzip.h"
#include "journal.h"
#include "jpeg_info.h"
#include "json_writer.h"
#include "password.h"
#include "text_util.h"

#include "devserver_harness.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// Qt Test calls the private slots one by one. A slot whose name ends in _data fills a table, and
// the slot of the same name without that ending then runs once per row, reading the columns back
// by name with QFETCH. The password and journal slots have no table and build their input
// themselves. No slot leaves state for another, so rows and slots can be added or reordered
// freely. A failed QCOMPARE or QVERIFY returns from the slot at once, so later checks may rely on
// the earlier ones.
class TestUnits : public QObject {
    Q_OBJECT

private slots:
    void mobile_numbers_data()
    {
        // Each row below must stream its values in the order and with the types of these addColumn
        // calls.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<bool>("mobile");
        QTest::addColumn<QString>("written");
        QTest::addRow("010 with hyphens") << "010-1234-5678"
                                          << "01012345678" << true << "010-1234-5678";
        QTest::addRow("010 with blanks") << "010 1234 5678"
                                         << "01012345678" << true << "010-1234-5678";
        // Ten digits are too few for 010 but enough for 011 in the row after it. The text is still
        // hyphenated 3-3-4, so formatting does not depend on the mobile check.
        QTest::addRow("010 short") << "010-123-4567"
                                   << "0101234567" << false << "010-123-4567";
        QTest::addRow("old 011 ten digits") << "011-123-4567"
                                            << "0111234567" << true << "011-123-4567";
        QTest::addRow("old 019 eleven digits") << "01912345678"
                                               << "01912345678" << true << "019-1234-5678";
        QTest::addRow("012 is no mobile prefix") << "01212345678"
                                                 << "01212345678" << false << "012-1234-5678";
        // Ten digits again, but 02 is a two-digit area code and gives 2-4-4, so length alone
        // cannot decide where the hyphens go.
        QTest::addRow("Seoul landline") << "02-1234-5678"
                                        << "0212345678" << false << "02-1234-5678";
        QTest::addRow("regional landline 11 digits") << "031-1234-5678"
                                                     << "03112345678" << false << "031-1234-5678";
        QTest::addRow("service number") << "1588-0000"
                                        << "15880000" << false << "1588-0000";
        // The plus sign is dropped and the country code stays. It is not turned into a leading 0,
        // so the twelve digits are neither mobile nor hyphenated.
        QTest::addRow("international form") << "+82 10-1234-5678"
                                            << "821012345678" << false << "821012345678";
        QTest::addRow("empty") << ""
                               << "" << false << "";
        QTest::addRow("letters only") << "abc"
                                      << "" << false << "";
    }
    void mobile_numbers()
    {
        QFETCH(QString, input);
        QFETCH(QString, digits);
        QFETCH(bool, mobile);
        QFETCH(QString, written);
        // The stripped digits, not the raw input, feed both calls below.
        const std::string d = phone_digits(utf8(input));
        QCOMPARE(QString::fromStdString(d), digits);
        QCOMPARE(is_mobile_digits(d), mobile);
        QCOMPARE(QString::fromStdString(format_phone(d)), written);
    }

    void money_text_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("valid");
        // Amounts are whole hundredths, so 8.7 is held as 870 and no floating-point rounding
        // enters the comparison.
        QTest::addColumn<qint64>("hundredths");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("grouped");
        QTest::addRow("whole") << "5000000" << true << qint64(500000000) << "5000000"
                               << "5,000,000";
        // The grouped form drops the fraction without rounding: 870 hundredths show as 8, not 9.
        QTest::addRow("one decimal") << "8.7" << true << qint64(870) << "8.7"
                                     << "8";
        QTest::addRow("two decimals") << "1234567.89" << true << qint64(123456789) << "1234567.89"
                                      << "1,234,567";
        // Digits past the second decimal are cut, not rounded: 0.129 gives 12 hundredths, not 13.
        QTest::addRow("third decimal dropped") << "0.129" << true << qint64(12) << "0.12"
                                               << "0";
        QTest::addRow("zero") << "0" << true << qint64(0) << "0"
                              << "0";
        QTest::addRow("blanks around") << " 20 " << true << qint64(2000) << "20"
                                       << "20";
        // In the invalid rows the last three columns are only fillers, because the test stops
        // after checking that there is no value.
        QTest::addRow("letters") << "20won" << false << qint64(0) << ""
                                 << "";
        QTest::addRow("only a point") << "." << false << qint64(0) << ""
                                      << "";
        QTest::addRow("empty") << "" << false << qint64(0) << ""
                               << "";
    }
    void money_text()
    {
        QFETCH(QString, input);
        QFETCH(bool, valid);
        QFETCH(qint64, hundredths);
        QFETCH(QString, text);
        QFETCH(QString, grouped);
        const auto v = parse_won(utf8(input));
        QCOMPARE(v.has_value(), valid);
        // An empty optional must not be dereferenced, so rejected input ends here.
        if (!valid)
            return;
        QCOMPARE(qint64(*v), hundredths);
        QCOMPARE(QString::fromStdString(format_won(*v)), text);
        QCOMPARE(QString::fromStdString(format_won_grouped(*v)), grouped);
    }

    void gunzip_data()
    {
        QTest::addColumn<QByteArray>("compressed");
        QTest::addColumn<int>("limit");
        // The status travels as an int, which spares registering the enum with Qt's meta-type
        // system for use as a column.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("expected");
        const std::string text = "{\"phone\":[\"010-1234-5678\"],\"msgcontent\":\"안녕하세요\"}";
        const QByteArray gz = QByteArray::fromStdString(gzip(text));
        const QByteArray expected = QByteArray::fromStdString(text);
        const int size = static_cast<int>(text.size());
        QTest::addRow("whole stream") << gz << 1024 << int(GunzipStatus::ok) << expected;
        // The limit is inclusive: output of exactly that many bytes still passes, and the next row
        // shows that one byte more does not.
        QTest::addRow("exactly at the limit") << gz << size << int(GunzipStatus::ok) << expected;
        QTest::addRow("one byte over the limit") << gz << size - 1 << int(GunzipStatus::too_large) << QByteArray();
        // A gzip stream may consist of several members in a row. Their outputs are joined, so
        // reading must not stop after the first trailer.
        QTest::addRow("two members") << gz + gz << 1024 << int(GunzipStatus::ok) << expected + expected;
        // A gzip member ends in an eight-byte trailer with checksum and length. Cutting six bytes
        // leaves the compressed body whole, so this row proves that a missing trailer counts as
        // corrupt.
        QTest::addRow("truncated") << gz.left(gz.size() - 6) << 1024 << int(GunzipStatus::corrupt) << QByteArray();
        // The replacement works in place, hence the copy of gz. Offset 12 lies past the ten-byte
        // fixed gzip header, so the stream is still recognised as gzip and fails later, as corrupt
        // rather than not_gzip.
        QTest::addRow("damaged body") << QByteArray(gz).replace(12, 4, "\xff\xff\xff\xff") << 1024
                                      << int(GunzipStatus::corrupt) << QByteArray();
        QTest::addRow("plain JSON") << expected << 1024 << int(GunzipStatus::not_gzip) << QByteArray();
        // The bombs below are built of one compressed MiB repeated: such a stream reads whole.
        QTest::addRow("repeated pieces") << QByteArray::fromStdString(gzip_of_zeros(size_t(4) << 20)) << (4 << 20)
                                         << int(GunzipStatus::ok) << QByteArray(4 << 20, '\0');
        QTest::addRow("zip bomb") << QByteArray::fromStdString(gzip_of_zeros(size_t(64) << 20)) << (8 << 20)
                                  << int(GunzipStatus::too_large) << QByteArray();
    }
    void gunzip()
    {
        QFETCH(QByteArray, compressed);
        QFETCH(int, limit);
        QFETCH(int, status);
        QFETCH(QByteArray, expected);
        const GunzipResult r = gunzip_bounded(compressed.toStdString(), static_cast<size_t>(limit));
        QCOMPARE(int(r.status), status);
        // Data is compared on failure too: every failing row expects it empty, so no partly
        // unpacked output may be handed back.
        QCOMPARE(QByteArray::fromStdString(r.data), expected);
    }

    void json_strings_data()
    {
        // Raw bytes rather than QString, since a QString could not carry the broken UTF-8 of the
        // later rows.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("decoded");
        QTest::addRow("Korean as itself") << QByteArray("무료거부0801234567") << QStringLiteral("무료거부0801234567");
        QTest::addRow("quotes and backslash") << QByteArray("a\"b\\c") << QStringLiteral("a\"b\\c");
        QTest::addRow("CR LF and tab") << QByteArray("a\r\nb\tc") << QStringLiteral("a\r\nb\tc");
        QTest::addRow("control byte") << QByteArray("a\x01z", 3) << QStringLiteral("a\x01z");
        QTest::addRow("lone continuation byte") << QByteArray("a\x80z") << QStringLiteral("a\uFFFDz");
        // EC opens a three-byte sequence, of which only two bytes are present. Each stray byte
        // gives its own U+FFFD, so two come out, not one for the whole sequence.
        QTest::addRow("cut sequence at end") << QByteArray("a\xEC\x95") << QStringLiteral("a\uFFFD\uFFFD");
        // A lax decoder would read C0 AF as 2F, a slash. Overlong forms count as invalid, byte by
        // byte.
        QTest::addRow("overlong slash") << QByteArray("\xC0\xAF") << QStringLiteral("\uFFFD\uFFFD");
        // ED A0 80 would decode to D800, a UTF-16 surrogate that UTF-8 does not allow, so all
        // three bytes are replaced.
        QTest::addRow("surrogate half") << QByteArray("\xED\xA0\x80") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
        QTest::addRow("emoji") << QByteArray("\xF0\x9F\x98\x80") << QStringLiteral("\U0001F600");
    }
    void json_strings()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, decoded);
        JsonWriter w;
        w.begin_object()
            .field("v", std::string_view(input.constData(), static_cast<size_t>(input.size())))
            .end_object();
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(w.str()), &err);
        // Checked before the value, because a failed parse yields an empty document and would show
        // up only as a wrong string.
        QCOMPARE(err.error, QJsonParseError::NoError);
        QCOMPARE(doc.object().value(QStringLiteral("v")).toString(), decoded);
    }

    void jpeg_headers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Zero width and height mark the rows where no size may be found.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        const QByteArray real = QByteArray::fromStdString(image_bytes(320, 240, "JPG"));
        QTest::addRow("encoded by Qt") << real << 320 << 240;
        // 2100 is 8 * 256 + 52, so the height is right only if both of its bytes are read.
        QTest::addRow("tall") << QByteArray::fromStdString(image_bytes(40, 2100, "JPG")) << 40 << 2100;
        QTest::addRow("PNG") << QByteArray::fromStdString(image_bytes(10, 10, "PNG")) << 0 << 0;
        QTest::addRow("header cut before the frame") << real.left(20) << 0 << 0;
        QTest::addRow("start marker only") << QByteArray("\xFF\xD8\xFF\xD9") << 0 << 0;
        // The segment claims 7FFF, or 32767 bytes, in an eight-byte input, so the reader must
        // check the length before skipping ahead. The explicit 8 keeps the zero bytes, at which
        // QByteArray would otherwise end the literal.
        QTest::addRow("segment longer than the file") << QByteArray("\xFF\xD8\xFF\xE0\x7F\xFF\x00\x00", 8) << 0 << 0;
        QTest::addRow("empty") << QByteArray() << 0 << 0;
    }
    void jpeg_headers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(int, height);
        const auto size = jpeg_size(bytes.toStdString());
        QCOMPARE(size.has_value(), width > 0);
        if (size) {
            QCOMPARE(size->width, width);
            QCOMPARE(size->height, height);
        }
    }

    void password_hashes()
    {
        // Verification gets only the password and this text, so the text itself must carry the
        // salt.
        const std::string stored = hash_password("비밀번호 1234");
        QVERIFY(verify_password("비밀번호 1234", stored));
        QVERIFY(!verify_password("비밀번호 1235", stored));
        QVERIFY(!verify_password("", stored));
        // Same password, new salt: the stored texts differ.
        QVERIFY(hash_password("비밀번호 1234") != stored);
        // Never the password in the clear (its digits alone may turn up in random hex, its Hangul cannot).
        QVERIFY(stored.find("비밀번호") == std::string::npos);
        std::string tampered = stored;
        // Flipping between 0 and 1 guarantees a change; always writing 0 would leave a text that
        // already ends in 0 intact.
        tampered.back() = tampered.back() == '0' ? '1' : '0';
        QVERIFY(!verify_password("비밀번호 1234", tampered));
        // Text that is not a stored hash must give a plain false, and so must the next one, which
        // has a scheme name but only zeros after it.
        QVERIFY(!verify_password("x", "plain-text"));
        QVERIFY(!verify_password("x", "pbkdf2-sha256$0$00$00"));
    }

    void journal_line_hides_secrets()
    {
        httplib::Request req;
        req.method = "POST";
        req.path = "/flatformconn/login.php";
        req.target = "/flatformconn/login.php?debug=1&password=qsecret";
        // Both cookie values are on the secret list below, the harmless theme included: the
        // journal keeps cookie names only.
        req.headers.emplace("Cookie", "PHPSESSID=cookievalue123; theme=dark");
        req.headers.emplace("User-Agent", "Tevano PC");
        RequestForm form;
        form.fields = {{"mode", "login"}, {"userid", "demo"}, {"userpw", "topsecret"}, {"new_password", "othersecret"}};
        form.files.push_back({"msgfile", "job.txt", "application/json", std::string(1234, 'x')});
        const std::string line = Journal::line(req, &form, JournalExtra{200, {}, {}});

        // The raw line is searched, not the parsed object, so a leak under any key is caught.
        // QVERIFY2 prints which value was found.
        for (const char* secret : {"topsecret", "othersecret", "qsecret", "cookievalue123", "dark"})
            QVERIFY2(line.find(secret) == std::string::npos, secret);
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        QCOMPARE(o.value(QStringLiteral("form")).toObject().value(QStringLiteral("userid")).toString(),
                 QStringLiteral("demo"));
        // isNull is false for a missing key, so the journal must keep the field name with a null
        // value instead of leaving it out.
        QVERIFY(o.value(QStringLiteral("form")).toObject().value(QStringLiteral("userpw")).isNull());
        QCOMPARE(o.value(QStringLiteral("query")).toObject().value(QStringLiteral("debug")).toString(),
                 QStringLiteral("1"));
        QCOMPARE(o.value(QStringLiteral("cookies")).toArray(),
                 QJsonArray({QStringLiteral("PHPSESSID"), QStringLiteral("theme")}));
        const QJsonObject file = o.value(QStringLiteral("files")).toArray().at(0).toObject();
        QCOMPARE(file.value(QStringLiteral("name")).toString(), QStringLiteral("msgfile"));
        // The size must equal the 1234 bytes of content put into the form above.
        QCOMPARE(file.value(QStringLiteral("size")).toInt(), 1234);
        QCOMPARE(o.value(QStringLiteral("user_agent")).toString(), QStringLiteral("Tevano PC"));
    }

    void urlencoded_fields_data()
    {
        QTest::addColumn<QString>("body");
        // Keys and values alternate in one list, which shows order and repeated keys that a map
        // would lose.
        QTest::addColumn<QStringList>("flat");
        QTest::addRow("order kept") << "mode=list&usercode=1&page=2"
                                    << QStringList{"mode", "list", "usercode", "1", "page", "2"};
        QTest::addRow("plus and percent") << "msg=%EC%95%88+%EB%85%95" << QStringList{"msg", "안 녕"};
        QTest::addRow("repeat kept") << "a=1&a=2" << QStringList{"a", "1", "a", "2"};
        // Neither %zz nor the cut-off %4 is a valid escape, so both stay as written and the field
        // is not rejected.
        QTest::addRow("bad escape kept") << "a=%zz%4" << QStringList{"a", "%zz%4"};
        // A key without an equals sign and a key with nothing after it both yield an empty value.
        QTest::addRow("no value") << "flag&x=" << QStringList{"flag", "", "x", ""};
        QTest::addRow("empty pairs skipped") << "&&a=1&" << QStringList{"a", "1"};
    }
    void urlencoded_fields()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, flat);
        QStringList got;
        for (const auto& [k, v] : parse_urlencoded(utf8(body)))
            got << QString::fromStdString(k) << QString::fromStdString(v);
        QCOMPARE(got, flat);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestUnits)
#include "test_units.moc"
