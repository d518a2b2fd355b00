// The send request record, its JSON text, the gzip member and the send file, without the service.
#include "log_capture.h"
#include "test_support.h"

#include "lib/send_data.h"
#include "lib/send_file.h"
#include "lib/send_memory.h"
#include "lib/send_result.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#include <functional>

namespace {

// Builds a model with one row for each inner list, so a test can write recipients as plain text.
// Every item belongs to the model and the model to parent, so the caller frees nothing.
QStandardItemModel* recipient_model(const QVector<QStringList>& rows, QObject* parent)
{
    // Starts with no rows and three columns; appendRow then adds each list as a new last row, so
    // row order in the model is the order written in the test.
    auto* model = new QStandardItemModel(0, 3, parent);
    for (const QStringList& row : rows) {
        QList<QStandardItem*> items;
        for (const QString& cell : row)
            items << new QStandardItem(cell);
        model->appendRow(items);
    }
    return model;
}

// Large enough for what these tests compress.
// Inflates exactly one gzip member that fills the whole of data; empty when it does not.
QByteArray gunzip_one_member(const QByteArray& data)
{
    // The zeroed struct leaves zalloc, zfree and opaque null, which tells zlib to use its own
    // allocator; they must be set before inflateInit2.
    z_stream zs{};
    // Window bits of 15 allow the largest window, and the added 16 makes zlib accept a gzip
    // wrapper only, so bare deflate or zlib-wrapped data is refused.
    if (inflateInit2(&zs, 15 + 16) != Z_OK)
        return {};
    // Room for 16,777,216 bytes. The data is inflated in a single call, so a result larger than
    // this would not reach the stream end and would come back as empty.
    QByteArray out(16 << 20, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    // Z_STREAM_END comes only after zlib has checked the CRC and length in the trailer. The
    // avail_in test then rejects anything after that trailer, such as a second member.
    const bool whole = rc == Z_STREAM_END && zs.avail_in == 0;
    out.resize(static_cast<int>(zs.total_out));
    inflateEnd(&zs);
    return whole ? out : QByteArray();
}

// The size of one deflate run of zlib at level 9 over all of data.
int plain_zlib_size(const QByteArray& data)
{
    // Gives the yardstick for gzip_of_many_pieces: what the data costs when nothing splits it into
    // pieces.
    z_stream zs{};
    // Negative window bits ask for raw deflate with no wrapper, so the wrapper's bytes have to be
    // added to the size by hand below.
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream, as its answer depends on the settings. With this
    // much room one deflate call with Z_FINISH completes the stream.
    QByteArray out(static_cast<int>(deflateBound(&zs, static_cast<uLong>(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    // A gzip header without optional fields is 10 bytes and the trailer 8, hence 18.
    const int size = static_cast<int>(zs.total_out) + 18; // with the gzip header and trailer
    deflateEnd(&zs);
    return size;
}

// Compose values shared by most tests, which change only the fields they look at. The split
// numbers are filled in while split itself is not set, so the tests can see that they stay out of
// the record.
ComposeValues lms_compose()
{
    ComposeValues c;
    c.panel_type = QStringLiteral("lms");
    c.title = QStringLiteral("공지");
    // The bracketed name marker goes into msgcontent unchanged; the merge tests use tokens in
    // double angle brackets instead. The line break shows up as an escape in the JSON text.
    c.content = QStringLiteral("[이름]님\n안녕");
    c.sender = QStringLiteral("01012345678");
    c.reserve = true;
    c.reserve_date = QStringLiteral("2030-01-02");
    c.reserve_hour = QStringLiteral("09");
    c.reserve_min = QStringLiteral("05");
    c.split_per_min = QStringLiteral("10");
    c.split_per_person = QStringLiteral("1000");
    // Three slots, one for each of imgfilename1 to imgfilename3; an empty slot gives an empty
    // field.
    c.filename = QStringList{QString(), QString(), QString()};
    return c;
}

// A sheet of name, phone and amount whose middle row is blank. Merging drops that row when a
// column is ticked and keeps it when none is, which the two tests after the recipient list pin
// down.
MergeSheet sheet_with_empty_row()
{
    MergeSheet sheet;
    sheet.headers = QStringList{QStringLiteral("이름"), QStringLiteral("전화"), QStringLiteral("금액")};
    // One flag per header, in the same order. The phone column is not ticked, since it supplies
    // the number and not text for the message.
    sheet.checked = {true, false, true};
    // The first phone has spaces around it and the blank row's phone is a single space, so
    // trimming is tested along with the dropping of rows.
    sheet.rows = {
        {QStringLiteral("김철수"), QStringLiteral(" 010-1111-0001 "), QStringLiteral("1,000")},
        {QString(), QStringLiteral(" "), QString()},
        {QStringLiteral("이영희"), QStringLiteral("010-1111-0003"), QStringLiteral("2,000")},
    };
    // Counted from zero, so this is the second column, the phone.
    sheet.receiver_column = 1;
    return sheet;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the rows for the slot of the same name, which then runs once per row.
class TestSendData : public QObject {
    Q_OBJECT

private slots:
    // Compares bytes and not parsed JSON, because key order and the space after each colon and
    // comma are part of what is fixed here. A parser would hide a change in either.
    void json_text_is_written_byte_for_byte()
    {
        NamePhoneLists list;
        list.phone = QStringList{QStringLiteral("010-1234-5678"), QStringLiteral("010-2222-3333")};
        list.name = QStringList{QStringLiteral("김철수"), QString()};
        // The third argument sets allowphone and the fourth adddiary: with false and true the text
        // has allowphone empty and adddiary as Y.
        const SendData data = make_send_data(lms_compose(), list, false, true);
        // The phone numbers keep their hyphens, and the second recipient's missing name is written
        // as an empty string so that name and phone still match by position. The split fields are
        // empty although lms_compose gives them values.
        const QByteArray expected =
            QStringLiteral(
                "{\"msgtype\": 2, \"sendernum\": \"01012345678\", \"phone\": [\"010-1234-5678\", \"010-2222-3333\"], "
                "\"name\": [\"김철수\", \"\"], \"denyoption\": \"Y\", \"msgtitle\": \"공지\", "
                "\"msgcontent\": \"[이름]님\\n안녕\", \"msgcontents\": [], \"reservcheck\": \"Y\", "
                "\"reservdate\": \"2030-01-02\", \"reservhour\": \"09\", \"reservmin\": \"05\", \"splitcheck\": \"\", "
                "\"splitmin\": \"\", \"splitman\": \"\", \"allowphone\": \"\", \"imgfilename1\": \"\", "
                "\"imgfilename2\": \"\", \"imgfilename3\": \"\", \"adddiary\": \"Y\"}")
                .toUtf8();
        QCOMPARE(send_data_json(data), expected);
    }

    // JSON requires escapes only for the quote, the backslash and characters below 0x20. The rows
    // check that these are escaped and that everything else which UTF-8 can carry is written as
    // itself.
    void string_escapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("json");
        QTest::addRow("quote and backslash") << QStringLiteral("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
        QTest::addRow("named controls") << QStringLiteral("\n\r\t\b\f") << QByteArray("\"\\n\\r\\t\\b\\f\"");
        // The length of 3 is needed because the text holds a NUL, which would otherwise end it
        // after two characters.
        QTest::addRow("other controls in lower-case hex")
            << QString::fromLatin1("\x01\x1f\x00", 3) << QByteArray("\"\\u0001\\u001f\\u0000\"");
        QTest::addRow("delete and slash stay") << QStringLiteral("\x7f/") << QByteArray("\"\x7f/\"");
        QTest::addRow("Korean as itself") << QStringLiteral("테바노") << QStringLiteral("\"테바노\"").toUtf8();
        QTest::addRow("two-byte UTF-8") << QStringLiteral("é") << QByteArray("\"\xc3\xa9\"");
        QTest::addRow("line separator as itself") << QStringLiteral("\u2028") << QByteArray("\"\xe2\x80\xa8\"");
        QTest::addRow("emoji as four bytes") << QStringLiteral("\U0001F600") << QByteArray("\"\xf0\x9f\x98\x80\"");
        QTest::addRow("half a surrogate pair")
            << QString(QChar(0xd83d)) + QStringLiteral("x") << QByteArray("\"\\ud83dx\"");
        QTest::addRow("low half alone") << QString(QChar(0xde00)) << QByteArray("\"\\ude00\"");
        // A null string must still give a pair of quotes, not nothing, or the surrounding JSON
        // would break.
        QTest::addRow("empty") << QString() << QByteArray("\"\"");
    }
    void string_escapes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, json);
        QByteArray out;
        // The function adds to the end of out, which is empty here, so the comparison sees just
        // this one string with its quotes.
        append_json_string(out, text);
        QCOMPARE(out, json);
        // Whatever the text, the result reads back as JSON.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + out + "]");
        QVERIFY(doc.isArray());
        // The parsed text is compared only when neither surrogate value occurs. The emoji is the
        // pair D83D DE00, so its row is left out here too, along with the two lone halves.
        if (!text.contains(QChar(0xd83d)) && !text.contains(QChar(0xde00)))
            QCOMPARE(doc.array().at(0).toString(), text);
    }

    void recipient_list_rows()
    {
        // Owns the model, which is deleted when this local object goes out of scope.
        QObject owner;
        const auto* model = recipient_model({{QStringLiteral(" 김철수 "), QStringLiteral(" 010-1111-0001 "), {}},
                                             {QStringLiteral("지움"), QStringLiteral("  "), {}},
                                             {QString(), QStringLiteral("010-1111-0003"), {}},
                                             {QStringLiteral("넷째"), QStringLiteral("010-1111-0004"), {}}},
                                            &owner);
        // The second row has only spaces for a phone and is dropped with its name. The third has
        // no name but keeps an empty entry, so phone[i] and name[i] always belong to the same
        // recipient.
        const NamePhoneLists all = name_phone_lists(*model);
        QCOMPARE(all.phone, (QStringList{"010-1111-0001", "010-1111-0003", "010-1111-0004"}));
        QCOMPARE(all.name, (QStringList{"김철수", "", "넷째"}));
        // The preview's three samples come from the first three rows only.
        const NamePhoneLists first = name_phone_lists(*model, 3);
        // The limit counts rows of the model, not recipients found. Rows one to three are read,
        // the second is dropped, and the fourth is not fetched to make up for it, so two names
        // remain.
        QCOMPARE(first.name, (QStringList{"김철수", ""}));
        // A limit of zero means no rows; it does not stand for no limit.
        QCOMPARE(name_phone_lists(*model, 0).phone, QStringList());
    }

    // A merged job sends msgcontents[i] to phone[i], so a row that is dropped has to go from both
    // lists or every later recipient would get someone else's message.
    void merge_rows_stay_with_their_recipients()
    {
        const MergeRecipients r = merge_recipients(sheet_with_empty_row(), QStringLiteral("<<이름>>님 <<금액>>원"));
        QVERIFY(r.merged);
        const SendData data = make_send_data(lms_compose(), r, false, false);
        QCOMPARE(data.phone, (QStringList{"010-1111-0001", "010-1111-0003"}));
        QCOMPARE(data.msgcontents, (QStringList{"김철수님 1,000원", "이영희님 2,000원"}));
        // The names are already inside the merged texts, so the name list is left empty for such a
        // job.
        QCOMPARE(data.name, QStringList());
        // The last argument limits how many rows are read, so one row gives only the first
        // message.
        QCOMPARE(merge_messages(sheet_with_empty_row(), QStringLiteral("<<이름>>"), 1), QStringList{"김철수"});
    }

    // With no column ticked there is nothing to put into the text, so the job goes out with the
    // common msgcontent. The content passed to merge_recipients does not replace the one from the
    // compose values.
    void merge_without_ticked_column_sends_every_row()
    {
        MergeSheet sheet = sheet_with_empty_row();
        sheet.checked = {false, false, false};
        const MergeRecipients r = merge_recipients(sheet, QStringLiteral("<<이름>>님"));
        QVERIFY(!r.merged);
        const SendData data = make_send_data(lms_compose(), r, true, false);
        // Unlike in the merged case, the blank row stays, as an empty phone. Code that uses this
        // list cannot assume that every entry holds a number.
        QCOMPARE(data.phone, (QStringList{"010-1111-0001", "", "010-1111-0003"}));
        QCOMPARE(data.msgcontents, QStringList());
        QCOMPARE(data.msgcontent, QStringLiteral("[이름]님\n안녕"));
        QCOMPARE(data.allowphone, QStringLiteral("Y"));
        QCOMPARE(merge_messages(sheet, QStringLiteral("x")), QStringList());
    }

    // Both ticked columns answer to the same token. Replacing them one by one from the left would
    // use up the token with the first value, so the later column has to be preferred on purpose.
    void merge_title_twice_takes_the_later_column()
    {
        MergeSheet sheet;
        sheet.headers = QStringList{"이름", "전화", "이름"};
        sheet.checked = {true, false, true};
        sheet.rows = {{"앞", "01011110001", "뒤"}};
        sheet.receiver_column = 1;
        QCOMPARE(merge_messages(sheet, QStringLiteral("<<이름>>")), QStringList{"뒤"});
    }

    void merge_row_too_short_is_left_out_whole()
    {
        MergeSheet sheet = sheet_with_empty_row();
        // Cuts the row to two cells while the ticked amount column is the third, so the value for
        // its token cannot be read.
        sheet.rows[0] = QStringList{QStringLiteral("김철수"), QStringLiteral("010-1111-0001")};
        // Has to exist before the merge runs, because that is when the error is logged.
        LogCapture log;
        const SendData data =
            make_send_data(lms_compose(), merge_recipients(sheet, QStringLiteral("<<금액>>")), false, false);
        // The row has a valid phone, yet it is left out: a recipient whose message could not be
        // made must not appear in the phone list.
        QCOMPARE(data.phone, QStringList{"010-1111-0003"});
        QCOMPARE(data.msgcontents, QStringList{"2,000"});
        // The row number in the log counts from one, so sheet.rows[0] is reported as row 1, and it
        // is reported once.
        QCOMPARE(log.matching(QStringLiteral("ERROR"), QStringLiteral("1행에서 데이터 파싱 오류 발생: ")).size(), 1);
    }

    // The ticked columns are replaced in sheet order, each one over the whole text left by the one
    // before. The later rows show what follows from that when a token appears during the work.
    void merge_tokens_replaced_column_after_column_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");
        QTest::newRow("every place") << "<<가>> <<나>> <<가>>"
                                     << "1"
                                     << "2"
                                     << "1 2 1";
        // The token is found starting at the second angle bracket, so one bracket on each side is
        // left: <, x, >.
        QTest::newRow("stray angles kept") << "<<<가>>>"
                                           << "x"
                                           << "y"
                                           << "<x>";
        // The first column's empty value closes the gap and leaves <<나>>, a token that was not in
        // the text before. The second column's pass then finds it and gives b.
        QTest::newRow("token made by a replace") << "<<<<가>>나>>"
                                                 << ""
                                                 << "b"
                                                 << "b";
        // The first pass puts in a cell that reads <<나>>, and the second pass replaces that as
        // well, giving b!.
        QTest::newRow("cell holding a later token") << "<<가>>!"
                                                    << "<<나>>"
                                                    << "b"
                                                    << "b!";
        // The first pass turns the text into <<나>>a. The second brings in <<가>>, but the first
        // column's pass is over, so that token stays in the message.
        QTest::newRow("cell holding an earlier token") << "<<나>><<가>>"
                                                       << "a"
                                                       << "<<가>>"
                                                       << "<<가>>a";
    }

    void merge_tokens_replaced_column_after_column()
    {
        QFETCH(QString, content);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        MergeSheet sheet;
        sheet.headers = QStringList{"가", "전화", "나"};
        sheet.checked = {true, false, true};
        sheet.receiver_column = 1;
        // One row is enough, with the unticked phone column between the two values, so the ticked
        // columns are not next to each other.
        sheet.rows = {{first, "01011110001", second}};
        QCOMPARE(merge_messages(sheet, content), QStringList{message});
    }

    // Merging in pieces must give the same result as going row by row: phones, messages and log
    // entries all in sheet order. The loop builds the expected lists alongside the sheet.
    void long_merge_keeps_row_order_and_log_order()
    {
        // Long enough to be merged in pieces; every 997th row is short, and a cell may hold a later token.
        MergeSheet sheet;
        sheet.headers = QStringList{"이름", "전화", "금액"};
        sheet.checked = {true, false, true};
        sheet.receiver_column = 1;
        QStringList expected_phones, expected_messages, expected_errors;
        for (int i = 0; i < 20000; ++i) {
            // The row index padded to eight digits makes each phone unique and shows its row: row
            // index 42 gives 01000000042.
            const QString phone = QStringLiteral("010%1").arg(i, 8, 10, QLatin1Char('0'));
            // Picks indexes 5, 1002, 1999 and so on, 21 short rows in all, spread over the whole
            // sheet.
            if (i % 997 == 5) {
                sheet.rows.append({QStringLiteral("짧음"), phone});
                // Rows and columns in the log both count from one: index 5 is reported as row 6,
                // and the missing amount cell at index 2 as column 3.
                expected_errors << QStringLiteral("%1행에서 데이터 파싱 오류 발생: 3열이 없습니다").arg(i + 1);
                continue;
            }
            // Every third name is the amount token itself, which the later amount column then
            // fills. Index 3 gives "3님 3", while index 4 gives "이4님 4".
            const QString name = i % 3 ? QStringLiteral("이%1").arg(i) : QStringLiteral("<<금액>>");
            sheet.rows.append({name, phone, QString::number(i)});
            expected_phones << phone;
            expected_messages << (i % 3 ? name : QString::number(i)) + QStringLiteral("님 ") + QString::number(i);
        }
        LogCapture log;
        const MergeRecipients r = merge_recipients(sheet, QStringLiteral("<<이름>>님 <<금액>>"));
        const SendData data = make_send_data(lms_compose(), r, false, false);
        QCOMPARE(data.phone, expected_phones);
        QCOMPARE(data.msgcontents, expected_messages);
        const QStringList errors = log.matching(QStringLiteral("ERROR"), QStringLiteral("데이터 파싱 오류"));
        // The count is checked first, so the loop below cannot read past the end of
        // expected_errors.
        QCOMPARE(errors.size(), expected_errors.size());
        // Only the end of each entry is compared, which leaves room for whatever the log puts in
        // front of the message.
        for (int k = 0; k < errors.size(); ++k)
            QVERIFY2(errors[k].endsWith(expected_errors[k]), qPrintable(errors[k]));
    }

    void compose_values_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("reserve");
        QTest::addColumn<bool>("split");
        QTest::addColumn<int>("msgtype");
        // The title is expected for all three types, sms included, so make_send_data does not
        // clear it according to the type.
        QTest::addRow("sms, hidden title still sent") << "sms" << false << false << 1;
        QTest::addRow("lms reserved") << "lms" << true << false << 2;
        QTest::addRow("mms split") << "mms" << false << true << 3;
    }
    void compose_values()
    {
        QFETCH(QString, type);
        QFETCH(bool, reserve);
        QFETCH(bool, split);
        QFETCH(int, msgtype);
        ComposeValues c = lms_compose();
        c.panel_type = type;
        c.reserve = reserve;
        c.split = split;
        // The first slot is empty and the other two are filled, so an empty slot in front must not
        // stop the later names from reaching the record.
        c.filename = QStringList{QString(), QStringLiteral("MMS_b.jpg"), QStringLiteral("MMS_c.jpg")};
        // No recipients are needed, since only the fields taken from the compose values are
        // checked.
        const SendData d = make_send_data(c, NamePhoneLists{}, false, false);
        QCOMPARE(d.msgtype, msgtype);
        QCOMPARE(d.msgtitle, QStringLiteral("공지"));
        QCOMPARE(d.denyoption, QStringLiteral("Y"));
        // The reservation fields are filled only when reserve is set, though lms_compose always
        // supplies a date and time. The split fields follow split in the same way.
        QCOMPARE(d.reservcheck, reserve ? QStringLiteral("Y") : QString());
        QCOMPARE(d.reservdate, reserve ? QStringLiteral("2030-01-02") : QString());
        // Hour and minute are joined to check both at once: 09 and 05 give 0905. The two split
        // numbers below are joined likewise, 10 and 1000 giving 101000.
        QCOMPARE(d.reservhour + d.reservmin, reserve ? QStringLiteral("0905") : QString());
        QCOMPARE(d.splitcheck, split ? QStringLiteral("Y") : QString());
        QCOMPARE(d.splitmin + d.splitman, split ? QStringLiteral("101000") : QString());
        QCOMPARE(d.imgfilename1 + d.imgfilename2 + d.imgfilename3, QStringLiteral("MMS_b.jpgMMS_c.jpg"));
        QCOMPARE(d.adddiary, QString());
    }

    void gzip_is_one_member_without_a_name()
    {
        const QByteArray json = QStringLiteral("{\"msgcontent\": \"테바노 %1\"}").arg(QString(5000, 'x')).toUtf8();
        QString error;
        const auto gz = gzip_member(json, &error);
        QVERIFY2(gz, qPrintable(error));
        // The two bytes that mark a gzip file, followed by 8, the number for deflate.
        QCOMPARE(gz->left(3), QByteArray("\x1f\x8b\x08"));
        QCOMPARE(static_cast<int>(gz->at(3)), 0);            // no name, comment, extra field or header CRC
        QCOMPARE(static_cast<unsigned char>(gz->at(8)), 2u); // level 9 announces its slowest compression
        QCOMPARE(gunzip_one_member(*gz), json);
        // The text is almost entirely one repeated letter, so anything near its full length would
        // mean that it was stored and not compressed.
        QVERIFY(gz->size() < json.size() / 10);
        QCOMPARE(gunzip_one_member(*gzip_member(QByteArray(), &error)), QByteArray());
    }

    // A thread count of 0 stands for all cores. Each row must give exactly the same bytes.
    void gzip_of_many_pieces_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addRow("one core") << 1;
        QTest::addRow("two cores") << 2;
        QTest::addRow("all cores") << 0;
    }
    void gzip_of_many_pieces()
    {
        QFETCH(int, threads);
        // About 2 MB of numbers and names: eight pieces, the last one short. The one-core result and the
        // plain zlib size are worked out once, for every row.
        static const QByteArray json = [] {
            // The fixed seed gives the same text on every run, so the size comparison at the end
            // cannot pass one time and fail another.
            QRandomGenerator rng(3);
            QByteArray text;
            while (text.size() < 2000017)
                text += QStringLiteral("\"010-%1\", \"고객%2\", ")
                            .arg(rng.bounded(100000000u))
                            .arg(rng.bounded(999u))
                            .toUtf8();
            // The loop stops somewhere past the target, so the text is cut to an exact length. The
            // cut may fall inside a Korean character, which does not matter to gzip.
            text.truncate(2000017);
            return text;
        }();
        // Static, so it is made during the first row and reused by the others, as is the plain
        // size. Both depend only on json.
        static const std::optional<QByteArray> one_core = gzip_member(json, nullptr, 1);
        static const int plain_size = plain_zlib_size(json);
        QVERIFY(one_core);
        QString error;
        const auto gz = gzip_member(json, &error, threads);
        QVERIFY2(gz, qPrintable(error));
        QCOMPARE(gunzip_one_member(*gz), json);
        // The same bytes however many cores worked (and on every run), and packed within a percent of one
        // plain zlib run.
        QCOMPARE(*gz, *one_core);
        // Whole-number arithmetic for one percent more. The packed size is at most about 2 million
        // bytes, so multiplying by 101 stays well within an int.
        QVERIFY2(gz->size() <= plain_size * 101 / 100, qPrintable(QString::number(gz->size())));
    }

    // Random bytes deflate to stored blocks, which must start on a byte of the joined stream wherever the
    // piece before them ended; a half-compressible text mixes them with compressed blocks.
    void gzip_of_stored_pieces_data()
    {
        QTest::addColumn<int>("threads");
        // 0 means random bytes only; 3 puts a compressible run before every third chunk, starting
        // with the first.
        QTest::addColumn<int>("compressible_every");
        QTest::addRow("random, one core") << 1 << 0;
        QTest::addRow("random, all cores") << 0 << 0;
        QTest::addRow("mixed, all cores") << 0 << 3;
    }
    void gzip_of_stored_pieces()
    {
        QFETCH(int, threads);
        QFETCH(int, compressible_every);
        QRandomGenerator rng(11);
        QByteArray data;
        for (int chunk = 0; data.size() < 1500007; ++chunk) {
            // The test for a value above 0 must come first, or the remainder would divide by zero
            // in the random-only rows. With 3, chunk 0 begins with a run of a and chunk 3 with a
            // run of d.
            if (compressible_every > 0 && chunk % compressible_every == 0)
                data += QByteArray(70001, 'a' + chunk % 26);
            for (int i = 0; i < 50000; ++i)
                data += static_cast<char>(rng.bounded(256));
        }
        // Cuts the last chunk so the data has an odd length that is no multiple of the chunk size.
        data.truncate(1500007);
        QString error;
        const auto gz = gzip_member(data, &error, threads);
        QVERIFY2(gz, qPrintable(error));
        QCOMPARE(gunzip_one_member(*gz), data);
    }

    // The send record deflated while its text is written: the same bytes as its whole text deflated, however
    // the pieces fall among the items, and whatever the core count.
    void gzip_while_writing_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("recipients");
        // Together with long_message this decides which lists are filled, and so where in the JSON
        // text the large parts lie.
        QTest::addColumn<int>("long_message"); // bytes of one merged message; 0: a recipient-list job
        QTest::addColumn<int>("long_content"); // bytes of the text, written after the lists
        QTest::addRow("list job, one core") << 1 << 40000 << 0 << 0;
        QTest::addRow("list job, two cores") << 2 << 40000 << 0 << 0;
        QTest::addRow("list job, all cores") << 0 << 40000 << 0 << 0;
        // One string spans several pieces, so a piece has to be able to end in the middle of an
        // item.
        QTest::addRow("a message longer than two pieces") << 2 << 3000 << 700001 << 0;
        // Here the large part follows the lists, so the text written after them must be cut into
        // pieces too.
        QTest::addRow("after the lists, more than two pieces") << 2 << 3000 << 0 << 600011;
        QTest::addRow("one short piece") << 0 << 3 << 0 << 0;
    }
    void gzip_while_writing()
    {
        QFETCH(int, threads);
        QFETCH(int, recipients);
        QFETCH(int, long_message);
        QFETCH(int, long_content);
        QRandomGenerator rng(5);
        SendData d;
        d.sendernum = QStringLiteral("01012345678");
        d.msgcontent = long_content ? QString(long_content, QLatin1Char('x')) : QStringLiteral("[이름]님 안녕하세요.");
        for (int i = 0; i < recipients; ++i) {
            d.phone << QStringLiteral("010-%1").arg(rng.bounded(100000000u), 8, 10, QLatin1Char('0'));
            // Without a long message the record carries names; otherwise it carries one merged
            // message per recipient and no names, like the two kinds of job that make_send_data
            // builds.
            if (long_message == 0)
                d.name << QStringLiteral("고객%1").arg(rng.bounded(999u));
            else if (i == recipients / 2)
                d.msgcontents << QString(long_message, QLatin1Char('m'));
            else
                d.msgcontents << QStringLiteral("%1님, 적립금은 %2원입니다.").arg(i).arg(rng.bounded(99999u));
        }
        const QByteArray json = send_data_json(d);
        // The reference: the whole text made first and then packed on one core. gzip_send_data
        // must match it while never being handed that text.
        const std::optional<QByteArray> whole = gzip_member(json, nullptr, 1);
        QVERIFY(whole);
        QString error;
        const auto gz = gzip_send_data(d, &error, threads);
        QVERIFY2(gz, qPrintable(error));
        // Compared before the bytes, so that a difference in length is reported as two numbers.
        QCOMPARE(gz->size(), whole->size());
        QVERIFY(*gz == *whole);
        QCOMPARE(gunzip_one_member(*gz), json);
    }

    void send_result_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("clear_refusal");
        // Closes the message of every accepted reply; a refusal shows its own text without it.
        const QString last = QStringLiteral("<br />성공여부는 발송 결과를 이용해 주세요.");
        // The number sent is total less fail, 120 - 30 = 90. The remainder in the last bracket
        // entry is fail less samenumber and notnumber, 30 - 5 - 10 = 15; denyphone is shown but
        // not subtracted.
        QTest::addRow("counts") << QByteArray(R"({"code": 200, "total": 120, "fail": 30, "samenumber": 5,
                                                  "notnumber": 10, "denyphone": 3, "http_code": 200})")
                                << true
                                << "총 120 중 90 건이 발송 되었습니다.<br />(중복번호 : 5건, 비정상번호 : 10건, "
                                   "수신거부 : 3건, 기타 : 15건)" +
                                       last
                                << false;
        // Total and sent count get a thousands separator, 12,345 - 2,500 = 9,845, while the counts
        // in brackets are written without one. The remainder is 2500 - 1000 - 1200 = 300.
        QTest::addRow("thousands only on the first line")
            << QByteArray(R"({"code": 200, "total": 12345, "fail": 2500, "samenumber": 1000, "notnumber": 1200,
                              "denyphone": 0})")
            << true
            << "총 12,345 중 9,845 건이 발송 되었습니다.<br />(중복번호 : 1000건, 비정상번호 : 1200건, "
               "수신거부 : 0건, 기타 : 300건)" +
                   last
            << false;
        // Numbers sent as text are read as numbers: 3 - 1 = 2 were sent. This leniency is for the
        // counts only, not for code.
        QTest::addRow("counts as decimal text")
            << QByteArray(R"({"code": 200, "total": "3", "fail": "1", "samenumber": "1", "notnumber": "0",
                              "denyphone": "0"})")
            << true
            << "총 3 중 2 건이 발송 되었습니다.<br />(중복번호 : 1건, 비정상번호 : 0건, 수신거부 : 0건, 기타 : 0건)" +
                   last
            << false;
        // The fail value is not a number, so it counts as absent. The sent count cannot be worked
        // out, and the message only says how many requests were received.
        QTest::addRow("only a total") << QByteArray(R"({"code": 200, "total": 7, "fail": "많음"})") << true
                                      << "총 7 건의 발송 요청이 접수 되었습니다." + last << false;
        // With neither total nor fail the message gives no amounts, and the brackets list only the
        // count that is present.
        QTest::addRow("no counts at all") << QByteArray(R"({"code": 200, "samenumber": 2})") << true
                                          << "발송 요청이 접수 되었습니다.<br />(중복번호 : 2건)" + last << false;
        QTest::addRow("refused") << QByteArray(R"({"code": 402, "msg": "잔액이 부족합니다."})") << false
                                 << "잔액이 부족합니다." << true;
        // Only the number 200 means accepted. A code in text form is not a clear refusal either,
        // as clear_refusal is true only in the rows with a numeric code other than 200.
        QTest::addRow("200 written as text is a refusal")
            << QByteArray(R"({"code": "200", "msg": "발송 요청이 완료되었습니다.", "total": 1, "fail": 0})") << false
            << "발송 요청이 완료되었습니다." << false;
        QTest::addRow("no code") << QByteArray(R"({"msg": "?"})") << false << "?" << false;
        // With no msg in the reply a fixed text is used, so the user never sees an empty message.
        QTest::addRow("refused without a text")
            << QByteArray(R"({"code": 500})") << false << "발송 요청이 처리되지 않았습니다." << true;
    }
    void send_result()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        QFETCH(bool, clear_refusal);
        const SendResult r = read_send_result(QJsonDocument::fromJson(reply).object());
        QCOMPARE(r.accepted, accepted);
        QCOMPARE(r.message, message);
        QCOMPARE(r.clear_refusal, clear_refusal);
    }

    // The digest a repeated job is found by: the same job in another order or written form of its numbers is
    // the same; a change of anything that goes out is another job.
    void recent_send_digest()
    {
        SendData base;
        base.msgtype = 2;
        base.msgtitle = QStringLiteral("제목");
        base.msgcontent = QStringLiteral("안녕하세요");
        base.phone = QStringList{"010-1111-2222", "010-3333-4444"};
        base.imgfilename1 = QStringLiteral("MMS_a.jpg");
        SendData reordered = base;
        // Changes two things at once: the order of the recipients and the hyphens in one number.
        reordered.phone = QStringList{"01033334444", "010-1111-2222"};
        // Names are added as well and the digest must still match, so the name list has no part in
        // it.
        reordered.name = QStringList{"가", "나"};
        QCOMPARE(RecentSends::digest(reordered), RecentSends::digest(base));
        // Each entry makes one change to a fresh copy of base, so a field left out of the digest
        // shows up by itself.
        const QVector<std::function<void(SendData&)>> changes{
            [](SendData& d) { d.msgtype = 3; },
            [](SendData& d) { d.msgtitle += QLatin1Char('!'); },
            [](SendData& d) { d.msgcontent += QLatin1Char('!'); },
            [](SendData& d) { d.imgfilename2 = QStringLiteral("MMS_b.jpg"); },
            [](SendData& d) { d.phone << QStringLiteral("010-5555-6666"); },
            [](SendData& d) {
                // Base has no merged messages, so adding them turns the same numbers and text into
                // another job.
                d.msgcontents = QStringList{"가님", "나님"};
            },
        };
        for (const auto& change : changes) {
            SendData other = base;
            change(other);
            QVERIFY(RecentSends::digest(other) != RecentSends::digest(base));
        }
        // Merged messages go with their own numbers: swapped between two recipients, the job is another.
        SendData merged = base;
        merged.msgcontents = QStringList{"가님", "나님"};
        SendData swapped = merged;
        swapped.msgcontents = QStringList{"나님", "가님"};
        QVERIFY(RecentSends::digest(swapped) != RecentSends::digest(merged));

        RecentSends recent;
        QDateTime now = QDateTime::currentDateTimeUtc();
        // Replaces the clock with the local variable, captured by reference, so assigning to now
        // moves the time on without waiting.
        recent.now = [&now] { return now; };
        const QByteArray digest = RecentSends::digest(base);
        // A digest that was never remembered gives no value, which differs from a count of
        // minutes.
        QCOMPARE(recent.minutes_since(digest), std::optional<qint64>());
        recent.remember(digest);
        // No time has passed, yet the answer is 1: the count never starts at zero.
        QCOMPARE(recent.minutes_since(digest), std::optional<qint64>(1));
        // 9 minutes and 59 seconds are rounded down to 9, and the entry is still known.
        now = now.addSecs(9 * 60 + 59);
        QCOMPARE(recent.minutes_since(digest), std::optional<qint64>(9));
        // At exactly 10 minutes the entry no longer counts, so the same job is treated as new.
        now = now.addSecs(1);
        QCOMPARE(recent.minutes_since(digest), std::optional<qint64>());
    }

    void send_file_name_data()
    {
        QTest::addColumn<QString>("usercode");
        QTest::addColumn<QString>("name");
        QTest::addRow("plain") << "U1234"
                               << "tevanopc_U1234_20240501_093005.txt";
        // Each of the eleven characters becomes one underscore, the line breaks included, so the
        // result keeps the length of the user code.
        QTest::addRow("every unsafe character") << "a<b>c:d\"e/f\\g|h?i*j\nk\rl"
                                                << "tevanopc_a_b_c_d_e_f_g_h_i_j_k_l_20240501_093005.txt";
        QTest::addRow("Korean and dots stay") << "테바노.."
                                              << "tevanopc_테바노.._20240501_093005.txt";
    }
    void send_file_name()
    {
        QFETCH(QString, usercode);
        QFETCH(QString, name);
        // Month, day and time have single digits here, so the expected names also check that each
        // part is padded to two: 20240501_093005.
        const QDateTime when(QDate(2024, 5, 1), QTime(9, 30, 5));
        // The leading :: is required, because inside the class the name refers to this test slot,
        // which hides the function of the same name.
        QCOMPARE(::send_file_name(usercode, when), name);
    }

    void send_file_written_whole_or_not_at_all()
    {
        QTemporaryDir dir;
        QString error;
        const auto path = write_send_file(dir.path(), QStringLiteral("a.txt"), QByteArray("gz"), &error);
        QVERIFY2(path, qPrintable(error));
        QFile written(*path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("gz"));

        // An ordinary file takes the place of the folder, so a file cannot be created inside it
        // and the write has to fail.
        const QString blocked = dir.filePath(QStringLiteral("not-a-folder"));
        write_test_file(blocked, "x");
        QVERIFY(!write_send_file(blocked, QStringLiteral("b.txt"), QByteArray("gz"), &error));
        QVERIFY(error.startsWith(QStringLiteral("발송 파일을 저장할 수 없습니다 : ")));
        // Lists hidden files too, so a partly written or temporary file left by either call would
        // appear here. Entries come sorted by name, which is why the order can be fixed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.txt", "not-a-folder"}));
    }
};

// The include that follows brings in the moc output, which must come after the class because a
// Q_OBJECT class defined in a .cpp file has no header for moc to process.
TEVANO_TEST_MAIN(TestSendData)
#include "test_send_data.moc"
