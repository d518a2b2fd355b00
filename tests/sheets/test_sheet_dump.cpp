// tevano-sheet-dump: one JSON object on standard output for each outcome, exit code 2 for misuse.

#include "sheet_fixtures.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs the program at SHEET_DUMP_PATH as a separate process and checks its exit code, standard
// output and standard error. A test writes a small CSV or xlsx file into dir_, passes the path to
// dump(), and hands the captured Run to json() to compare the values under their keys. The tests
// share dir_, so their file names are kept distinct and none.xlsx must stay uncreated. An
// unreadable file is an ordinary outcome with exit code 0, while a wrong argument list gives 2 and
// leaves standard output empty.
struct Run {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks until the program ends. No shell is involved, so a path with spaces still arrives as one
// argument.
Run dump(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(SHEET_DUMP_PATH), args);
    // False both when the program could not start and when 60 seconds ran out. The default Run
    // carries exit code -1, which is neither 0 nor 2, so the failure shows up in the caller's
    // comparison.
    if (!p.waitForFinished(60000))
        return {};
    // Filled by position: out and err have the same type, so swapping them would still compile.
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// A parse failure only warns and returns an empty object. Lookups in it give defaults such as 0 or
// an empty array, so the caller's comparison with real content is what fails the test.
QJsonObject json(const Run& run)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(run.out, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qWarning() << "not one JSON object:" << run.out;
    return doc.object();
}

} // namespace

class TestSheetDump : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    // list.CSV must be read as CSV despite its upper-case extension.
    void recipients_of_a_csv()
    {
        const QString path = dir_.filePath(QStringLiteral("list.CSV"));
        write_bytes(path,
                    QStringLiteral("이름,번호\n홍길동,01012345678\n김철수,010-1234-5678\n,1098765432\n").toUtf8());
        const Run run = dump({QStringLiteral("--as"), QStringLiteral("recipients"), path});
        QCOMPARE(run.exit_code, 0);
        const QJsonObject r = json(run).value(QStringLiteral("recipients")).toObject();
        QCOMPARE(r.value(QStringLiteral("outcome")).toString(), QStringLiteral("ok"));
        // The heading line counts as a row, hence 4, while only the 3 cells holding a number count
        // as phones.
        QCOMPARE(r.value(QStringLiteral("total_count")).toInt(), 4);
        QCOMPARE(r.value(QStringLiteral("phone_count")).toInt(), 3);
        // Index 0 is the heading. The number is still as typed in the file, without hyphens.
        QCOMPARE(r.value(QStringLiteral("rows")).toArray().at(1).toArray(), QJsonArray({"홍길동", "01012345678"}));
        // Numbers are brought to one hyphenated form here: 1098765432 regains its leading zero and
        // becomes 010-9876-5432. The heading yields no pair, but the row without a name does.
        QCOMPARE(r.value(QStringLiteral("pairs_before_dedup")).toArray(),
                 QJsonArray({QJsonArray({"홍길동", "010-1234-5678"}), QJsonArray({"김철수", "010-1234-5678"}),
                             QJsonArray({"", "010-9876-5432"})}));
        // The number alone decides what is a duplicate: 홍길동 and 김철수 share one, so the earlier row
        // stays. This list has digits only.
        QCOMPARE(r.value(QStringLiteral("unique_pairs")).toArray(),
                 QJsonArray({QJsonArray({"홍길동", "01012345678"}), QJsonArray({"", "01098765432"})}));
    }

    void merge_of_a_csv_names_its_encoding()
    {
        const QString path = dir_.filePath(QStringLiteral("merge.csv"));
        // 똠 exists in code page 949 but not in the KS X 1001 set of EUC-KR, and the bytes are not
        // valid UTF-8 either, so only the wider Korean code page reads this file.
        write_bytes(path, encode_text(QStringLiteral("이름,,이름\n똠,2,3\n"), "windows-949-2000"));
        const Run run = dump({QStringLiteral("--as"), QStringLiteral("merge"), path});
        QCOMPARE(run.exit_code, 0);
        const QJsonObject m = json(run).value(QStringLiteral("merge")).toObject();
        QCOMPARE(m.value(QStringLiteral("outcome")).toString(), QStringLiteral("ok"));
        QCOMPARE(m.value(QStringLiteral("encoding_used")).toString(), QStringLiteral("cp949"));
        // The blank heading is named after its zero-based column, 1, and the repeated 이름 gets the
        // suffix .1. The titles below differ only in the Korean wording for the blank one.
        QCOMPARE(m.value(QStringLiteral("reader_titles")).toArray(), QJsonArray({"이름", "Unnamed: 1", "이름.1"}));
        QCOMPARE(m.value(QStringLiteral("titles")).toArray(), QJsonArray({"이름", "제목없음: 1", "이름.1"}));
        QCOMPARE(m.value(QStringLiteral("rows")).toArray(), QJsonArray({QJsonArray({"똠", "2", "3"})}));
    }

    void merge_of_a_workbook_has_no_encoding()
    {
        XlsxParts p;
        p.sheet_data = QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>금액</t></is></c></row>"
                                      "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>1234567</v></c></row>");
        // The s="1" of A2 is an index into this list, so the cell gets number format 3, the
        // built-in #,##0, and 1234567 is shown as 1,234,567.
        p.xf_formats = {0, 3};
        const QString path = dir_.filePath(QStringLiteral("merge.xlsx"));
        write_bytes(path, make_zip(xlsx_entries(p)));
        const QJsonObject m = json(dump({QStringLiteral("--as"), QStringLiteral("merge"), path}))
                                  .value(QStringLiteral("merge"))
                                  .toObject();
        // The key must be absent altogether. A failed run would also lack it, so the rows
        // comparison below is what proves that the workbook was read.
        QVERIFY(!m.contains(QStringLiteral("encoding_used")));
        QCOMPARE(m.value(QStringLiteral("rows")).toArray(), QJsonArray({QJsonArray({"1,234,567"})}));
    }

    void errors_are_an_outcome()
    {
        const QString path = dir_.filePath(QStringLiteral("broken.xlsx"));
        // Begins with the letters of a zip signature but is no archive, so a look at the first two
        // bytes is not enough to reject it.
        write_bytes(path, "PK not really");
        for (const char* mode : {"recipients", "merge"}) {
            const Run run = dump({QStringLiteral("--as"), QString::fromLatin1(mode), path});
            QCOMPARE(run.exit_code, 0);
            const QJsonObject r = json(run).value(QString::fromLatin1(mode)).toObject();
            QCOMPARE(r.value(QStringLiteral("outcome")).toString(), QStringLiteral("error"));
            QVERIFY(!r.value(QStringLiteral("error_message")).toString().isEmpty());
        }
        // A path that does not exist gives the same error outcome as a damaged file.
        const Run missing =
            dump({QStringLiteral("--as"), QStringLiteral("recipients"), dir_.filePath(QStringLiteral("none.xlsx"))});
        QCOMPARE(
            json(missing).value(QStringLiteral("recipients")).toObject().value(QStringLiteral("outcome")).toString(),
            QStringLiteral("error"));
    }

    void repair_traces_stay_off_standard_output()
    {
        const XlsxParts p = missing_drawing_parts(QStringLiteral("/xl/drawings/drawing1.xml"));
        const QString path = dir_.filePath(QStringLiteral("drawing.xlsx"));
        write_bytes(path, make_zip(xlsx_entries(p)));
        const Run run = dump({QStringLiteral("--as"), QStringLiteral("merge"), path});
        // json() accepts nothing but one object, so a trace line mixed into standard output would
        // leave titles empty and fail here.
        QCOMPARE(json(run).value(QStringLiteral("merge")).toObject().value(QStringLiteral("titles")).toArray(),
                 QJsonArray({"제목"}));
        QVERIFY(QString::fromUtf8(run.err).contains(QStringLiteral("깨진 drawing을 제거하고")));
    }

    // --stats: the table's size and a digest of its cells, computed here from the rows the tab shows.
    void stats_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVector<QStringList>>("rows");
        XlsxParts p;
        // Column B is missing from both rows. It still counts: the heading gets a made-up title
        // and the cell below stays blank, so the table is 2 rows by 3 columns, 6 cells.
        p.sheet_data = QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>이름</t></is></c>"
                                      "<c r=\"C1\" t=\"inlineStr\"><is><t>금액</t></is></c></row>"
                                      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>홍길동</t></is></c>"
                                      "<c r=\"C2\" s=\"1\"><v>1234567</v></c></row>");
        p.xf_formats = {0, 3};
        QTest::addRow("merge of an xlsx")
            << "merge"
            << "stats.xlsx" << make_zip(xlsx_entries(p))
            << QVector<QStringList>({{"이름", "제목없음: 1", "금액"}, {"홍길동", "", "1,234,567"}});
        // The first line is data and stays in the table. The quoted field holds a comma and
        // doubled quotes, which read back as a,"b".
        QTest::addRow("recipients of a csv")
            << "recipients"
            << "stats.csv" << QStringLiteral("홍길동,01012345678\n김철수,\"a,\"\"b\"\"\"\n").toUtf8()
            << QVector<QStringList>({{"홍길동", "01012345678"}, {"김철수", "a,\"b\""}});
    }
    void stats()
    {
        QFETCH(QString, mode);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QVector<QStringList>, rows);
        const QString path = dir_.filePath(name);
        write_bytes(path, bytes);
        // Must follow the tool's own scheme byte for byte: UTF-8 text, 0x1F after a cell, 0x1E
        // after a row. Without the separators, cells "ab", "c" and "a", "bc" would give the same
        // digest.
        QCryptographicHash digest(QCryptographicHash::Sha256);
        int cells = 0;
        for (const QStringList& row : rows) {
            for (const QString& cell : row)
                digest.addData(cell.toUtf8() + '\x1F');
            digest.addData("\x1E", 1);
            cells += row.size();
        }
        // --stats is accepted before or after the --as pair, with the same result.
        for (const QStringList& args :
             {QStringList({"--as", mode, "--stats", path}), QStringList({"--stats", "--as", mode, path})}) {
            const Run run = dump(args);
            QCOMPARE(run.exit_code, 0);
            const QJsonObject o = json(run);
            // keys() returns the names sorted, so this list is alphabetical whatever order was
            // printed. It also shows that a successful --stats run has no outcome key.
            QCOMPARE(o.keys(), QStringList({"cells", "columns", "rows", "sha256"}));
            QCOMPARE(o.value(QStringLiteral("rows")).toInt(), rows.size());
            QCOMPARE(o.value(QStringLiteral("columns")).toInt(), rows.front().size());
            QCOMPARE(o.value(QStringLiteral("cells")).toInt(), cells);
            QCOMPARE(o.value(QStringLiteral("sha256")).toString(), QString::fromLatin1(digest.result().toHex()));
        }
        // Without --stats the same file prints its rows.
        QVERIFY(json(dump({"--as", mode, path})).value(mode).toObject().contains(QStringLiteral("rows")));
    }

    // With --stats the error sits at the top level of the object, not under the mode name as it
    // does without the option.
    void stats_of_a_file_that_does_not_read()
    {
        const QString path = dir_.filePath(QStringLiteral("broken_stats.xlsx"));
        write_bytes(path, "PK not really");
        const QJsonObject o = json(dump({"--as", "merge", "--stats", path}));
        QCOMPARE(o.value(QStringLiteral("outcome")).toString(), QStringLiteral("error"));
        QVERIFY(!o.value(QStringLiteral("error_message")).toString().isEmpty());
    }

    // a.csv and b.csv are never written. A missing file would be reported as JSON, so the empty
    // output checked in usage_errors() shows that the arguments themselves were refused.
    void usage_errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addRow("nothing") << QStringList();
        QTest::addRow("unknown mode") << QStringList({"--as", "send", "a.csv"});
        QTest::addRow("no file") << QStringList({"--as", "merge"});
        QTest::addRow("no --as") << QStringList({"merge", "a.csv"});
        QTest::addRow("extra argument") << QStringList({"--as", "merge", "a.csv", "b.csv"});
        QTest::addRow("--stats twice") << QStringList({"--as", "merge", "--stats", "--stats", "a.csv"});
    }
    void usage_errors()
    {
        QFETCH(QStringList, args);
        const Run run = dump(args);
        QCOMPARE(run.exit_code, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.err.contains("usage"));
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSheetDump)
#include "test_sheet_dump.moc"
