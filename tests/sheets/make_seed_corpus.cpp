// Writes the fuzz targets' seed corpus: small .xlsx, .xls and CSV files in DIR/xlsx, DIR/xls, DIR/csv, and
// address-book replies (after the byte that picks their pieces) in DIR/contacts.

#include "sheet_fixtures.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

// The workbook parts p and the sheet s are each written more than once with changes in between, so
// the order of the steps decides what each file holds.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seed_corpus DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath also makes DIR itself and accepts a folder that is already there, so the tool can run
    // again over an old corpus.
    for (const char* sub : {"xlsx", "xls", "csv", "contacts"})
        dir.mkpath(QString::fromLatin1(sub));

    XlsxParts p;
    p.shared = QStringList{QStringLiteral("이름"), QStringLiteral("휴대폰")};
    p.num_fmts = QStringLiteral("<numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>");
    // A cell's s attribute is an index into this list: s="2" gives 164, the yyyy-mm-dd format
    // declared above, so D2 is a date while B2, without s, is a plain number.
    p.xf_formats = {0, 3, 164};
    p.sheet_data = QStringLiteral(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><r><t>홍</t></r><r><t>길동</t></r></is></c>"
        "<c r=\"B2\"><v>1012345678</v></c><c r=\"C2\" s=\"1\"><v>1234.5</v></c><c r=\"D2\" s=\"2\"><v>45292</v></c>"
        "<c r=\"E2\" t=\"b\"><v>1</v></c><c r=\"F2\" t=\"e\"><v>#N/A</v></c><c r=\"G2\" "
        "t=\"str\"><f>A2</f><v>x</v></c></row>");
    write_bytes(dir.filePath(QStringLiteral("xlsx/list.xlsx")), make_zip(xlsx_entries(p)));
    // The rows alone, for the check of the rows tokenizer against expat.
    write_bytes(dir.filePath(QStringLiteral("xlsx/rows.xml")),
                (p.sheet_data + QStringLiteral("<row r=\"3\" spans=\"1:2\" x14ac:dyDescent=\"0.3\"><c r=\"A3\" "
                                               "t=\"inlineStr\"><is><t xml:space=\"preserve\"> a&amp;b&#xD55C; </t>"
                                               "<rPh><t>x</t></rPh></is></c><c r=\"B3\" s=\"1\"/></row>"))
                    .toUtf8());
    // The whole sheet document, beside the bare rows above: the fuzz target tries input that does
    // not start with PK both as rows and as a document.
    for (const auto& entry : xlsx_entries(p)) {
        if (entry.first == QLatin1String("xl/worksheets/sheet1.xml"))
            write_bytes(dir.filePath(QStringLiteral("xlsx/sheet1.xml")), entry.second);
    }
    // A shared-strings table, for the check of its reading in pieces against expat.
    write_bytes(dir.filePath(QStringLiteral("xlsx/strings.xml")),
                QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"6\" "
                           "uniqueCount=\"6\"><si><t>이름</t></si><si><t xml:space=\"preserve\"> a&amp;b </t></si>"
                           "<si><r><rPr><b/></rPr><t>굵게</t></r><r><t>_x000D_</t></r></si><si><t>1</t>"
                           "<rPh sb=\"0\" eb=\"1\"><t>ㅇ</t></rPh></si><si/><si><t>&#x1F600;</t></si></sst>"));
    // Changed only after the files above are written. With the 1904 date system the same 45292 in
    // D2 means a day 1462 days later.
    p.absolute = true;
    p.date1904 = true;
    write_bytes(dir.filePath(QStringLiteral("xlsx/absolute_stored.xlsx")), make_zip(xlsx_entries(p), true));

    XlsSheet s;
    s.name = QStringLiteral("명단");
    // The last value is an index into sst below, so 0 makes this cell 이름; reordering that list
    // changes the sheet.
    s.cells.record(0x00FD, Biff::cell(0, 0, 0) + Biff::u32(0));
    s.cells.record(0x0204, Biff::cell(0, 1, 0) + Biff::string(QStringLiteral("휴대폰")));
    s.cells.record(0x0203, Biff::cell(1, 1, 1) + Biff::f64(1012345678));
    s.cells.record(0x027E, Biff::cell(1, 2, 1) + Biff::u32(Biff::rk_int(1234)));
    // One record for two neighbouring cells of row 1: the first column 3, a format and value for
    // each, then the last column 4, which has to agree with the number of pairs.
    s.cells.record(0x00BD, Biff::u16(1) + Biff::u16(3) + Biff::u16(2) + Biff::u32(Biff::rk_int(45292)) + Biff::u16(0) +
                               Biff::u32(0x3FD00000) + Biff::u16(4));
    s.cells.record(0x0205, Biff::cell(2, 0, 0) + QByteArray("\x2A\x01", 2));
    // The explicit length is needed because the bytes begin with zeros; taken as a C string they
    // would end at once and leave the record short.
    s.cells.record(0x0006, Biff::cell(2, 1, 0) + QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + QByteArray(6, 0));
    // The text result of the formula just before. It names no row or column, so it must follow
    // that record directly.
    s.cells.record(0x0207, Biff::string(QStringLiteral("계산")));
    const QStringList sst = {QStringLiteral("이름"), QStringLiteral("아주 긴 문자열 ABCDEFGHIJKLMNOP")};
    // Cells name a position in {0, 164, 165}, not a format number: 1 leads to #,##0 and 2 to
    // yyyy-mm-dd.
    const QVector<QPair<int, QString>> formats = {{164, QStringLiteral("#,##0")}, {165, QStringLiteral("yyyy-mm-dd")}};
    write_bytes(dir.filePath(QStringLiteral("xls/mini.xls")),
                compound_file(xls_workbook_stream({s}, sst, formats, {0, 164, 165}, false, 20)));
    QByteArray big = xls_workbook_stream({s}, sst, formats, {0, 164, 165}, true);
    // A compound file keeps streams under 4096 bytes in its mini stream. The 4200 added bytes
    // alone pass that limit, so this workbook lies in regular sectors.
    big.append(QByteArray(4200, 0));
    write_bytes(dir.filePath(QStringLiteral("xls/regular.xls")), compound_file(big));

    // Mixes a byte order mark, both kinds of line end, an empty line, an empty first field and a
    // quoted field holding a comma, doubled quotes and a line break.
    write_bytes(dir.filePath(QStringLiteral("csv/utf8.csv")),
                QByteArray("\xEF\xBB\xBF") +
                    QStringLiteral("이름,휴대폰,메모\r\n홍길동,01012345678,\"a,\"\"b\"\"\nc\"\r\n\r\n,NA,\n").toUtf8());
    // 똠 and 햏 are in code page 949 but not in the plain EUC-KR set, so the two encodings can be
    // told apart by this file.
    write_bytes(
        dir.filePath(QStringLiteral("csv/cp949.csv")),
        encode_text(QStringLiteral("이름,휴대폰\n김똠방,010-1234-5678\n이햏순,1012345678\n"), "windows-949-2000"));

    // Leaves the info array open, so what is appended must close both the array and the object.
    const QByteArray head = R"({"code":200,"msg":"","total":3,"page":1,"scale":1000000,"info":[)";
    write_bytes(
        dir.filePath(QStringLiteral("contacts/reply.json")),
        QByteArray(1, '\x01') + head +
            R"({"diarycode":"3","parentname":"고객","midname":"VIP","name":"홍길동","phone":"01012345678",)"
            R"("memo1":"상담 예정","memo2":""},{"diarycode":"2","parentname":"","midname":"","name":"김\u00e9",)"
            R"("phone":"010-1234-5678","memo1":"a\"b\\c\ud83d\ude00","memo2":""}]})");
    // Numbers as strings, a null name, a numeric phone, unknown nested members and one more member
    // after info.
    write_bytes(dir.filePath(QStringLiteral("contacts/odd.json")),
                QByteArray(1, '\x20') + R"( {"code":"200","total":"1","info":[{"name":null,"phone":1012345678,)"
                                        R"("x":[true,{"y":false}]},"z"]} )");
    // Members passed over, so many that the first piece's end falls often right after a comma.
    QByteArray members;
    // Gives "k0":0,"k1":1 and so on, with the comma before each member but the first, so the
    // object stays valid JSON.
    for (int i = 0; i < 300; ++i)
        members += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    write_bytes(dir.filePath(QStringLiteral("contacts/passed_over.json")),
                QByteArray(1, '\x02') + R"({"code":200,"extra":{)" + members +
                    R"(},"total":1,"info":[{"name":"가","x":{"p":"q","r":[{"s":1,"t":2}]},"phone":"01012345678"}]})");
    write_bytes(dir.filePath(QStringLiteral("contacts/refusal.json")),
                QByteArray(1, '\x80') + R"({"code":400,"msg":"회원정보가 없습니다."})");
    return 0;
}
