// The address book's widget-free side: reading the service's replies, the page arithmetic, picking
// recipients, the export's file name and the workbook as an independent reader sees it.
#include "lib/addressbook.h"
#include "lib/sheets/sheet_files.h"
#include "lib/sheets/xlsx_writer.h"
#include "test_support.h"
#include "xlsx_probe.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Only the status and the body are set; whatever else an HttpReply holds keeps its default. The
// tests vary nothing but these two.
HttpReply reply_of(int status, const QByteArray& body)
{
    HttpReply r;
    r.status = status;
    r.body = body;
    return r;
}

// Names of plain files only. A folder inside dir is not listed, so the tests that plant one as an
// obstacle see it in neither the list taken before nor the one taken after.
QStringList leftovers(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

// The size goes along because a string_view need not end in a zero byte. The result is a copy, so
// it stays good after the text behind the view is gone.
QString text_of(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), int(utf8.size()));
}

// What read_contact_reply hands over, as parse_contact_reply's contacts.
std::optional<ContactPage> read_whole(const HttpReply& reply, QString* error)
{
    // Each contact is copied into QStrings as it is handed over, in the field order of
    // AddressContact: large group, middle group, name, phone, then the two memos.
    ContactPage page;
    const auto total = read_contact_reply(
        reply, {},
        [&](const ContactText& c) {
            page.info.push_back({text_of(c.parentname), text_of(c.midname), text_of(c.name), text_of(c.phone),
                                 text_of(c.memo1), text_of(c.memo2)});
            return true;
        },
        error);
    // Contacts collected before a failure are dropped with the page; the caller gets just the
    // error text.
    if (!total)
        return std::nullopt;
    page.total = *total;
    return page;
}

// The contacts as UTF-8 gives them (a lone surrogate becomes "?", as wherever the client writes text out).
QStringList contact_lines(const ContactPage& page)
{
    // The total comes first, so two results with the same contacts but different totals still
    // compare unequal. A page with total 1 and one contact named "a" gives "1" and "||a|||".
    QStringList lines{QString::number(page.total)};
    for (const AddressContact& c : page.info) {
        const QString line =
            QStringList{c.parentname, c.midname, c.name, c.phone, c.memo1, c.memo2}.join(QLatin1Char('|'));
        // The trip through UTF-8 makes texts comparable that hold a lone surrogate in one reader
        // and its replacement in the other.
        lines << QString::fromUtf8(line.toUtf8());
    }
    return lines;
}

// Contacts whose text needs care in JSON and in a worksheet.
QByteArray odd_contacts()
{
    return R"({"code":200,"msg":"","total":"9","info":[)"
           R"({"parentname":"고객","midname":"VIP","name":"홍길동","phone":"01012345678","memo1":"a & b <c> \u0022d\u0022","memo2":" 앞뒤 공백 "},)"
           R"({"name":"=1+1","phone":1012345678,"memo1":"줄\n바꿈\t탭\u0001제어","memo2":"😀 \u00e9"},)"
           R"({"name":"첫째","name":"둘째","phone":null,"memo1":true,"memo2":{"x":1}},)"
           R"("not an object",)"
           R"({"parentname":"","phone":"010-2222-3333","memo1":"0001","memo2":1.5},)"
           R"({"phone":"٠١٠١٢٣٤٥٦٧٨","name":"아랍 숫자"},)"
           R"({"phone":"１０１２３４５６７８","name":"전각"},)"
           R"({"phone":"02-123-4567","name":"유선"},)"
           R"({"phone":"010 1234 5678","name":"중복"}]})";
}

} // namespace

// Qt Test runs each slot ending in _data first and then its partner once per row of that table.
// The tests build on one another: parse_contact_reply is checked against literal values, then
// serves as the reference for read_contact_reply, which in turn is the reference for
// ContactReplyReader. The exports follow the same chain, from a workbook of rows to one written
// from a whole reply to one written from a reply in pieces. A failure early in the chain therefore
// makes the later comparisons meaningless.
class TestAddressBookExport : public QObject {
    Q_OBJECT
private slots:
    void contact_reply_data();
    void contact_reply();
    void group_reply_data();
    void group_reply();
    void pages_data();
    void pages();
    void picking_data();
    void picking();
    void file_name_data();
    void file_name();
    void export_cells();
    void failed_write_leaves_nothing_data();
    void failed_write_leaves_nothing();
    void whole_reply_read_data();
    void whole_reply_read();
    void reply_read_as_it_arrives_data();
    void reply_read_as_it_arrives();
    void whole_reply_picked();
    void whole_reply_exported();
    void whole_reply_export_too_long_a_cell();
    void reply_exported_as_it_arrives_data();
    void reply_exported_as_it_arrives();
    void reply_export_broken_off_data();
    void reply_export_broken_off();
};

// status and body are the input; ok, total and service_msg are what must come out. On rows that
// must fail, total is a filler that is not compared.
void TestAddressBookExport::contact_reply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("service_msg");
    // The contact list without the outer braces, so that each row can put its own head in front of
    // it and close the object itself.
    const QByteArray one =
        R"("info":[{"parentname":"고객","midname":"VIP","name":"홍길동","phone":"01012345678","memo1":"m","memo2":""}])";
    // The total is the size of the whole result and is not held against the list: 31 goes with a
    // single contact here.
    QTest::addRow("total as number") << 200 << QByteArray(R"({"code":200,"total":31,)" + one + "}") << true
                                     << qint64(31) << QString();
    QTest::addRow("total as text") << 200 << QByteArray(R"({"code":200,"total":"31",)" + one + "}") << true
                                   << qint64(31) << QString();
    QTest::addRow("fields absent") << 200 << QByteArray(R"({"code":200,"total":1,"info":[{"phone":"01012345678"}]})")
                                   << true << qint64(1) << QString();
    QTest::addRow("no total") << 200 << QByteArray(R"({"code":200,)" + one + "}") << false << qint64(0) << QString();
    QTest::addRow("total not a number") << 200 << QByteArray(R"({"code":200,"total":"many",)" + one + "}") << false
                                        << qint64(0) << QString();
    // The upper limit is inclusive: 15000000 is taken, and the next row shows 15000001 refused.
    QTest::addRow("largest total") << 200 << QByteArray(R"({"code":200,"total":15000000,)" + one + "}") << true
                                   << qint64(15000000) << QString();
    QTest::addRow("total beyond any address book")
        << 200 << QByteArray(R"({"code":200,"total":15000001,)" + one + "}") << false << qint64(0) << QString();
    QTest::addRow("negative total") << 200 << QByteArray(R"({"code":200,"total":-1,)" + one + "}") << false << qint64(0)
                                    << QString();
    QTest::addRow("no info") << 200 << QByteArray(R"({"code":200,"total":3})") << false << qint64(0) << QString();
    QTest::addRow("not JSON") << 200 << QByteArray("<br /><b>Warning</b>: mysqli_connect()") << false << qint64(0)
                              << QString();
    // The total may come as text, but the code may not: "200" in quotes fails where 200 passes.
    QTest::addRow("code as text") << 200 << QByteArray(R"({"code":"200","total":1,)" + one + "}") << false << qint64(0)
                                  << QString();
    // The one row where the service's own message must come out. In all the others, failures
    // included, msg has to stay empty, so a caller can tell a refusal by the service from a reply
    // that could not be read.
    QTest::addRow("refusal") << 200 << QByteArray(R"({"code":400,"msg":"회원정보가 없습니다."})") << false << qint64(0)
                             << QStringLiteral("회원정보가 없습니다.");
    QTest::addRow("HTTP 500") << 500 << QByteArray("<html>Internal Server Error</html>") << false << qint64(0)
                              << QString();
}

void TestAddressBookExport::contact_reply()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(qint64, total);
    QFETCH(QString, service_msg);
    QString error;
    QString msg;
    const auto page = parse_contact_reply(reply_of(status, body), &error, &msg);
    QCOMPARE(page.has_value(), ok);
    // Compared before the branch on ok, so that a successful reply is also held to leaving the
    // message empty.
    QCOMPARE(msg, service_msg);
    if (!ok) {
        // A failure must explain itself, but the wording is left open here. The return is needed
        // because page holds nothing to look into.
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(page->total, total);
    QCOMPARE(page->info.size(), 1);
    QCOMPARE(page->info.first().phone, QStringLiteral("01012345678"));
    // The branch goes by the row's tag, so the text must match the one in contact_reply_data
    // exactly; a renamed row would be compared with the full contact. Absent fields have to read
    // as empty text and not fail the reply.
    if (QTest::currentDataTag() == QLatin1String("fields absent")) {
        QCOMPARE(page->info.first().name, QString());
        QCOMPARE(page->info.first().memo2, QString());
    } else {
        QCOMPARE(page->info.first().name, QStringLiteral("홍길동"));
        QCOMPARE(page->info.first().midname, QStringLiteral("VIP"));
    }
}

// A list holding just "-" marks a reply that must be refused. It cannot be an empty list, since an
// address book without groups is a valid reply and has its own row.
void TestAddressBookExport::group_reply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("labels");
    QTest::addRow("count as text")
        << QByteArray(
               R"({"code":200,"info":[{"groupcode":"G1","groupname":"고객","usercount":"12"},{"groupcode":"nogroup","groupname":"그룹없음","usercount":"0"}]})")
        << QStringList{QStringLiteral("고객(12)"), QStringLiteral("그룹없음(0)")};
    QTest::addRow("count as number")
        << QByteArray(R"({"code":200,"info":[{"groupcode":"G1","groupname":"직원","usercount":3}]})")
        << QStringList{QStringLiteral("직원(3)")};
    // Large counts must come out digit for digit, not rounded or in exponent form.
    // 9200000000000000000 lies just under the qint64 maximum of 9223372036854775807, and the
    // second count is the minimum itself. Both are numbers a double holds exactly, so a JSON
    // reader that keeps doubles does not spoil them.
    QTest::addRow("count as a number near the end of qint64")
        << QByteArray(R"({"code":200,"info":[{"groupcode":"G1","groupname":"직원","usercount":9200000000000000000},)"
                      R"({"groupcode":"G2","groupname":"고객","usercount":-9223372036854775808}]})")
        << QStringList{QStringLiteral("직원(9200000000000000000)"), QStringLiteral("고객(-9223372036854775808)")};
    QTest::addRow("empty") << QByteArray(R"({"code":200,"info":[]})") << QStringList();
    // One group without a usercount fails the whole reply; the group is not shown with a made-up
    // zero.
    QTest::addRow("group without a count")
        << QByteArray(R"({"code":200,"info":[{"groupcode":"G1","groupname":"고객"}]})")
        << QStringList{QStringLiteral("-")};
    QTest::addRow("no info") << QByteArray(R"({"code":200})") << QStringList{QStringLiteral("-")};
}

void TestAddressBookExport::group_reply()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, labels);
    QString error;
    const auto groups = parse_group_reply(reply_of(200, body), &error);
    // Must stay the same mark as in group_reply_data. Without it a row meant to fail would be
    // compared as an ordinary label.
    if (labels == QStringList{QStringLiteral("-")}) {
        QVERIFY(!groups);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(groups, qPrintable(error));
    QStringList got;
    for (const AddressGroup& g : *groups)
        got << g.label();
    QCOMPARE(got, labels);
}

// Rows are numbered downwards from the total, so first is the number at the top of the page: total
// - (page - 1) * 15. For 31 contacts, page 1 starts at 31 and page 3 at 31 - 30 = 1. An empty book
// has zero pages and the number 0.
void TestAddressBookExport::pages_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("page");
    QTest::addColumn<qint64>("pages");
    QTest::addColumn<qint64>("first");
    QTest::addRow("empty") << qint64(0) << 1 << qint64(0) << qint64(0);
    QTest::addRow("one row") << qint64(1) << 1 << qint64(1) << qint64(1);
    QTest::addRow("exactly two pages") << qint64(30) << 2 << qint64(2) << qint64(15);
    QTest::addRow("31, page 1") << qint64(31) << 1 << qint64(3) << qint64(31);
    QTest::addRow("31, page 3") << qint64(31) << 3 << qint64(3) << qint64(1);
    // A last page that is not full: 100000 / 15 rounds up to 6667 pages, and 6666 full pages take
    // up 99990 rows, which leaves 10 as the first number.
    QTest::addRow("100,000") << qint64(100000) << 6667 << qint64(6667) << qint64(10);
}

void TestAddressBookExport::pages()
{
    QFETCH(qint64, total);
    QFETCH(int, page);
    QFETCH(qint64, pages);
    QFETCH(qint64, first);
    // The expected values are written for 15 rows a page. A change to ADDRESS_PAGE_SCALE means
    // working out the table again.
    QCOMPARE(page_count(total, ADDRESS_PAGE_SCALE), pages);
    QCOMPARE(first_row_number(total, page, ADDRESS_PAGE_SCALE), first);
}

// Three results are told apart: rows are the recipients to keep, valid counts the usable mobile
// numbers with repeats, and examined counts every candidate.
void TestAddressBookExport::picking_data()
{
    QTest::addColumn<QVector<RecipientPair>>("candidates");
    QTest::addColumn<QVector<RecipientPair>>("rows");
    QTest::addColumn<int>("valid");
    QTest::addColumn<int>("examined");
    using V = QVector<RecipientPair>;
    // Hyphens are stripped before numbers are compared, so the first two are one recipient and the
    // earlier name is kept. The landline is examined but not valid. That gives 1 row, 2 valid and
    // 3 examined, from which a caller can work out one repeat and one rejected number.
    QTest::addRow("two forms of one number and a landline")
        << V{{QStringLiteral("가"), QStringLiteral("010-1234-5678")},
             {QStringLiteral("나"), QStringLiteral("01012345678")},
             {QStringLiteral("다"), QStringLiteral("02-123-4567")}}
        << V{{QStringLiteral("가"), QStringLiteral("01012345678")}} << 2 << 3;
    QTest::addRow("landlines only") << V{{QStringLiteral("다"), QStringLiteral("02-123-4567")}} << V{} << 0 << 1;
    // A missing name is no reason to drop a recipient; the number alone decides.
    QTest::addRow("nameless") << V{{QString(), QStringLiteral("010-9999-0000")}}
                              << V{{QString(), QStringLiteral("01099990000")}} << 1 << 1;
    QTest::addRow("nothing") << V{} << V{} << 0 << 0;
}

void TestAddressBookExport::picking()
{
    QFETCH(QVector<RecipientPair>, candidates);
    QFETCH(QVector<RecipientPair>, rows);
    QFETCH(int, valid);
    QFETCH(int, examined);
    const PickedRecipients picked = pick_recipients(candidates);
    // Compares order as well as content: recipients keep the order in which their numbers first
    // appeared.
    QCOMPARE(picked.rows, rows);
    QCOMPARE(picked.valid, valid);
    QCOMPARE(picked.examined, examined);
}

// The extension is recognised in any letter case and the name is then left exactly as typed.
// Anything else gets .xlsx appended, never swapped in: a.xls becomes a.xls.xlsx.
void TestAddressBookExport::file_name_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addRow("no extension") << "/tmp/주소록"
                                  << "/tmp/주소록.xlsx";
    QTest::addRow("already .xlsx") << "/tmp/a.xlsx"
                                   << "/tmp/a.xlsx";
    QTest::addRow("capitals") << "/tmp/a.XLSX"
                              << "/tmp/a.XLSX";
    QTest::addRow("mixed case") << "/tmp/a.XlSx"
                                << "/tmp/a.XlSx";
    QTest::addRow("older format") << "/tmp/a.xls"
                                  << "/tmp/a.xls.xlsx";
    // A .xlsx in the folder's name must not count as the file's extension.
    QTest::addRow("dot in the folder") << "/tmp/v1.xlsx/b"
                                       << "/tmp/v1.xlsx/b.xlsx";
}

void TestAddressBookExport::file_name()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(xlsx_file_name(chosen), written);
}

void TestAddressBookExport::export_cells()
{
    // The total of 3 matters here because the number column counts down from it. The three
    // contacts stand for a full row, a row with nothing but a phone, and one with values a
    // spreadsheet would like to turn into numbers or formulas.
    ContactPage page;
    page.total = 3;
    page.info = {{QStringLiteral("고객"), QStringLiteral("VIP"), QStringLiteral("홍길동"),
                  QStringLiteral("01012345678"), QStringLiteral("서울 강남구"), QStringLiteral("단골")},
                 {QString(), QString(), QString(), QStringLiteral("0212345678"), QString(), QString()},
                 {QStringLiteral("직원"), QString(), QStringLiteral("0001"), QStringLiteral("010-2222-3333"),
                  QStringLiteral("=1+1"), QString()}};
    QTemporaryDir dir;
    // A name with Korean letters and a blank checks that the path gets through both the writer and
    // the outside reader.
    const QString path = dir.filePath(QStringLiteral("테바노 주소록.xlsx"));
    QString error;
    QVERIFY2(write_xlsx(path, address_export_headers(), address_export_rows(page), &error), qPrintable(error));

    const XlsxProbe probe = read_with_openpyxl(path);
    QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
    QCOMPARE(probe.sheets, 1);
    // The header row and three contacts.
    QCOMPARE(probe.rows.size(), 4);
    QStringList headers;
    for (const auto& c : probe.rows.at(0))
        headers << c.second.toString();
    QCOMPARE(headers, (QStringList{"번호", "대분류", "중분류", "이름", "연락처", "메모1", "메모2"}));
    using Cell = QPair<QString, QVariant>;
    // Each cell is a pair of the Python type openpyxl reports and the value. Absent fields have to
    // be truly blank cells (NoneType) and not empty strings. Phones are grouped on the way out:
    // 01012345678 becomes 010-1234-5678 and 0212345678 becomes 02-1234-5678, while one that
    // already has hyphens stays as it is.
    const QVector<QVector<Cell>> expected = {
        {{"int", 3},
         {"str", "고객"},
         {"str", "VIP"},
         {"str", "홍길동"},
         {"str", "010-1234-5678"},
         {"str", "서울 강남구"},
         {"str", "단골"}},
        {{"int", 2},
         {"NoneType", {}},
         {"NoneType", {}},
         {"NoneType", {}},
         {"str", "02-1234-5678"},
         {"NoneType", {}},
         {"NoneType", {}}},
        // Text stays text: no leading zero lost, no formula made.
        {{"int", 1},
         {"str", "직원"},
         {"NoneType", {}},
         {"str", "0001"},
         {"str", "010-2222-3333"},
         {"str", "=1+1"},
         {"NoneType", {}}},
    };
    for (int r = 0; r < expected.size(); ++r) {
        // Moves past the header row, which was compared above.
        const auto& got = probe.rows.at(r + 1);
        // Blank cells count too, so even the row holding only a phone must be seven columns wide;
        // this also guards the indexing below.
        QCOMPARE(got.size(), 7);
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(got.at(c).first, expected.at(r).at(c).first);
            // Numbers are compared as integers so that the QVariant's inner type does not matter.
            // For a blank cell both sides turn into empty text, so there the type name compared
            // above is what tells blank from text.
            if (got.at(c).first == QLatin1String("int"))
                QCOMPARE(got.at(c).second.toLongLong(), expected.at(r).at(c).second.toLongLong());
            else
                QCOMPARE(got.at(c).second.toString(), expected.at(r).at(c).second.toString());
        }
    }
    // No working file with this in its name may remain in the system's temporary folder after a
    // successful write.
    QCOMPARE(leftovers(QDir::tempPath()).filter(QStringLiteral("tevano_xlsx")), QStringList());
}

// Four ways to fail: two where the target cannot be written at all, and two where the writing
// itself breaks off, once with no file at the target and once with an earlier file that must
// survive. Targets are relative to the test's temporary folder.
void TestAddressBookExport::failed_write_leaves_nothing_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("too_long");
    QTest::addRow("folder missing") << "missing/out.xlsx" << false;
    QTest::addRow("target is a folder") << "taken.xlsx" << false;
    // Excel's cell limit is 32,767 characters; the workbook fails half-way through its rows.
    QTest::addRow("cell too long") << "out.xlsx" << true;
    QTest::addRow("cell too long, file there") << "old.xlsx" << true;
}

void TestAddressBookExport::failed_write_leaves_nothing()
{
    QFETCH(QString, target);
    QFETCH(bool, too_long);
    QTemporaryDir dir;
    // The folder and the earlier file are planted for every row, whichever target is used, and
    // before the listing below is taken.
    QDir(dir.path()).mkdir(QStringLiteral("taken.xlsx"));
    write_test_file(dir.filePath(QStringLiteral("old.xlsx")), "the user's earlier file");
    const QStringList before = leftovers(dir.path());

    QVector<QVariantList> rows;
    // Just row 60 of 100 carries the 40000 characters, above the limit of 32767, so sixty good
    // rows have gone by when the writer has to give up.
    for (int i = 0; i < 100; ++i)
        rows.push_back({i, QStringLiteral("이름"), i == 60 && too_long ? QString(40000, QLatin1Char('x')) : QString()});
    QString error;
    QVERIFY(!write_xlsx(dir.filePath(target), {QStringLiteral("번호"), QStringLiteral("이름"), QStringLiteral("메모")},
                        rows, &error));
    QVERIFY(!error.isEmpty());
    // Neither a partial workbook nor a working file may be left beside the target.
    QCOMPARE(leftovers(dir.path()), before);
    QFile old(dir.filePath(QStringLiteral("old.xlsx")));
    // Read back on every row, since a failed write may not touch the earlier file whether or not
    // it was the target.
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the user's earlier file"));
    // A missing folder is reported as an error and not created on the way.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    QCOMPARE(leftovers(QDir::tempPath()).filter(QStringLiteral("tevano_xlsx")), QStringList());
}

// The whole result is read without Qt's JSON tree: it must give what parse_contact_reply gives, for every
// reply, including those only Qt's reader takes.
void TestAddressBookExport::whole_reply_read_data()
{
    // No column says whether a reply is good: the outcome comes from parse_contact_reply at run
    // time. A row added here therefore needs only an input.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    const QByteArray one = R"("info":[{"name":"홍길동","phone":"01012345678"}])";
    QTest::addRow("odd contacts") << 200 << odd_contacts();
    QTest::addRow("info before total") << 200 << QByteArray(R"({"info":[{"phone":"1"}],"total":1,"code":200})");
    // For a repeated key the last value wins, so the unusable "x" must not fail the reply before
    // the 2 is seen.
    QTest::addRow("total twice, the last counts")
        << 200 << QByteArray(R"({"code":200,"total":"x","total":2,)" + one + "}");
    QTest::addRow("surrogate pair") << 200 << QByteArray(R"({"code":200,"total":1,"info":[{"name":"\ud83d\ude00"}]})");
    QTest::addRow("lone surrogate") << 200 << QByteArray(R"({"code":200,"total":1,"info":[{"name":"\ud800"}]})");
    // The number has 24 digits, more than a 64-bit integer holds, so what matters is that both
    // readers turn it into the same text.
    QTest::addRow("big number") << 200
                                << QByteArray(R"({"code":200,"total":1,"info":[{"phone":123456789012345678901234}]})");
    QTest::addRow("no total") << 200 << QByteArray(R"({"code":200,)" + one + "}");
    QTest::addRow("info not a list") << 200 << QByteArray(R"({"code":200,"total":1,"info":{}})");
    QTest::addRow("code as text") << 200 << QByteArray(R"({"code":"200","total":1,)" + one + "}");
    QTest::addRow("refusal") << 200 << QByteArray(R"({"code":400,"msg":"회원정보가 없습니다."})");
    QTest::addRow("total beyond any address book") << 200 << QByteArray(R"({"code":200,"total":15000001,)" + one + "}");
    QTest::addRow("a list") << 200 << QByteArray("[1,2]");
    QTest::addRow("cut short") << 200 << QByteArray(R"({"code":200,"total":1,"info":[{"name":"홍)");
    QTest::addRow("trailing text") << 200 << QByteArray(R"({"code":200,"total":1,)" + one + "} x");
    // An ordinary string instead of a raw one, because \xff has to become a real byte here. 0xFF
    // never occurs in valid UTF-8.
    QTest::addRow("bad UTF-8") << 200 << QByteArray("{\"code\":200,\"total\":1,\"info\":[{\"name\":\"\xff\"}]}");
    QTest::addRow("empty") << 200 << QByteArray();
    QTest::addRow("HTTP 500") << 500 << QByteArray("<html>Internal Server Error</html>");
}

void TestAddressBookExport::whole_reply_read()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QString expected_error;
    const auto expected = parse_contact_reply(reply_of(status, body), &expected_error);
    QString error;
    const auto got = read_whole(reply_of(status, body), &error);
    QCOMPARE(got.has_value(), expected.has_value());
    if (!expected) {
        // The two readers may word an error differently; they need only agree that there is one.
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(contact_lines(*got), contact_lines(*expected));
}

// A reply read piece by piece as it arrives gives what the whole reply read at once gives, the same contacts
// or the same error, whatever the pieces. Only a reply of the service's usual shape is taken as it comes;
// any other is read whole at the end, once the caller has been told to drop what it was handed.
void TestAddressBookExport::reply_read_as_it_arrives_data()
{
    // as_it_comes says whether the reader may hand out contacts for good while the text arrives.
    // Where it is false the reader must start over exactly once, even if the reply turns out to be
    // readable after all.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("as_it_comes");
    // Ends in a comma with the object still open, so each row adds its info list and closes the
    // braces, or deliberately does not.
    const QByteArray head = R"({"code":200,"msg":"","total":3,"page":1,"scale":1000000,)";
    const QByteArray one = R"("info":[{"name":"홍길동","phone":"01012345678"}])";
    // A full contact with every kind of escape, then unknown members holding nested lists and
    // objects that have to be passed over, then an empty contact. None of it may force a second
    // reading.
    QTest::addRow("the service's reply")
        << 200
        << head + R"("info":[{"diarycode":"3","parentname":"고객","midname":"VIP","name":"홍길동",)"
                  R"("phone":"01012345678","memo1":"a \"b\" \\ \/ \u0041\u00e9\uD83D\uDE00\n","memo2":""},)"
                  R"({"diarycode":"2","name":"김\ud55c","phone":1012345678,"x":[1,{"y":[true,false,null]}]},)"
                  R"({}]})"
        << true;
    QTest::addRow("blanks everywhere") << 200
                                       << QByteArray(" \r\n{ \"code\" : 200 ,\t\"total\" : \"2\" , \"info\" : [ "
                                                     "{ \"name\" : \"가\" , \"phone\" : \"010-1234-5678\" } , "
                                                     "{ } ] } \n")
                                       << true;
    // The head promises three contacts and the list has none. That is still the usual shape,
    // because the total is not held against the list.
    QTest::addRow("no contacts") << 200 << head + R"("info":[]})" << true;
    QTest::addRow("a field not text") << 200
                                      << head + R"("info":[{"name":null,"phone":"01012345678","memo1":{"a":1},)"
                                                R"("memo2":[],"name":false}]})"
                                      << true;
    QTest::addRow("a key given twice") << 200 << head + R"("info":[{"name":"첫째","name":"둘째"}]})" << true;
    QTest::addRow("objects passed over")
        << 200
        << QByteArray(R"({"code":200,"extra":{"a":1,"b":[2,3]},"total":1,"info":[{"name":"가",)"
                      R"("x":{"p":"q","r":{"s":1,"t":2}},"phone":"01012345678"}]})")
        << true;
    // The repeated total is settled before info begins, so the contacts can still be handed out as
    // they come.
    QTest::addRow("head members before info") << 200
                                              << QByteArray(R"({"code":200,"total":"x","total":1,"a":[{}],)"
                                                            R"("b":{"c":[]},"d":true,"e":null,)" +
                                                            one + "}")
                                              << true;
    // Contacts would have to be handed out before the code and total are known, so this order is
    // left to the reading at the end.
    QTest::addRow("info before total") << 200 << QByteArray(R"({"info":[{"phone":"1"}],"total":1,"code":200})")
                                       << false;
    // A member after the list can overturn what was read before it, as the second code of 500 does
    // here. Contacts already handed out have to be taken back.
    QTest::addRow("a member after info") << 200 << QByteArray(R"({"code":200,"total":1,)" + one + R"(,"code":500})")
                                         << false;
    QTest::addRow("code as text") << 200 << QByteArray(R"({"code":"200","total":1,)" + one + "}") << false;
    QTest::addRow("refusal") << 200 << QByteArray(R"({"code":400,"msg":"회원정보가 없습니다."})") << false;
    QTest::addRow("refusal with contacts") << 200 << QByteArray(R"({"code":500,"total":1,)" + one + "}") << false;
    QTest::addRow("total beyond any address book")
        << 200 << QByteArray(R"({"code":200,"total":15000001,)" + one + "}") << false;
    QTest::addRow("no total") << 200 << QByteArray(R"({"code":200,)" + one + "}") << false;
    QTest::addRow("info not a list") << 200 << QByteArray(R"({"code":200,"total":1,"info":{}})") << false;
    QTest::addRow("not an object in info") << 200 << head + R"("info":["x"]})" << false;
    QTest::addRow("lone surrogate") << 200 << head + R"("info":[{"name":"\ud800"}]})" << false;
    // A plain whole number such as 1012345678 is taken as it comes. Fractions, negative numbers
    // and ones with too many digits are left to the full reader, which decides how they look as
    // text.
    QTest::addRow("fraction") << 200 << head + R"("info":[{"phone":1.5}]})" << false;
    QTest::addRow("negative number") << 200 << head + R"("info":[{"phone":-1}]})" << false;
    QTest::addRow("big number") << 200 << head + R"("info":[{"phone":123456789012345678901234}]})" << false;
    QTest::addRow("leading zero") << 200 << head + R"("info":[{"phone":01}]})" << false;
    // These three bytes are the UTF-8 pattern for the surrogate U+D800, which valid UTF-8 may not
    // contain. They look like an ordinary three-byte character to a check that only counts bytes.
    QTest::addRow("bad UTF-8") << 200 << head + "\"info\":[{\"name\":\"\xed\xa0\x80\"}]}" << false;
    QTest::addRow("control character") << 200 << head + "\"info\":[{\"name\":\"a\tb\"}]}" << false;
    QTest::addRow("bad escape") << 200 << head + R"("info":[{"name":"\x"}]})" << false;
    QTest::addRow("comma before the end") << 200 << head + R"("info":[{"name":"a"},]})" << false;
    QTest::addRow("cut short") << 200 << head + R"("info":[{"name":"홍)" << false;
    // The text stops where more digits could still have followed, so the number must not be taken
    // as finished until something else comes after it.
    QTest::addRow("cut after a number") << 200 << QByteArray(R"({"code":200,"total":1)") << false;
    QTest::addRow("trailing text") << 200 << QByteArray(R"({"code":200,"total":1,)" + one + "} x") << false;
    QTest::addRow("a list") << 200 << QByteArray("[1,2]") << false;
    QTest::addRow("empty") << 200 << QByteArray() << false;
    // The body alone would be taken as it comes. The status is known only when finish is called,
    // so the contacts handed out up to then have to be withdrawn.
    QTest::addRow("HTTP 500 with a good body") << 500 << head + one + "}" << false;
    QTest::addRow("HTTP 500") << 500 << QByteArray("<html>Internal Server Error</html>") << false;
}

void TestAddressBookExport::reply_read_as_it_arrives()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, as_it_comes);
    QString expected_error;
    // The reference for both the contacts and the exact error text.
    const auto expected = read_whole(reply_of(status, body), &expected_error);
    QVector<QPair<int, int>> feeds; // the size of the first piece, then of the others
    // qMax keeps the piece size at one or more for the empty body. A piece as long as the body
    // means everything arrives in one feed.
    for (const int piece : {1, 2, 7, 64, qMax(1, int(body.size()))})
        feeds.push_back({piece, piece});
    // The reader looks again only once the text has grown by a few KB: in a body this small, where the first
    // piece ends is where it is cut. Every place is tried.
    for (int cut = 1; cut < body.size(); ++cut)
        feeds.push_back({cut, int(body.size())});
    for (const auto& [first, piece] : feeds) {
        ContactPage page;
        int restarts = 0;
        qint64 announced = -1;
        // The three callbacks take the total, each contact, and the order to forget everything. A
        // caller of the reader has to honour the third, or contacts from before a restart would
        // appear twice.
        ContactReplyReader reader([&](qint64 total) { announced = total; },
                                  [&](const ContactText& c) {
                                      page.info.push_back({text_of(c.parentname), text_of(c.midname), text_of(c.name),
                                                           text_of(c.phone), text_of(c.memo1), text_of(c.memo2)});
                                      return true;
                                  },
                                  [&] {
                                      ++restarts;
                                      page.info.clear();
                                      // Reset so that a total from before the restart cannot
                                      // satisfy the check below; the reader must announce it
                                      // again.
                                      announced = -1;
                                  });
        reader.feed(body.left(first));
        // Starts where the first piece ended. mid stops at the end of the body, so the last piece
        // may be shorter.
        for (int at = first; at < body.size(); at += piece)
            reader.feed(body.mid(at, piece));
        QString error;
        const auto total = reader.finish(status, &error);
        // All cuts run within one table row, so the message has to name the first piece for a
        // failure to be traceable.
        QVERIFY2(restarts == (as_it_comes ? 0 : 1), qPrintable(QStringLiteral("first piece of %1 bytes").arg(first)));
        QCOMPARE(total.has_value(), expected.has_value());
        // Stricter than the comparison of whole_reply_read: here the wording must match as well,
        // and on success both texts must have stayed empty.
        QCOMPARE(error, expected_error);
        if (!expected)
            continue;
        page.total = *total;
        // The total given early through the callback and the one returned by finish must agree,
        // since a caller may already have acted on the first.
        QCOMPARE(announced, *total);
        QCOMPARE(contact_lines(page), contact_lines(*expected));
    }
}

void TestAddressBookExport::whole_reply_picked()
{
    const HttpReply reply = reply_of(200, odd_contacts());
    QString error;
    const auto page = parse_contact_reply(reply, &error);
    QVERIFY2(page, qPrintable(error));
    QVector<RecipientPair> candidates;
    for (const AddressContact& c : page->info)
        candidates.push_back({c.name, c.phone});
    const PickedRecipients expected = pick_recipients(candidates);
    // Guards the sample, not the picker: with fewer than three recipients, or no number given
    // twice, the comparison below could hold without testing much.
    QVERIFY(expected.rows.size() >= 3);
    QVERIFY(expected.valid > expected.rows.size());

    RecipientPicker picker;
    QVERIFY(read_contact_reply(
        reply, {},
        [&](const ContactText& c) {
            // The picker gets the UTF-8 text straight from the reader, where pick_recipients got
            // QStrings. Both have to normalise numbers and spot repeats alike, including the
            // digits of other scripts.
            picker.add(c.name, c.phone);
            return true;
        },
        &error));
    // Taken only after the whole reply has been read, since rows and counts grow with every add.
    const PickedRecipients got = picker.take();
    QCOMPARE(got.rows, expected.rows);
    QCOMPARE(got.valid, expected.valid);
    QCOMPARE(got.examined, expected.examined);
}

// The export written straight from the reply holds what the workbook of its rows held, cell for cell, as
// openpyxl and the client's own reader see them.
void TestAddressBookExport::whole_reply_exported()
{
    const HttpReply reply = reply_of(200, odd_contacts());
    QString error;
    const auto page = parse_contact_reply(reply, &error);
    QVERIFY2(page, qPrintable(error));
    QTemporaryDir dir;
    const QString rows_path = dir.filePath(QStringLiteral("rows.xlsx"));
    const QString reply_path = dir.filePath(QStringLiteral("주소록.xlsx"));
    // The reference workbook goes through the parsed page and its rows; the one under test skips
    // both.
    QVERIFY2(write_xlsx(rows_path, address_export_headers(), address_export_rows(*page), &error), qPrintable(error));
    // Starts as false so that the check after the export proves it was set.
    bool read = false;
    QVERIFY2(write_address_export(reply_path, reply, &read, &error), qPrintable(error));
    QVERIFY(read);

    const XlsxProbe expected = read_with_openpyxl(rows_path);
    const XlsxProbe got = read_with_openpyxl(reply_path);
    QVERIFY2(got.error.isEmpty(), qPrintable(got.error));
    QCOMPARE(got.sheets, 1);
    // The header and nine entries. The entry that is not an object still takes up a row, which
    // keeps the row numbers in step with the total.
    QCOMPARE(got.rows.size(), 10);
    QCOMPARE(got.rows, expected.rows);
    // Checked on its own because both files could lose the outer blanks in the same way and still
    // be equal. Column 6, counted from 0, is the second memo.
    QCOMPARE(got.rows.at(1).at(6).second.toString(), QStringLiteral(" 앞뒤 공백 "));

    const TextTable ours = read_xlsx_with_display_format(reply_path);
    const TextTable theirs = read_xlsx_with_display_format(rows_path);
    QCOMPARE(ours.titles, theirs.titles);
    QCOMPARE(ours.rows, theirs.rows);
}

void TestAddressBookExport::whole_reply_export_too_long_a_cell()
{
    // The first contact is fine and the second has a memo of 40000 characters, so the failure
    // comes after a good row has been written.
    const QByteArray body = R"({"code":200,"total":2,"info":[{"name":"가","phone":"01012345678"},{"memo1":")" +
                            QByteArray(40000, 'x') + R"("}]})";
    QTemporaryDir dir;
    write_test_file(dir.filePath(QStringLiteral("old.xlsx")), "the user's earlier file");
    bool read = false;
    QString error;
    QVERIFY(!write_address_export(dir.filePath(QStringLiteral("old.xlsx")), reply_of(200, body), &read, &error));
    // read tells a bad reply from a failed write: this reply was fine, so it must be true although
    // the export as a whole failed.
    QVERIFY(read);
    // The error starts with the place as a user would count it, row 3 and column 6: the header is
    // row 1, the second contact is row 3, and the first memo is the sixth column.
    QVERIFY2(error.startsWith(QStringLiteral("3행 6열: ")), qPrintable(error));
    QCOMPARE(leftovers(dir.path()), QStringList{QStringLiteral("old.xlsx")});
    QFile old(dir.filePath(QStringLiteral("old.xlsx")));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the user's earlier file"));
}

// The export written as the reply arrives is the file written from the whole reply, byte for byte, with the
// same outcome and error, whether the reply is taken as it comes or read whole at the end.
void TestAddressBookExport::reply_exported_as_it_arrives_data()
{
    // The expected outcome is not in the table; it comes from exporting the same body as a whole
    // reply.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addRow("the service's reply")
        << 200
        << QByteArray(
               R"({"code":200,"msg":"","total":2,"page":1,"scale":1000000,"info":[)"
               R"({"diarycode":"2","parentname":"고객","midname":"VIP","name":"홍길동","phone":"01012345678",)"
               R"("memo1":"a & b <c>","memo2":" 앞뒤 "},{"diarycode":"1","name":"=1+1","phone":"0212345678"}]})");
    // The fourth entry is not an object, a shape that is never taken as it comes, so rows written
    // before the restart must not show in the finished file.
    QTest::addRow("read whole after some rows") << 200 << odd_contacts();
    QTest::addRow("a cell too long") << 200
                                     << QByteArray(
                                            R"({"code":200,"total":2,"info":[{"name":"가","phone":"01012345678"},)"
                                            R"({"memo1":")" +
                                            QByteArray(40000, 'x') + R"("}]})");
    // Two things are wrong here, the long cell and the stray x after it. The export in pieces
    // meets the cell first, yet must report whatever the export of the whole reply reports.
    QTest::addRow("a cell too long, the reply broken after it")
        << 200 << QByteArray(R"({"code":200,"total":2,"info":[{"memo1":")" + QByteArray(40000, 'x') + R"("},x]})");
    QTest::addRow("refusal") << 200 << QByteArray(R"({"code":400,"msg":"회원정보가 없습니다."})");
    QTest::addRow("HTTP 500") << 500 << QByteArray("<html>Internal Server Error</html>");
}

void TestAddressBookExport::reply_exported_as_it_arrives()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QTemporaryDir dir;
    const QString whole_path = dir.filePath(QStringLiteral("whole.xlsx"));
    const QString streamed_path = dir.filePath(QStringLiteral("streamed.xlsx"));
    bool whole_read = false;
    QString whole_error;
    const bool whole = write_address_export(whole_path, reply_of(status, body), &whole_read, &whole_error);
    bool read = false;
    QString error;
    // This form of the export is given a function that does the download: it passes the data to
    // the sink and then returns the HTTP status, so the status is known only after all the rows
    // have gone by.
    const bool streamed = write_address_export(
        streamed_path,
        [&](const HttpSession::DataSink& sink) -> std::optional<int> {
            // Steps of five bytes do not line up with the three bytes a Korean letter takes in
            // UTF-8, so pieces often end inside a character.
            for (int at = 0; at < body.size(); at += 5)
                sink(body.mid(at, 5), at, body.size());
            return status;
        },
        &read, &error);
    QCOMPARE(streamed, whole);
    QCOMPARE(read, whole_read);
    QCOMPARE(error, whole_error);
    // A failed export leaves no file behind, and a successful one does.
    QCOMPARE(QFileInfo::exists(streamed_path), whole);
    if (!whole)
        return;
    QFile a(whole_path);
    QFile b(streamed_path);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // Equal bytes are possible only if the workbook depends on the reply alone; anything that
    // differs between two writes, such as the current time, would break this.
    QCOMPARE(b.readAll(), a.readAll());
}

// A download that fails part way is the failure reported, whatever rows were written before it; the file
// the user had stays as it was.
void TestAddressBookExport::reply_export_broken_off_data()
{
    QTest::addColumn<QByteArray>("received");
    // One complete contact and a comma, so the text stops where another contact would have begun.
    const QByteArray head = R"({"code":200,"total":3,"info":[{"name":"가","phone":"01012345678"},)";
    QTest::addRow("after a row") << head;
    // Here the export has a failure of its own before the connection breaks. The broken connection
    // must still be the one reported, because the cell error would hide that the reply never fully
    // came.
    QTest::addRow("after a cell too long") << head + R"({"memo1":")" + QByteArray(40000, 'x') + R"("},)";
}

void TestAddressBookExport::reply_export_broken_off()
{
    QFETCH(QByteArray, received);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.xlsx"));
    write_test_file(path, "the user's earlier file");
    const QString broken = QStringLiteral("연결이 끊겼습니다");
    // Starts as true so that the export has to clear it.
    bool read = true;
    QString error;
    const bool written = write_address_export(
        path,
        [&](const HttpSession::DataSink& sink) -> std::optional<int> {
            sink(received, received.size(), -1);
            // The download writes to the same error text that the export was given, and returns no
            // status. The export must pass this text on and not put its own message over it.
            error = broken;
            return std::nullopt;
        },
        &read, &error);
    QVERIFY(!written);
    QVERIFY(!read);
    QCOMPARE(error, broken);
    QFile old(path);
    QVERIFY(old.open(QIODevice::ReadOnly));
    // The target already existed, so this shows that a broken download does not replace or empty
    // it.
    QCOMPARE(old.readAll(), QByteArray("the user's earlier file"));
}

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header; without it the test would not link.
TEVANO_TEST_MAIN(TestAddressBookExport)
#include "test_address_book_export.moc"
