/*
 * Checks how recipient lists are read from pasted text and from file rows, how the excluded
 * entries are written out as CSV, and how a balance and a price become send counts. Two
 * expectation tables each serve two readers: one that returns rows in full, and one that returns
 * compact rows, which a helper expands again for comparison. Two large generated inputs are
 * compared between readers instead of with literals, so a difference between the routes shows up
 * even where no table row covers it. Table columns are fetched by name, so a renamed column must
 * be renamed in every slot that reads it.
 */
#include "lib/recipients.h"
#include "lib/send_counts.h"
#include "test_support.h"

#include <QApplication>
#include <QtTest>

using Pairs = QVector<RecipientPair>;
using Rows = QVector<QStringList>;

// Has to stay at global scope, outside the unnamed namespace below, because the macro specialises
// a Qt template.
Q_DECLARE_METATYPE(SendCounts)

namespace {
// The compact rows as pairs, the number as the digits it stands for.
Pairs pairs_of(const QVector<RecipientRow>& compact)
{
    Pairs rows;
    for (const RecipientRow& row : compact) {
        // An integer cannot hold the leading zero, so the number is padded to eleven digits:
        // 1012345678 becomes 01012345678. A phone that is not empty is used as written, which is
        // how numbers in another script's digits survive.
        rows.push_back({row.name, row.phone.isEmpty() ? QStringLiteral("%1").arg(row.number, 11, 10, QLatin1Char('0'))
                                                      : row.phone});
    }
    return rows;
}

// Flattens the entries into one string, so a single text column can hold the whole expected list,
// its order included. An empty list gives an empty string.
QString describe(const QVector<ExcludedEntry>& entries)
{
    QStringList out;
    // The last two values go in with one call, so a percent marker inside the text that was read
    // is not itself replaced.
    for (const ExcludedEntry& e : entries)
        out << QStringLiteral("%1|%2|%3").arg(e.number).arg(e.read, excluded_reason_text(e.reason));
    return out.join(QLatin1Char(';'));
}
} // namespace

// Qt Test finds the private slots by name and runs a test once per row of the slot with the same
// name plus _data. Tests without such a slot run once.
class TestRecipientRules : public QObject {
    Q_OBJECT
private slots:
    void pasted_lines_data();
    void pasted_lines();
    // Fills the same table again, so both paste readers are held to the same expectations.
    void pasted_rows_as_the_list_takes_them_data() { pasted_lines_data(); }
    void pasted_rows_as_the_list_takes_them();
    void file_rows_data();
    void file_rows();
    void file_rows_as_the_list_takes_them_data() { file_rows_data(); }
    void file_rows_as_the_list_takes_them();
    void big_file_rows_count_as_pasted_lines();
    void long_paste_reads_as_one_piece();
    void excluded_csv();
    void counters_data();
    void counters();
};

// Here "rows" is the expected result. "valid" counts lines with a usable number, repeats included,
// so it can exceed the number of rows; "total" counts the lines that are not blank.
void TestRecipientRules::pasted_lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Pairs>("rows");
    QTest::addColumn<int>("valid");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("excluded");

    QTest::addRow("same number in two forms")
        << QStringLiteral("01012345678\n010-1234-5678") << Pairs{{QString(), QStringLiteral("01012345678")}} << 2 << 2
        << QStringLiteral("2|010-1234-5678|중복번호");
    QTest::addRow("name and number in either order") << QStringLiteral("김철수\t010-1111-2222\n010-3333-4444\t이영희")
                                                     << Pairs{{QStringLiteral("김철수"), QStringLiteral("01011112222")},
                                                              {QStringLiteral("이영희"), QStringLiteral("01033334444")}}
                                                     << 2 << 2 << QString();
    QTest::addRow("number alone has no name")
        << QStringLiteral("010-5555-6666") << Pairs{{QString(), QStringLiteral("01055556666")}} << 1 << 1 << QString();
    // Eight digits gain 010 and ten digits starting with 10 gain a zero. The two inputs differ in
    // the last digit, so neither is a repeat of the other.
    QTest::addRow("eight digits and a dropped zero")
        << QStringLiteral("12345678\n1012345679")
        << Pairs{{QString(), QStringLiteral("01012345678")}, {QString(), QStringLiteral("01012345679")}} << 2 << 2
        << QString();
    QTest::addRow("leading tab trimmed to the number")
        << QStringLiteral("\t01077778888") << Pairs{{QString(), QStringLiteral("01077778888")}} << 1 << 1 << QString();
    // Of five lines, the second is empty and the third holds just spaces, so the total is 3, yet
    // the bad lines are still reported as 1 and 5.
    QTest::addRow("blank lines do not count, line numbers do")
        << QStringLiteral("이름\t전화\n\n   \n홍길동\t01012341234\n아무개\t123")
        << Pairs{{QStringLiteral("홍길동"), QStringLiteral("01012341234")}} << 1 << 3
        << QStringLiteral("1|이름\t전화|잘못된 번호;5|아무개\t123|잘못된 번호");
    // The valid number sits in the third cell, so the line is bad. Its excluded text keeps the
    // whole line, tabs and third cell included.
    QTest::addRow("only the first two cells count") << QStringLiteral("메모\t비고\t01012345678") << Pairs{} << 0 << 1
                                                    << QStringLiteral("1|메모\t비고\t01012345678|잘못된 번호");
    QTest::addRow("a name stays as it stands between the tabs")
        << QStringLiteral("김 철수 \t01012345678") << Pairs{{QStringLiteral("김 철수 "), QStringLiteral("01012345678")}}
        << 1 << 1 << QString();
    QTest::addRow("bad and duplicate entries in line order")
        << QStringLiteral("01011112222\nxx\n010-1111-2222\nyy\n01011112222")
        << Pairs{{QString(), QStringLiteral("01011112222")}} << 3 << 5
        << QStringLiteral("2|xx|잘못된 번호;3|010-1111-2222|중복번호;4|yy|잘못된 번호;5|01011112222|중복번호");
    // The dashes go but the digits are not converted, so the same number in plain digits is a
    // different recipient and not a repeat.
    QTest::addRow("digits of another script kept as written")
        << QStringLiteral("가\t０１０-１２３４-５６７８\n나\t01012345678")
        << Pairs{{QStringLiteral("가"), QStringLiteral("０１０１２３４５６７８")},
                 {QStringLiteral("나"), QStringLiteral("01012345678")}}
        << 2 << 2 << QString();
    // A name made of digits must not be taken for the number just because it comes first.
    QTest::addRow("names of another script's digits before the numbers")
        << QStringLiteral("１２\t01087654321\n３４\t01087654322")
        << Pairs{{QStringLiteral("１２"), QStringLiteral("01087654321")},
                 {QStringLiteral("３４"), QStringLiteral("01087654322")}}
        << 2 << 2 << QString();
    QTest::addRow("nothing") << QString() << Pairs{} << 0 << 0 << QString();
}

void TestRecipientRules::pasted_lines()
{
    QFETCH(QString, text);
    const RecipientBatch batch = parse_pasted_recipients(text);
    QTEST(batch.rows, "rows");
    QTEST(batch.phone_count, "valid");
    QTEST(batch.total_count, "total");
    QTEST(describe(batch.excluded), "excluded");
}

void TestRecipientRules::pasted_rows_as_the_list_takes_them()
{
    QFETCH(QString, text);
    const RecipientBatch batch = parse_pasted_rows(text);
    // The compact reader leaves the full rows empty, so a caller has to read its result from the
    // compact list.
    QVERIFY(batch.rows.isEmpty());
    QTEST(pairs_of(batch.compact), "rows");
    QTEST(batch.phone_count, "valid");
    QTEST(batch.total_count, "total");
    QTEST(describe(batch.excluded), "excluded");
}

// Here "rows" is the input and "expected" the result, unlike in the paste table. Rows are numbered
// from 1, and excluded text joins the cells with a comma and a space.
void TestRecipientRules::file_rows_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<Pairs>("expected");
    QTest::addColumn<int>("phone_count");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("excluded");

    QTest::addRow("a title row is a bad number")
        << Rows{{QStringLiteral("이름"), QStringLiteral("휴대폰")},
                {QStringLiteral("홍길동"), QStringLiteral("1012345678")},
                {QStringLiteral("01099998888"), QString()}}
        << Pairs{{QStringLiteral("홍길동"), QStringLiteral("01012345678")}, {QString(), QStringLiteral("01099998888")}}
        << 2 << 3 << QStringLiteral("1|이름, 휴대폰|잘못된 번호");
    QTest::addRow("one column") << Rows{{QStringLiteral("01012345678")}, {QStringLiteral("메모")}}
                                << Pairs{{QString(), QStringLiteral("01012345678")}} << 1 << 2
                                << QStringLiteral("2|메모|잘못된 번호");
    // The third cell is left out of the excluded text too, whereas a pasted line is reported
    // whole.
    QTest::addRow("third column ignored, duplicates by row")
        << Rows{{QStringLiteral("가"), QStringLiteral("010-1234-5678"), QStringLiteral("x")},
                {QStringLiteral("나"), QStringLiteral("01012345678"), QStringLiteral("y")}}
        << Pairs{{QStringLiteral("가"), QStringLiteral("01012345678")}} << 2 << 2
        << QStringLiteral("2|나, 01012345678|중복번호");
    // Rows 1, 3, 5 and 6 hold numbers, which gives 4 valid of 6. The empty fourth row counts and
    // is reported as bad with empty text, whereas a blank pasted line is skipped. The empty second
    // cell of row 6 leaves the trailing comma and space.
    QTest::addRow("bad and duplicate rows in row order, either column")
        << Rows{{QStringLiteral("01011112222"), QStringLiteral("가")},   {QStringLiteral("xx")},
                {QStringLiteral("나"), QStringLiteral("010-1111-2222")}, {},
                {QStringLiteral("다"), QStringLiteral("010-3333-4444")}, {QStringLiteral("01033334444"), QString()}}
        << Pairs{{QStringLiteral("가"), QStringLiteral("01011112222")},
                 {QStringLiteral("다"), QStringLiteral("01033334444")}}
        << 4 << 6
        << QStringLiteral("2|xx|잘못된 번호;3|나, 010-1111-2222|중복번호;4||잘못된 번호;6|01033334444, |중복번호");
    // Row 3 repeats row 1 once the dashes are gone; row 2, in plain digits, repeats neither.
    QTest::addRow("digits of another script kept as written, repeats by their digits")
        << Rows{{QStringLiteral("가"), QStringLiteral("０１０-１２３４-５６７８")},
                {QStringLiteral("나"), QStringLiteral("01012345678")},
                {QStringLiteral("다"), QStringLiteral("０１０１２３４５６７８")}}
        << Pairs{{QStringLiteral("가"), QStringLiteral("０１０１２３４５６７８")},
                 {QStringLiteral("나"), QStringLiteral("01012345678")}}
        << 3 << 3 << QStringLiteral("3|다, ０１０１２３４５６７８|중복번호");
}

void TestRecipientRules::file_rows()
{
    QFETCH(Rows, rows);
    const RecipientBatch batch = recipients_from_rows(rows);
    QTEST(batch.rows, "expected");
    QTEST(batch.phone_count, "phone_count");
    QTEST(batch.total_count, "total");
    QTEST(describe(batch.excluded), "excluded");
}

void TestRecipientRules::file_rows_as_the_list_takes_them()
{
    QFETCH(Rows, rows);
    const RecipientBatch batch = take_recipient_rows(rows);
    // Neither full form is filled on this route; the result is in the compact list alone.
    QVERIFY(batch.pairs.isEmpty());
    QVERIFY(batch.rows.isEmpty());
    QTEST(pairs_of(batch.compact), "expected");
    QTEST(batch.phone_count, "phone_count");
    QTEST(batch.total_count, "total");
    QTEST(describe(batch.excluded), "excluded");
}

// A file big enough to be checked in parts: its rows count as the same lines pasted, repeats across the
// whole file and bad rows in order included.
void TestRecipientRules::big_file_rows_count_as_pasted_lines()
{
    Rows rows;
    QString text;
    for (int i = 0; i < 60000; ++i) {
        const QString name = QStringLiteral("이름%1").arg(i);
        // For example, i = 30003 gives n = 10001, the number that i = 10001 already carries, so
        // the repeat lies far from its first use.
        const int n = i % 3 == 0 ? i / 3 : i; // every third row repeats a number of the first third
        QString phone;
        // Four spellings of one number, so repeats have to be found after normalising: n = 10001
        // appears as 01000010001, 010-0001-0001, 1000010001 or 010 00010001.
        switch (i % 4) {
        case 0:
            phone = QStringLiteral("010%1").arg(n, 8, 10, QLatin1Char('0'));
            break;
        case 1:
            phone = QStringLiteral("010-%1-%2")
                        .arg(n / 10000, 4, 10, QLatin1Char('0'))
                        .arg(n % 10000, 4, 10, QLatin1Char('0'));
            break;
        case 2:
            phone = QStringLiteral("10%1").arg(n, 8, 10, QLatin1Char('0'));
            break;
        default:
            // Rows i = 7, 35, 63 and so on, one in 28, hold a word in place of a number and supply
            // the bad entries.
            phone = i % 7 == 0 ? QStringLiteral("메모") : QStringLiteral("010 %1").arg(n, 8, 10, QLatin1Char('0'));
            break;
        }
        // Odd rows put the name first and even rows the number, so both columns have to be
        // searched.
        const QStringList cells = i % 2 ? QStringList{name, phone} : QStringList{phone, name};
        rows.push_back(cells);
        // The paste is built from the same cells. Its final newline must not add to the total.
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    const RecipientBatch file = recipients_from_rows(rows);
    const RecipientBatch paste = parse_pasted_recipients(text);
    const RecipientBatch taken = take_recipient_rows(rows);
    QCOMPARE(file.pairs, paste.pairs);
    QCOMPARE(file.rows, paste.rows);
    QCOMPARE(pairs_of(taken.compact), file.rows);
    QCOMPARE(taken.phone_count, file.phone_count);
    QCOMPARE(taken.total_count, file.total_count);
    QCOMPARE(describe(taken.excluded), describe(file.excluded));
    QCOMPARE(file.phone_count, paste.phone_count);
    QCOMPARE(file.total_count, paste.total_count);
    QCOMPARE(file.excluded.size(), paste.excluded.size());
    // Repeats and bad rows in the second half, repeats there of numbers of the first.
    int late_repeats = 0;
    int late_bad = 0;
    for (const ExcludedEntry& e : file.excluded) {
        late_repeats += e.number > 30000 && e.reason == ExcludedEntry::Duplicate;
        late_bad += e.number > 30000 && e.reason == ExcludedEntry::BadNumber;
    }
    // These floors prove that the generated data still exercises the later half; without them the
    // comparisons could pass on input with few repeats or bad rows.
    QVERIFY(late_repeats > 1000);
    QVERIFY(late_bad > 100);
    // Only number and reason are compared, because the text differs by route: file cells are
    // joined with a comma and a space, pasted ones keep their tab. The size check above returns on
    // failure, so the index stays in range for both lists.
    for (int i = 0; i < file.excluded.size(); ++i) {
        QCOMPARE(file.excluded[i].number, paste.excluded[i].number);
        QCOMPARE(file.excluded[i].reason, paste.excluded[i].reason);
    }
}

// A paste long enough to be read in pieces on several threads gives what the one-thread read gives: the
// first of each number kept across the pieces, bad and repeated lines numbered as the whole paste counts
// them, blank and padded lines included.
void TestRecipientRules::long_paste_reads_as_one_piece()
{
    QString text;
    for (int i = 0; i < 80000; ++i) {
        // For example, i = 30000 carries 50003 ahead of line i = 50003 itself, while i = 60000
        // carries 20003 after line i = 20003. Keeping the first of each number therefore has to
        // work across pieces in either direction.
        const int n = i % 5 == 0 ? (i * 7 + 3) % 80000 : i; // repeats both ways across the paste
        switch (i % 6) {
        case 0:
            text += QStringLiteral("  이름%1\t010%2  ").arg(i).arg(n, 8, 10, QLatin1Char('0'));
            break;
        case 1:
            text += QStringLiteral("010-%1-%2\t사람%3")
                        .arg(n / 10000, 4, 10, QLatin1Char('0'))
                        .arg(n % 10000, 4, 10, QLatin1Char('0'))
                        .arg(i);
            break;
        case 2:
            // Alternates between a line without a number and a blank line: i = 2 gives text, i = 8
            // gives nothing. Blank lines still advance the line numbers, so a piece has to pass on
            // all its lines, not just the counted ones.
            text += i % 4 ? QStringLiteral("메모%1\t없음").arg(i) : QString();
            break;
        case 3:
            // Mixes another script's digits with a plain one in the same cell. Just the last digit
            // of n enters, so this case yields ten different strings at most.
            text += QStringLiteral("０１０%1\t넓은%2").arg(n % 10).arg(i);
            break;
        default:
            // The name is itself made of digits, the number lacks its zero, and a third cell
            // follows that must be ignored.
            text += QStringLiteral("%1\t10%2\t남는 칸").arg(i).arg(n, 8, 10, QLatin1Char('0'));
            break;
        }
        text += QLatin1Char('\n');
    }
    const RecipientBatch whole = parse_pasted_recipients(text);
    const RecipientBatch pieces = parse_pasted_rows(text);
    QCOMPARE(pairs_of(pieces.compact), whole.rows);
    QCOMPARE(pieces.phone_count, whole.phone_count);
    QCOMPARE(pieces.total_count, whole.total_count);
    // Both readers saw the same text, so here the excluded entries can be compared in full,
    // wording included.
    QCOMPARE(describe(pieces.excluded), describe(whole.excluded));
    int late_repeats = 0;
    for (const ExcludedEntry& e : whole.excluded)
        late_repeats += e.number > 60000 && e.reason == ExcludedEntry::Duplicate;
    // Line numbers include blank lines, so those above 60000 are the last quarter of the 80000
    // lines. The floors keep the comparison from passing on input with too few repeats or
    // exclusions.
    QVERIFY(late_repeats > 2000);
    QVERIFY(whole.excluded.size() > 25000);
}

void TestRecipientRules::excluded_csv()
{
    // The first text needs quoting for its comma and quotes; the second starts with an equals
    // sign, which a spreadsheet would run as a formula.
    const QByteArray csv = excluded_entries_csv({{3, QStringLiteral("홍, \"길동\""), ExcludedEntry::BadNumber},
                                                 {7, QStringLiteral("=HYPERLINK(\"x\")"), ExcludedEntry::Duplicate}});
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding of the Korean
    // text. Its three bytes are cut off before the rest is compared.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    // Inner quotes are doubled and the formula gains a leading apostrophe, so it is shown as text.
    // Each line ends in CR LF, the last one too.
    QCOMPARE(QString::fromUtf8(csv.mid(3)), QStringLiteral("번호,읽은 내용,제외 사유\r\n"
                                                           "3,\"홍, \"\"길동\"\"\",잘못된 번호\r\n"
                                                           "7,\"'=HYPERLINK(\"\"x\"\")\",중복번호\r\n"));
}

// Sendable is the balance divided by the price, rounded up, and remaining is that minus the rows,
// not below zero. Balance and price are variants because both may arrive as numbers or as text.
void TestRecipientRules::counters_data()
{
    QTest::addColumn<QVariant>("money");
    QTest::addColumn<QVariant>("price");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("known");
    // The values in this column need the explicit qint64, since Qt Test checks each value's type
    // against its column and a plain literal would be an int.
    QTest::addColumn<qint64>("sendable");
    QTest::addColumn<qint64>("remaining");

    QTest::addRow("100 at 20") << QVariant(100) << QVariant(QStringLiteral("20")) << 0 << true << qint64(5)
                               << qint64(5);
    // 90 / 20 is 4.5, which counts as 5 messages.
    QTest::addRow("90 at 20 rounds up") << QVariant(QStringLiteral("90")) << QVariant(20) << 0 << true << qint64(5)
                                        << qint64(5);
    // 1234.5 / 9.9 is about 124.7, rounded up to 125; three rows leave 122.
    QTest::addRow("decimal balance and price") << QVariant(QStringLiteral("1234.5")) << QVariant(QStringLiteral("9.9"))
                                               << 3 << true << qint64(125) << qint64(122);
    // 5 - 9 would be negative, so remaining stops at 0.
    QTest::addRow("more rows than paid for") << QVariant(100) << QVariant(20) << 9 << true << qint64(5) << qint64(0);
    QTest::addRow("grouped balance text") << QVariant(QStringLiteral("1,000")) << QVariant(QStringLiteral("10")) << 0
                                          << true << qint64(100) << qint64(100);
    // A debt is a known balance that pays for nothing, so known stays true; the unusable inputs
    // below also give zeros, but with known false.
    QTest::addRow("balance in debt") << QVariant(QStringLiteral("-50")) << QVariant(20) << 0 << true << qint64(0)
                                     << qint64(0);
    // A zero price cannot be divided by, so the counts are unknown, not unlimited.
    QTest::addRow("price zero") << QVariant(100) << QVariant(QStringLiteral("0")) << 0 << false << qint64(0)
                                << qint64(0);
    QTest::addRow("price missing") << QVariant(100) << QVariant() << 0 << false << qint64(0) << qint64(0);
    QTest::addRow("price not a number") << QVariant(100) << QVariant(QStringLiteral("무료")) << 0 << false << qint64(0)
                                        << qint64(0);
    QTest::addRow("balance not a number")
        << QVariant(QStringLiteral("abc")) << QVariant(20) << 0 << false << qint64(0) << qint64(0);
    // Empty text is not read as a balance of zero; the result is unknown.
    QTest::addRow("balance empty") << QVariant(QString()) << QVariant(20) << 0 << false << qint64(0) << qint64(0);
}

void TestRecipientRules::counters()
{
    QFETCH(QVariant, money);
    QFETCH(QVariant, price);
    QFETCH(int, rows);
    const SendCounts counts = compute_send_counts(money, price, rows);
    QTEST(counts.known, "known");
    QTEST(counts.sendable_count, "sendable");
    QTEST(counts.remaining_count, "remaining");
}

// The class uses Q_OBJECT inside a source file, so its generated moc code has to be included after
// the class definition, as the last line does; without it the test would not link.
TEVANO_TEST_MAIN(TestRecipientRules)
#include "test_recipient_rules.moc"
