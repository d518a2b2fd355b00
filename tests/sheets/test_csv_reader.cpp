// CSV through both tabs: the recipient list's encoding detection, the merge tab's fixed order of
// encodings, titles, quoting and the malformed files.

#include "lib/sheets/csv_reader.h"
#include "lib/sheets/sheet_files.h"
#include "lib/thread/run_pieces.h"
#include "lib/thread/work_stop.h"

#include "log_capture.h"
#include "sheet_fixtures.h"
#include "test_support.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {

// A list as Korean Windows saves it: CP949, with syllables outside KS X 1001 (똠, 햏, 믜).
QByteArray cp949_list()
{
    QString text = QStringLiteral("이름,휴대폰,메모\r\n");
    const char* names[] = {"김똠방", "이햏순", "박믜정", "최영희", "정민수", "강서연", "조현우", "윤지민"};
    // The numbers run from 010-1000-2000 to 010-1039-2039, each used once, so no row is a
    // duplicate. With the title row that makes the 41 rows and 40 phones expected below.
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("%1,010-%2-%3,안녕하세요 고객님 감사합니다\r\n")
                    .arg(QString::fromUtf8(names[i % 8]))
                    .arg(1000 + i)
                    .arg(2000 + i);
    return encode_text(text, "windows-949-2000");
}

} // namespace

class TestCsvReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Data rows of one test overwrite the same file, so each row must finish with it before the
    // next is written. QTemporaryDir removes the folder when the object goes.
    QString write(const QString& name, const QByteArray& bytes) { return write_fixture(dir_.path(), name, bytes); }

private slots:
    void cp949_detected_and_decoded_without_losing_names()
    {
        const QString path = write(QStringLiteral("list.csv"), cp949_list());
        // The capture has to stand before the read, which is when the line is logged.
        LogCapture log;
        const RecipientFile f = read_recipient_file(path);
        const QStringList detected =
            log.matching(QStringLiteral("INFO"), QStringLiteral("[인코딩 감지] EUC-KR (신뢰도: "));
        // A failed QCOMPARE leaves the function, so front() below is reached only when there is a
        // line.
        QCOMPARE(detected.size(), 1);
        // The confidence has to close the line and have two decimals, as in 0.87 or 1.00.
        QVERIFY2(QRegularExpression(QStringLiteral("\\(신뢰도: [01]\\.\\d\\d\\)$")).match(detected.front()).hasMatch(),
                 qPrintable(detected.front()));
        QCOMPARE(f.total_count, 41); // the title row counts as a row without a number
        QCOMPARE(f.phone_count, 40);
        // The title row has no number and so makes no pair: pair 0 is the row built with i = 0.
        // value() gives an empty pair when the list is too short, which fails the comparison
        // instead of ending the program.
        QCOMPARE(f.pairs.value(0), RecipientPair(QStringLiteral("김똠방"), QStringLiteral("010-1000-2000")));
        QCOMPARE(f.pairs.value(1).first, QStringLiteral("이햏순"));
        QCOMPARE(f.pairs.value(2).first, QStringLiteral("박믜정"));

        const MergeFile m = read_merge_file(path);
        // The merge tab names the encoding that it tried itself, the recipient list the one that
        // the detector reported. The same bytes are "cp949" here and "EUC-KR" above.
        QCOMPARE(m.encoding_used, QStringLiteral("cp949"));
        QCOMPARE(m.titles, QStringList({"이름", "휴대폰", "메모"}));
        QCOMPARE(m.rows.value(1).value(0), QStringLiteral("이햏순"));
    }

    void encoding_order_of_the_merge_tab_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("first_title");
        QTest::addRow("utf-8") << QStringLiteral("이름,번호\n홍길동,1\n").toUtf8() << "utf-8"
                               << "이름";
        QTest::addRow("utf-8 with a byte-order mark")
            << QByteArray("\xEF\xBB\xBF") + QStringLiteral("이름,번호\n홍길동,1\n").toUtf8() << "utf-8"
            << "이름";
        // Pure ASCII is valid UTF-8 as well, so the first encoding tried wins.
        QTest::addRow("ascii") << QByteArray("name,phone\na,1\n") << "utf-8"
                               << "name";
        // These bytes are not valid UTF-8, so the first try must fail for "cp949" to be reported.
        QTest::addRow("cp949") << cp949_list() << "cp949"
                               << "이름";
    }
    void encoding_order_of_the_merge_tab()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        QFETCH(QString, first_title);
        const QString path = write(QStringLiteral("enc.csv"), bytes);
        const MergeFile m = read_merge_file(path);
        QCOMPARE(m.encoding_used, encoding);
        QCOMPARE(m.titles.value(0), first_title);
    }

    void byte_order_mark_is_not_part_of_the_first_cell()
    {
        // The number stands in the first cell, where a mark left in the text would show up. There
        // is no title row, and the pair still puts the name first although the file has it second.
        const QString path = write(QStringLiteral("bom.csv"), QByteArray("\xEF\xBB\xBF") + "01012345678,kim\n");
        const RecipientFile f = read_recipient_file(path);
        QCOMPARE(f.rows.value(0).value(0), QStringLiteral("01012345678"));
        QCOMPARE(f.pairs.value(0), RecipientPair(QStringLiteral("kim"), QStringLiteral("010-1234-5678")));
    }

    void merge_titles()
    {
        // Column 2 is empty and is named after its index. The second 이름 becomes 이름.1, so the title
        // that the file itself spells 이름.1 has to move on to 이름.1.1, and the third 이름 becomes
        // 이름.2.
        const QString path = write(QStringLiteral("titles.csv"), QStringLiteral("이름,번호,,이름,Unnamed,이름.1,이름\n"
                                                                                "a,b,c,d,e,f,g\n")
                                                                     .toUtf8());
        const MergeFile m = read_merge_file(path);
        QCOMPARE(m.reader_titles,
                 QStringList({"이름", "번호", "Unnamed: 2", "이름.1", "Unnamed", "이름.1.1", "이름.2"}));
        // Differs from reader_titles only where the name starts with "Unnamed", also when the file
        // itself wrote that word.
        QCOMPARE(m.titles, QStringList({"이름", "번호", "제목없음: 2", "이름.1", "제목없음", "이름.1.1", "이름.2"}));
    }

    void merge_titles_simple()
    {
        const QString path = write(QStringLiteral("titles2.csv"), QStringLiteral("이름,번호,,이름\n").toUtf8());
        const MergeFile m = read_merge_file(path);
        QCOMPARE(m.titles, QStringList({"이름", "번호", "제목없음: 2", "이름.1"}));
        // A file with nothing but titles is valid and has no rows; only a file without titles
        // fails, as failures_data expects.
        QVERIFY(m.rows.isEmpty());
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("text");
        // The expected rows are in joined_rows form, so a line break in this text can belong to a
        // cell, as in the first case.
        QTest::addColumn<QString>("rows");
        QTest::addRow("quotes, commas and line breaks in a field") << "a,\"b,c\",\"d\"\"e\"\n\"multi\nline\",x,y\n"
                                                                   << "a|b,c|d\"e\nmulti\nline|x|y";
        // A line of blanks is dropped, but white space in a line with text is data: the tab before
        // c stays.
        QTest::addRow("blank and white-space lines skipped") << "a,b\n\n   \r\n\tc,d\n"
                                                             << "a|b\n\tc|d";
        QTest::addRow("CR line ends") << "a,b\rc,d\r"
                                      << "a|b\nc|d";
        // A quote opens a quoted field only as the first character of the field.
        QTest::addRow("quote inside a field is literal") << "a\"b,c\n"
                                                         << "a\"b|c";
        // What follows the closing quote up to the comma is added to the field, so "ab" and cd
        // make abcd.
        QTest::addRow("text after a closing quote") << "\"ab\"cd,e\n"
                                                    << "abcd|e";
        // A comma at the end of the line opens one more, empty cell, so this row has two.
        QTest::addRow("trailing comma") << "a,\n"
                                        << "a|";
        QTest::addRow("no final line end") << "a,b"
                                           << "a|b";
        QTest::addRow("empty quoted field keeps the row") << "\"\"\n"
                                                          << "";
    }
    void parsing()
    {
        QFETCH(QString, text);
        QFETCH(QString, rows);
        // parse_csv takes decoded text, so these cases test the splitting alone, without files or
        // encodings.
        QCOMPARE(joined_rows(parse_csv(text)), rows);
    }

    void short_rows_padded_missing_marks_empty()
    {
        const QString path = write(QStringLiteral("pad.csv"), "name,phone,memo\nNA,01012345678\nnan,NULL,N/A\n");
        const RecipientFile f = read_recipient_file(path);
        QCOMPARE(f.rows.value(1), QStringList({"", "01012345678", ""}));
        QCOMPARE(f.rows.value(2), QStringList({"", "", ""}));
        // A blanked name does not cost the row its place: the number still counts.
        QCOMPARE(f.pairs.value(0), RecipientPair(QString(), QStringLiteral("010-1234-5678")));
        const MergeFile m = read_merge_file(path);
        QCOMPARE(m.rows.value(0), QStringList({"", "01012345678", ""}));
    }

    // Marks in the cells the list reads are blanked before the pairing, the others need not be.
    void loader_reads_as_the_full_read()
    {
        const QString path = write(QStringLiteral("loader.csv"), "name,phone,memo\nNA,01012345678\nnan,NULL,N/A\n"
                                                                 "kim,010-1234-5678,NA\n01099998888,NaN,x\n"
                                                                 "NULL,NA\nlee,01099998888,y\n");
        QCOMPARE(list_read_difference(path), QString());
        // The seven rows hold two different numbers, which leaves five: the title row, two rows
        // without a number and two that repeat one.
        QCOMPARE(read_recipient_list(path).excluded.size(), 5);
    }

    // The list keeps the text of the first two cells only; every field is still counted and parsed.
    void two_column_read_as_the_full_read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("too_long");
        // No row has more than the four cells of the first, since commas and line breaks inside
        // quotes do not separate cells.
        QTest::addRow("quoted, extra and short rows")
            << QByteArray("이름,번호,메모,금액\r\n"
                          "\"김, 민수\",\"010-1234-5678\",\"메모, \"\"따옴표\"\"\n둘째 줄\",1000\r\n"
                          "lee,01099998888,\"a,b,\"\"c\"\",d\",\"\"\r\n"
                          "\"박\"\"정\",010-1234-5678,x,\r\n"
                          "short\r\n"
                          "\"\",01011112222\r\n"
                          "NA,NULL,\"x\"\"y\"z,w\r\n"
                          "choi,0101234,\"\"\"\"\r\n")
            << false;
        // The first row has four cells. The commas in the quoted fields do not count, so the kim
        // row has four too, and the lee row five.
        QTest::addRow("too long only past the second column") << QByteArray("name,phone,memo,sum\n"
                                                                            "kim,01012345678,\"p,q\n,r\",1\n"
                                                                            "lee,01099998888,\"s,t\",2,\"u\"\n")
                                                              << true;
        // The third field is a"bc, and the comma after it opens a fourth cell, one more than the
        // titles have. A scanner that skips the text of later columns has to get the doubled quote
        // and the tail right to see it.
        QTest::addRow("too long after a quoted field")
            << QByteArray("name,phone,memo\nkim,01012345678,\"a\"\"b\"c,\n") << true;
    }
    void two_column_read_as_the_full_read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, too_long);
        const QString path = write(QStringLiteral("two.csv"), bytes);
        // The two reads differ only in the last argument. Both have to give rows even in the cases
        // that are too long: the test expects the error about a row's length from the recipient
        // read further down.
        const std::optional<QVector<QStringList>> full = read_csv_rows(path, QStringLiteral("utf-8"));
        const std::optional<QVector<QStringList>> two = read_csv_rows(path, QStringLiteral("utf-8"), 2);
        // Checked before the optionals are dereferenced below.
        QVERIFY(full && two);
        QCOMPARE(two->size(), full->size());
        for (int i = 0; i < full->size(); ++i) {
            const QStringList& cells = two->at(i);
            // Dropped text must leave an empty cell in its place, so the width of each row can
            // still be checked. mid(0, 2) also works for the row with a single cell.
            QCOMPARE(cells.size(), full->at(i).size());
            QCOMPARE(cells.mid(0, 2), full->at(i).mid(0, 2));
            for (int column = 2; column < cells.size(); ++column)
                QVERIFY2(cells.at(column).isEmpty(), qPrintable(QStringLiteral("%1:%2").arg(i).arg(column)));
        }
        // The full read's message is the yardstick: the list's loader has to fail with the same
        // words, or not at all.
        const QString error = load_error(path, false);
        QCOMPARE(error.contains(QStringLiteral("번째 줄에 값이")), too_long);
        QString list_error;
        try {
            read_recipient_list(path);
        } catch (const SheetError& e) {
            list_error = e.message();
        }
        QCOMPARE(list_error, error);
        // list_read_difference lets a SheetError through, so it is called only for a file that
        // reads.
        if (error.isEmpty())
            QCOMPARE(list_read_difference(path), QString());
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("merge");
        QTest::addColumn<QString>("message_part");
        // Lines are counted from 1 in the message; the three cells stand in the second line, under
        // a first line of two.
        QTest::addRow("recipients: longer row") << QByteArray("a,b\nc,d,e\n") << false << "2번째 줄";
        QTest::addRow("merge: longer row than the titles") << QByteArray("a,b\nc,d,e\n") << true << "2번째 줄";
        QTest::addRow("recipients: empty") << QByteArray() << false << "파일에 데이터가 없습니다.";
        // Blank lines alone count as no data, the same as a file of no bytes.
        QTest::addRow("merge: empty") << QByteArray("\n\n") << true << "파일에 데이터가 없습니다.";
        // The quote opened in the first line takes in the line breaks after it, and the text ends
        // before it is closed.
        QTest::addRow("unclosed quote") << QByteArray("a,\"b\nc\n") << false << "따옴표";
        // A row wider than any sheet fails where it ends; an error later in that row still comes first.
        QTest::addRow("merge: row of 20,001 cells") << QByteArray(20000, ',') + "\n" << true << "너무 큽니다 (1행)";
        QTest::addRow("row of 20,001 cells, then an unclosed quote") << QByteArray(20000, ',') + ",\"a\n"
                                                                     << false << "따옴표";
        QTest::addRow("merge: no encoding decodes")
            << QByteArray("a,b\n\xFF\xFE\xFF,\x80\n") << true << "utf-8, cp949, euc-kr";
    }
    void failures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, merge);
        QFETCH(QString, message_part);
        // Only part of the message is matched, so its other wording can change without breaking
        // the test.
        const QString error = load_error(write(QStringLiteral("bad.csv"), bytes), merge);
        QVERIFY2(!error.isEmpty() && error.contains(message_part), qPrintable(error));
    }

    void detected_encoding_that_does_not_decode()
    {
        // ICU's detector takes these bytes for UTF-16, which they are not.
        const QString path = write(QStringLiteral("odd.csv"),
                                   QByteArray("name,memo\nabc,\x81\x8d\x8f\x90 caf\xe9 na\xefve r\xe9sum\xe9\n"));
        LogCapture log;
        const QString error = load_error(path, false);
        const QStringList detected = log.matching(QStringLiteral("INFO"), QStringLiteral("[인코딩 감지] "));
        QCOMPARE(detected.size(), 1);
        // The test does not fix the encoding's name but takes it from the log: the text after the
        // prefix, up to the first space. From "[인코딩 감지] EUC-KR (신뢰도: ..." that would be EUC-KR.
        const QString encoding =
            detected.front().section(QStringLiteral("[인코딩 감지] "), 1).section(QLatin1Char(' '), 0, 0);
        QCOMPARE(log.matching(QStringLiteral("ERROR"), QStringLiteral("엑셀 불러오기 %1 실패").arg(encoding)).size(),
                 1);
        QVERIFY2(error.contains(encoding), qPrintable(error));
    }

    void extension_in_any_letter_case_is_csv()
    {
        for (const char* name : {"upper.CSV", "mixed.Csv"}) {
            const QString path = write(QString::fromLatin1(name), "01012345678,kim\n");
            QVERIFY(is_csv_path(path));
            QCOMPARE(read_recipient_file(path).phone_count, 1);
            QCOMPARE(read_merge_file(path).encoding_used, QStringLiteral("utf-8"));
        }
        // Only the last extension counts.
        QVERIFY(!is_csv_path(QStringLiteral("a.csv.xlsx")));
    }

    // A byte that code page 949 does not define fails the decode; nothing is dropped or replaced.
    void undecodable_byte_is_a_failure_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The literal is split because a hex escape takes every hex digit that follows: written in
        // one piece, the c and d would become part of the escape.
        QTest::addRow("0xFF") << QByteArray("ab\xFF"
                                            "cd");
        QTest::addRow("0x80") << QByteArray("ab\x80"
                                            "cd");
        QTest::addRow("user-defined area") << QByteArray("ab\xC9\xA1"
                                                         "cd");
    }
    void undecodable_byte_is_a_failure()
    {
        QFETCH(QByteArray, bytes);
        for (const char* encoding : {"cp949", "euc-kr", "EUC-KR"})
            QVERIFY2(!decode_strict(bytes, QString::fromLatin1(encoding)), encoding);
        // The bad bytes follow 41 good rows, so a read that has already decoded most of the file
        // must still fail as a whole.
        const QByteArray file = cp949_list() + bytes + ",01012345678\n";
        const QString path = write(QStringLiteral("undecodable.csv"), file);
        const QString merge_error = load_error(path, true);
        QVERIFY2(merge_error.contains(QLatin1String("utf-8, cp949, euc-kr")), qPrintable(merge_error));
        // Opened after the merge read, so that only what the recipient read logs is searched.
        LogCapture log;
        const QString error = load_error(path, false);
        QVERIFY2(!error.isEmpty(), "the recipient list read the file");
        QVERIFY(!log.matching(QStringLiteral("ERROR"), QStringLiteral("엑셀 불러오기 ")).isEmpty());
    }

    // A file far bigger than one piece: the rows read a piece at a time and the detector's sample taken
    // while reading are those of the whole file in memory, also where a quoted field, a CRLF or a
    // character spans two pieces and after an ASCII head longer than the sample's first half.
    void big_file_read_in_pieces_as_whole()
    {
        QString text;
        // The loop goes on to about three million characters. The first 40,000 lines are plain
        // ASCII, some 1.15 million bytes, before the first Korean character. The rows after them
        // hold a quoted CRLF and doubled quotes, and end with a blank line, so wherever a piece
        // ends it is likely to cut something that matters.
        for (int i = 0; text.size() < (3 << 20); ++i) {
            if (i < 40000)
                text += QStringLiteral("plain,%1,ascii only line\r\n").arg(i);
            else
                text +=
                    QStringLiteral("홍길동%1,\"여러 줄\r\n메모 \"\"%1\"\"\",010-1234-%2\r\n\r\n").arg(i).arg(i % 10000);
        }
        // The quote is left open on purpose: this file is for the detector and the error message,
        // and the copy with a closing quote is for the rows.
        text += QStringLiteral("끝,\"열린");
        const QByteArray bytes = encode_text(text, "windows-949-2000");
        const QString path = write(QStringLiteral("big.csv"), bytes);
        QCOMPARE(detect_file_encoding(path)->name, detect_encoding(bytes)->name);
        QCOMPARE(detect_file_encoding(path)->confidence, detect_encoding(bytes)->confidence);
        // A quote is the same single byte in UTF-8 and in code page 949, so it fits the end of
        // these bytes.
        const QString closed = write(QStringLiteral("closed.csv"), bytes + encode_text(QStringLiteral("\""), "UTF-8"));
        const std::optional<QVector<QStringList>> rows = read_csv_rows(closed, QStringLiteral("cp949"));
        QVERIFY(rows);
        QCOMPARE(*rows, parse_csv(*decode_strict(read_csv_file(closed), QStringLiteral("cp949"))));
        // Bytes that do not decode give no rows and no exception; SheetError is left for text that
        // decodes but is malformed.
        QVERIFY(!read_csv_rows(closed, QStringLiteral("utf-8")));
        const auto error_of = [](const std::function<void()>& read) {
            try {
                read();
            } catch (const SheetError& e) {
                return e.message();
            }
            return QString();
        };
        const QString error = error_of([&] { read_csv_rows(path, QStringLiteral("cp949")); });
        QVERIFY(!error.isEmpty());
        // The messages are compared in full, so whatever position they name has to count from the
        // start of the file, not of a piece.
        QCOMPARE(error, error_of([&] { parse_csv(*decode_strict(bytes, QStringLiteral("cp949"))); }));
        QVERIFY2(error.contains(QStringLiteral("따옴표가 닫히지 않았습니다")), qPrintable(error));
    }

    // A big file is read in parts at once, cut after line breaks: what a cut cannot tell (a quoted line break
    // across it, a byte-order mark after it, a lead byte before it, an error past it) reads as the whole.
    void big_file_read_in_parts_as_whole_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        // arg() replaces every %1 in the row, so a row may carry its number more than once.
        const auto list = [](const QString& row, int count) {
            QString text = QStringLiteral("이름,휴대폰,메모\r\n");
            for (int i = 0; i < count; ++i)
                text += row.arg(i);
            return text;
        };
        // Each record has one line break inside quotes, one after the row and one blank line. Text
        // that starts after such a break looks the same whether or not a quote is still open
        // before it.
        const QString quoted = list(QStringLiteral("홍길동%1,010-1234-5678,\"여러\n줄 \"\"%1\"\"\"\r\n\n"), 60000);
        QTest::newRow("quoted line breaks") << QStringLiteral("cp949") << encode_text(quoted, "windows-949-2000");
        // Nearly every line break lies inside the one quoted field, so a part cut there does not
        // begin at a row. The result has only two rows.
        QTest::newRow("one quoted field")
            << QStringLiteral("utf-8") << (QByteArray("a,\"") + QByteArray(3 << 20, '\n') + "\"\nb,c\n");
        // Each line break is followed by a mark, so a later part begins with one. There it is
        // ordinary text and has to stay; only at the start of the file is it a byte-order mark.
        QByteArray bom = (QStringLiteral("\uFEFF") + list(QStringLiteral("김%1,010,메모\n\uFEFF"), 90000)).toUtf8();
        QTest::newRow("byte-order marks") << QStringLiteral("utf-8") << bom;
        QByteArray lead = encode_text(list(QStringLiteral("이%1,010,메모\r\n"), 90000), "windows-949-2000");
        // The byte goes in right before a line feed near the middle. It opens a two-byte character
        // that a line feed cannot complete, so a cut after the line feed must not hide the error.
        lead.insert(lead.indexOf('\n', lead.size() / 2), '\xB0');
        QTest::newRow("lead byte before a line break") << QStringLiteral("cp949") << lead;
        // The fourth cell is in the last row, so only the part that reads the end of the file
        // meets it.
        QTest::newRow("a wider last row")
            << QStringLiteral("cp949")
            << encode_text(list(QStringLiteral("이%1,010,메모\r\n"), 90000) + QStringLiteral("a,b,c,d\r\n"),
                           "windows-949-2000");
    }
    void big_file_read_in_parts_as_whole()
    {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, bytes);
        // Keeps the data rows above one MiB; a much smaller file could be read in one part and the
        // comparison would show nothing.
        QVERIFY(bytes.size() > (1 << 20));
        const QString path = write(QStringLiteral("parts.csv"), bytes);
        using Rows = std::optional<QVector<QStringList>>;
        // The rows, nullopt when the bytes do not decode; a SheetError's message in `error`.
        const auto read = [](const std::function<Rows()>& reader, QString& error) -> Rows {
            try {
                return reader();
            } catch (const SheetError& e) {
                error = e.message();
                return std::nullopt;
            }
        };
        // Stays empty unless a SheetError comes. Together with the optional it tells three
        // outcomes apart: rows, bytes that do not decode, and a malformed file.
        QString whole_error;
        const Rows whole = read(
            [&]() -> Rows {
                const std::optional<QString> text = decode_strict(bytes, encoding);
                return text ? Rows(parse_csv(*text)) : std::nullopt;
            },
            whole_error);
        QString error;
        const Rows rows = read([&] { return read_csv_rows(path, encoding); }, error);
        // Compared before the rows, because a malformed file and an undecodable one both give
        // nullopt.
        QCOMPARE(error, whole_error);
        QVERIFY(rows == whole);
    }

    // The later parts of a big file stop with the thread that reads it, also while the first part is held
    // at its first stop point: once it is asked to stop, no other part reads a row more.
    void later_parts_stop_with_the_reading_thread()
    {
        if (piece_count() < 2)
            QSKIP("one core: a file is read in one part");
        QByteArray bytes;
        // The index is padded to eight digits, so row 5 has the number 01000000005, and every row
        // has one of 11 digits.
        for (int i = 0; bytes.size() < (4 << 20); ++i)
            bytes += QStringLiteral("사람%1,010%2\n").arg(i).arg(i, 8, 10, QLatin1Char('0')).toUtf8();
        const QString path = write(QStringLiteral("stop.csv"), bytes);

        // Everything here is read and changed under the mutex once the threads run; `reader` is
        // set before the start and not changed again.
        struct State {
            std::mutex mutex;
            std::condition_variable changed;
            QThread* reader = nullptr;
            bool reader_held = false;
            bool release_reader = false;
            int others = 0;  // threads of the other parts that came to a stop point
            int running = 0; // of them, not yet ended
            bool release_others = false;
            bool asked = false;
            int after_asked = 0; // stop points of the other parts once the reader was asked to stop
        };
        // Shared with the probe and with each part's thread, so the state outlives whichever of
        // them ends last, also when the test function has already returned.
        const auto state = std::make_shared<State>();
        // Tells the state when a thread of another part ends.
        struct Leaving {
            std::shared_ptr<State> state;
            // Runs as a thread_local's destructor, when the thread itself ends. The reader's own
            // copy never gets a state and so reports nothing.
            ~Leaving()
            {
                if (!state)
                    return;
                std::lock_guard<std::mutex> lock(state->mutex);
                --state->running;
                state->changed.notify_all();
            }
        };
        // Written by the reader's thread and read only after its wait() has returned, so it needs
        // no lock.
        bool stopped = false;
        std::unique_ptr<QThread> reader(QThread::create([&] {
            try {
                read_csv_rows(path, QStringLiteral("UTF-8"));
            } catch (const WorkStopped&) {
                stopped = true;
            }
        }));
        // Set before the probe is installed and the thread started, since the probe tells the
        // reader from the other threads by this pointer.
        state->reader = reader.get();
        set_stop_point_probe([state] {
            thread_local Leaving leaving;
            std::unique_lock<std::mutex> lock(state->mutex);
            // The reader is held at its first stop point only. Its later ones return at once and
            // are not counted, because the test is about the other parts.
            if (QThread::currentThread() == state->reader) {
                if (!state->reader_held) {
                    state->reader_held = true;
                    state->changed.notify_all();
                    state->changed.wait(lock, [&] { return state->release_reader; });
                }
                return;
            }
            // The first stop point of another thread signs it in and holds it until
            // release_others. It is not counted, as the thread may have come here before the
            // request.
            if (!leaving.state) {
                leaving.state = state;
                ++state->others;
                ++state->running;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->release_others; });
                return;
            }
            // A thread that notices the request ends at the stop point where it was held, so a
            // second one after the request means that it went on reading.
            if (state->asked)
                ++state->after_asked;
        });
        // Runs on the early return of a failed QVERIFY too. Both releases must come before the
        // wait, or held threads would never end. Declared after `reader`, it runs first, so the
        // QThread is not destroyed while running.
        const auto cleanup = qScopeGuard([&] {
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->release_reader = true;
                state->release_others = true;
            }
            state->changed.notify_all();
            reader->wait();
            set_stop_point_probe({});
        });
        reader->start();
        // The time limit turns a deadlock into a failed check instead of a test that hangs.
        const auto wait_for = [&](const std::function<bool()>& done) {
            std::unique_lock<std::mutex> lock(state->mutex);
            return state->changed.wait_for(lock, std::chrono::seconds(60), done);
        };
        // The request must come while the reader is held and at least one other part is under way;
        // otherwise a part might end for another reason.
        QVERIFY(wait_for([&] { return state->reader_held && state->others > 0; }));
        // The reader cannot act on this yet, since it is still held. The other parts have to
        // notice the request themselves, not through the reader's exception.
        reader->requestInterruption();
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            // Set together with the release under one lock, and after the request, so no part can
            // go on before its stop points count.
            state->asked = true;
            state->release_others = true;
        }
        state->changed.notify_all();
        // The parts have to end while the reader is still held; it is released only further down.
        QVERIFY(wait_for([&] { return state->running == 0; }));
        int after_asked = 0;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            // Taken before the reader is let go, so the number covers just the time in which it
            // stood still.
            after_asked = state->after_asked;
            state->release_reader = true;
        }
        state->changed.notify_all();
        QVERIFY(reader->wait(60000));
        QVERIFY(stopped);
        QCOMPARE(after_asked, 0);
    }

    // The list is read while the detector works, in the encoding its head suggests; when the detector
    // names another, what it names is what counts. Heads that are not UTF-8 suggest code page 949, which
    // cannot read this Latin-1 list.
    void detector_decides_over_the_head()
    {
        QByteArray bytes;
        // Rows of 33 bytes up to 128 KiB make 3,972 rows, fewer than the 9,000 endings available,
        // so no number repeats and each has 11 digits.
        for (int i = 0; bytes.size() < (1 << 17); ++i)
            bytes += "caf\xE9 cr\xE8me,0101234" + QByteArray::number(1000 + i % 9000) + ",\xE0 bient\xF4t\n";
        const QString path = write(QStringLiteral("latin1.csv"), bytes);
        const QString detected = detect_encoding(bytes)->name;
        // A condition for the test to mean anything: if the head and the detector agreed on a
        // decoder, the rows below could not tell which of them decided.
        QVERIFY2(!same_decoder(*likely_file_encoding(path), detected), qPrintable(detected));
        const std::optional<QString> text = decode_strict(bytes, detected);
        QVERIFY(text);
        const RecipientFile f = read_recipient_file(path);
        // The expected rows come from the detector's encoding alone, so text read with the head's
        // guess and not replaced would show here.
        QCOMPARE(f.rows, parse_csv(*text));
        // There is no title row and each row has a number.
        QCOMPARE(f.phone_count, f.rows.size());
    }

    void decode_strict_refuses_invalid_bytes()
    {
        // 0xC3 opens a two-byte sequence in UTF-8, and 0x28, an opening parenthesis, cannot
        // continue it.
        QVERIFY(!decode_strict(QByteArray("\xC3\x28"), QStringLiteral("UTF-8")));
        QCOMPARE(decode_strict(QStringLiteral("똠").toUtf8(), QStringLiteral("UTF-8")), QStringLiteral("똠"));
        const QByteArray ttom = encode_text(QStringLiteral("똠"), "windows-949-2000");
        // Strict EUC-KR has no 똠; the detector's "EUC-KR" decodes as code page 949.
        QCOMPARE(decode_strict(ttom, QStringLiteral("EUC-KR")), QStringLiteral("똠"));
        // A decode that fails satisfies this as well as one that gives another character. It shows
        // that only the name EUC-KR is widened, not the ICU converter asked for by its own name.
        QVERIFY(decode_strict(ttom, QStringLiteral("ibm-970")) != QStringLiteral("똠"));
    }
};

// A class with Q_OBJECT in a .cpp file needs its .moc file included after the class, or its
// meta-object would be missing at link time.
TEVANO_TEST_MAIN(TestCsvReader)
#include "test_csv_reader.moc"
