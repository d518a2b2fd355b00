// tevano-sheet-dump: one JSON object on standard output for each outcome, exit code 2 for misuse.

#include "sheet_fixtures.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

Run dump(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(SHEET_DUMP_PATH), args);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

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
    void recipients_of_a_csv()
    {
        const QString path = dir_.filePath(QStringLiteral("list.CSV"));
        write_bytes(path,
                    QStringLiteral("이름,번호\n홍길동,01012345678\n김철수,010-1234-5678\n,1098765432\n").toUtf8());
        const Run run = dump({QStringLiteral("--as"), QStringLiteral("recipients"), path});
        QCOMPARE(run.exit_code, 0);
        const QJsonObject r = json(run).value(QStringLiteral("recipients")).toObject();
        QCOMPARE(r.value(QStringLiteral("outcome")).toString(), QStringLiteral("ok"));
        QCOMPARE(r.value(QStringLiteral("total_count")).toInt(), 4);
        QCOMPARE(r.value(QStringLiteral("phone_count")).toInt(), 3);
        QCOMPARE(r.value(QStringLiteral("rows")).toArray().at(1).toArray(), QJsonArray({"홍길동", "01012345678"}));
        QCOMPARE(r.value(QStringLiteral("pairs_before_dedup")).toArray(),
                 QJsonArray({QJsonArray({"홍길동", "010-1234-5678"}), QJsonArray({"김철수", "010-1234-5678"}),
                             QJsonArray({"", "010-9876-5432"})}));
        QCOMPARE(r.value(QStringLiteral("unique_pairs")).toArray(),
                 QJsonArray({QJsonArray({"홍길동", "01012345678"}), QJsonArray({"", "01098765432"})}));
    }

    void merge_of_a_csv_names_its_encoding()
    {
        const QString path = dir_.filePath(QStringLiteral("merge.csv"));
        write_bytes(path, encode_text(QStringLiteral("이름,,이름\n똠,2,3\n"), "windows-949-2000"));
        const Run run = dump({QStringLiteral("--as"), QStringLiteral("merge"), path});
        QCOMPARE(run.exit_code, 0);
        const QJsonObject m = json(run).value(QStringLiteral("merge")).toObject();
        QCOMPARE(m.value(QStringLiteral("outcome")).toString(), QStringLiteral("ok"));
        QCOMPARE(m.value(QStringLiteral("encoding_used")).toString(), QStringLiteral("cp949"));
        QCOMPARE(m.value(QStringLiteral("reader_titles")).toArray(), QJsonArray({"이름", "Unnamed: 1", "이름.1"}));
        QCOMPARE(m.value(QStringLiteral("titles")).toArray(), QJsonArray({"이름", "제목없음: 1", "이름.1"}));
        QCOMPARE(m.value(QStringLiteral("rows")).toArray(), QJsonArray({QJsonArray({"똠", "2", "3"})}));
    }

    void merge_of_a_workbook_has_no_encoding()
    {
        XlsxParts p;
        p.sheet_data = QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>금액</t></is></c></row>"
                                      "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>1234567</v></c></row>");
        p.xf_formats = {0, 3};
        const QString path = dir_.filePath(QStringLiteral("merge.xlsx"));
        write_bytes(path, make_zip(xlsx_entries(p)));
        const QJsonObject m = json(dump({QStringLiteral("--as"), QStringLiteral("merge"), path}))
                                  .value(QStringLiteral("merge"))
                                  .toObject();
        QVERIFY(!m.contains(QStringLiteral("encoding_used")));
        QCOMPARE(m.value(QStringLiteral("rows")).toArray(), QJsonArray({QJsonArray({"1,234,567"})}));
    }

    void errors_are_an_outcome()
    {
        const QString path = dir_.filePath(QStringLiteral("broken.xlsx"));
        write_bytes(path, "PK not really");
        for (const char* mode : {"recipients", "merge"}) {
            const Run run = dump({QStringLiteral("--as"), QString::fromLatin1(mode), path});
            QCOMPARE(run.exit_code, 0);
            const QJsonObject r = json(run).value(QString::fromLatin1(mode)).toObject();
            QCOMPARE(r.value(QStringLiteral("outcome")).toString(), QStringLiteral("error"));
            QVERIFY(!r.value(QStringLiteral("error_message")).toString().isEmpty());
        }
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
        QCOMPARE(json(run).value(QStringLiteral("merge")).toObject().value(QStringLiteral("titles")).toArray(),
                 QJsonArray({"제목"}));
        QVERIFY(QString::fromUtf8(run.err).contains(QStringLiteral("깨진 drawing을 제거하고")));
    }

    void usage_errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addRow("nothing") << QStringList();
        QTest::addRow("unknown mode") << QStringList({"--as", "send", "a.csv"});
        QTest::addRow("no file") << QStringList({"--as", "merge"});
        QTest::addRow("no --as") << QStringList({"merge", "a.csv"});
        QTest::addRow("extra argument") << QStringList({"--as", "merge", "a.csv", "b.csv"});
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

QTEST_GUILESS_MAIN(TestSheetDump)
#include "test_sheet_dump.moc"
