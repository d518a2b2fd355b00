// .xlsx reading: a real writer's files through both tabs' readers, hand-written parts for what writers
// differ in, the drawing repair, and hostile archives.

#include "lib/sheets/cell_text.h"
#include "lib/sheets/sheet_files.h"
#include "lib/sheets/sheet_trace.h"
#include "lib/sheets/xlsx_reader.h"

#include "sheet_fixtures.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>

#include <zip.h>

namespace {

// The trace sink is a plain function without an object, so what it sees is kept at file scope.
// Tests that look at these clear them first, as earlier tests leave lines behind.
QStringList traces;
// The compression method of every entry of the repaired copy, seen while the repair still has its folder.
QMap<QString, int> repaired_methods;

// Maps each entry's name to its compression method. An archive that cannot be opened gives an
// empty map, so a caller comparing two maps has to make sure that the expected one is not empty.
QMap<QString, int> zip_methods(const QString& path)
{
    QMap<QString, int> methods;
    int error = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!z)
        return methods;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        methods.insert(QString::fromUtf8(st.name), int(st.comp_method));
    }
    // Closes the archive without writing anything back.
    zip_discard(z);
    return methods;
}

// Called by the reader while it works. The line announcing success comes while the temporary
// folder still exists, which is the one moment the repaired copy can be examined from outside.
void record_trace(const QString& line)
{
    traces << line;
    if (line.startsWith(QStringLiteral("깨진 drawing을 제거하고"))) {
        const QStringList folders =
            QDir::temp().entryList({QStringLiteral("tevano_excel_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        // With no folder, or more than one, it is unclear which copy is meant; the map then stays
        // as it was and the test's comparison fails.
        if (folders.size() == 1)
            repaired_methods = zip_methods(QDir::temp().filePath(folders.front() + QStringLiteral("/fixed2.xlsx")));
    }
}

// A 4 by 4 red square, made in memory so the tests need no image file beside them.
QByteArray png_bytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The list a user would keep: titles, a phone that lost its zero, amounts, a date, a memo.
void write_recipient_workbook(const QString& path, bool with_image)
{
    // Both tabs' tests and the repair tests share this workbook, so a change to a cell has to be
    // carried into the expected texts of each of them.
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "명단");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0");
    lxw_format* zero = workbook_add_format(wb);
    format_set_num_format(zero, "0");
    lxw_format* percent = workbook_add_format(wb);
    format_set_num_format(percent, "0%");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    const char* titles[] = {"이름", "휴대폰", "금액", "날짜", "메모"};
    for (int c = 0; c < 5; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titles[c], nullptr);
    worksheet_write_string(ws, 1, 0, "홍길동", nullptr);
    // Written as a number, so the leading zero is lost; the recipient list must turn it back into
    // 010-1234-5678. The second person's phone below is a text with hyphens, to cover the other
    // form.
    worksheet_write_number(ws, 1, 1, 1012345678, nullptr);
    worksheet_write_number(ws, 1, 2, 1234567, money);
    lxw_datetime dt = {2024, 1, 5, 0, 0, 0};
    worksheet_write_datetime(ws, 1, 3, &dt, date);
    worksheet_write_string(ws, 1, 4, "첫 줄", nullptr);
    worksheet_write_string(ws, 2, 0, "김철수", nullptr);
    worksheet_write_string(ws, 2, 1, "010-9876-5432", nullptr);
    worksheet_write_number(ws, 2, 2, 1234.5, money);
    // A time of day under a format that shows only the date: both tabs are expected to give
    // 13:45:30 all the same.
    lxw_datetime dt2 = {2024, 2, 29, 13, 45, 30};
    worksheet_write_datetime(ws, 2, 3, &dt2, date);
    worksheet_write_number(ws, 2, 4, 0.25, percent);
    // Row 4 is blank; row 5 holds formulas with their cached results.
    worksheet_write_string(ws, 4, 0, "NA", nullptr);
    // The cached result is stored beside the formula, and it is what the readers return; they do
    // not calculate.
    worksheet_write_formula_num(ws, 4, 1, "=1234567", zero, 1234567);
    worksheet_write_formula_str(ws, 4, 2, "=\"문자\"", nullptr, "문자");
    worksheet_write_boolean(ws, 4, 3, 1, nullptr);
    if (with_image) {
        // Encoded once and kept for the whole run. Placing the image gives the archive its drawing
        // parts, which the repair test then takes away.
        static const QByteArray png = png_bytes();
        worksheet_insert_image_buffer(ws, 6, 6, reinterpret_cast<const unsigned char*>(png.constData()),
                                      std::size_t(png.size()));
    }
    // The file is written only here. A failed QCOMPARE returns from this helper alone, so the
    // calling test goes on with whatever is on disk, though it is already marked as failed.
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
}

// Removes entries from an archive in place.
void remove_entries(const QString& path, const QString& prefix)
{
    int error = 0;
    // Opened for writing, unlike in zip_methods: the deletions are only noted at first and take
    // effect in zip_close.
    zip_t* z = zip_open(path.toUtf8().constData(), 0, &error);
    QVERIFY(z);
    // Deleting an entry does not renumber the others, so the count taken once stays good for the
    // loop.
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        if (QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0)).startsWith(prefix))
            zip_delete(z, zip_uint64_t(i));
    }
    QCOMPARE(zip_close(z), 0);
}

// Folders the repair has left behind. initTestCase points the temporary path at a private folder,
// so other programs' folders cannot show up in the list.
QStringList tevano_temp_folders()
{
    return QDir::temp().entryList({QStringLiteral("tevano_excel_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

// Most tests build an archive, either with libxlsxwriter or from hand-written parts, and read it
// through XlsxWorkbook or a tab's reader. temp_ takes the reader's temporary folders and dir_ the
// fixtures, so neither gets in the other's way.
class TestXlsxReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QTemporaryDir temp_;

private slots:
    // QtTest calls this before the first test, so the temporary path and the trace sink are in
    // place for all of them.
    void initTestCase()
    {
        // A private temporary folder, so a left-over repair folder is ours to see.
        qputenv("TMPDIR", temp_.path().toUtf8());
        // Checks that the new path took effect; without that, the later checks for left-over
        // folders would look in the wrong place. The canonical form matters where the temporary
        // folder is reached through a symbolic link.
        QCOMPARE(QDir::tempPath(), QDir(temp_.path()).canonicalPath());
        set_sheet_trace_sink(&record_trace);
    }

    void merge_tab_renders_display_formats()
    {
        const QString path = dir_.filePath(QStringLiteral("list.xlsx"));
        write_recipient_workbook(path, false);
        const MergeFile f = read_merge_file(path);
        QCOMPARE(f.titles, QStringList({"이름", "휴대폰", "금액", "날짜", "메모"}));
        // A workbook has no text encoding to report, so the field stays empty.
        QCOMPARE(f.encoding_used, QString());
        // The amounts follow "#,##0" but gain decimals where there are any: 1234.5 shows as
        // 1,234.50. Dates come out with their time although the format names only the day, and the
        // percent format leaves 0.25 as it is.
        QCOMPARE(joined_rows(f.rows), QStringLiteral("홍길동|1012345678|1,234,567|2024-01-05 00:00:00|첫 줄\n"
                                                     "김철수|010-9876-5432|1,234.50|2024-02-29 13:45:30|0.25\n"
                                                     "||||\n"
                                                     "NA|1234567|문자|True|"));
    }

    void recipient_list_reads_every_cell_as_text()
    {
        const QString path = dir_.filePath(QStringLiteral("list.xlsx"));
        write_recipient_workbook(path, false);
        const RecipientFile f = read_recipient_file(path);
        // The title row is an ordinary row here, and numbers lose their formats. The text NA
        // counts as a missing value and becomes empty, whereas the merge tab keeps it.
        QCOMPARE(joined_rows(f.rows), QStringLiteral("이름|휴대폰|금액|날짜|메모\n"
                                                     "홍길동|1012345678|1234567|2024-01-05 00:00:00|첫 줄\n"
                                                     "김철수|010-9876-5432|1234.5|2024-02-29 13:45:30|0.25\n"
                                                     "||||\n"
                                                     "|1234567|문자|True|"));
        // The title row, the blank row and the formula row hold no mobile number.
        QCOMPARE(f.total_count, 5);
        // Of the five rows only the two with a person hold a mobile number; 1234567 in the formula
        // row is too short to be one.
        QCOMPARE(f.phone_count, 2);
        QCOMPARE(f.pairs, QVector<RecipientPair>({{"홍길동", "010-1234-5678"}, {"김철수", "010-9876-5432"}}));
        // The same people with the hyphens taken out of the numbers, so both ways of writing a
        // phone compare as equal.
        QCOMPARE(f.unique_pairs, QVector<RecipientPair>({{"홍길동", "01012345678"}, {"김철수", "01098765432"}}));
    }

    void recipient_list_loader_reads_as_the_full_read()
    {
        const QString path = dir_.filePath(QStringLiteral("loader.xlsx"));
        write_recipient_workbook(path, false);
        // An empty string means that the quick loader and the full read agree; otherwise it tells
        // where they differ, and QCOMPARE prints it.
        QCOMPARE(list_read_difference(path), QString());
        QCOMPARE(read_recipient_list(path).compact.size(), 2);
    }

    // What writers differ in, each in hand-written parts.
    void parts_data()
    {
        // The expected text has the cells of a row joined by | and the rows by line breaks, over
        // the rectangle from A1 to the last cell with a value.
        QTest::addColumn<QString>("sheet_data");
        QTest::addColumn<QStringList>("shared");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("expected");
        // An absolute target names the sheet's part from the root of the archive, where other
        // writers give it relative to the workbook's folder.
        QTest::addRow("inline strings, absolute target")
            << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>이름</t></is></c><c r=\"B1\" "
               "t=\"inlineStr\"><is><t>휴대폰</t></is></c></row>"
               "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>홍길동</t></is></c><c "
               "r=\"B2\"><v>1012345678</v></c></row>"
            << QStringList() << true << false << "이름|휴대폰\n홍길동|1012345678";
        // The three runs of a rich text make one string. The rPh element holds a reading aid in a
        // t element of its own, which would add ホン to the name if each t were taken.
        QTest::addRow("rich text runs joined, phonetic runs left out")
            << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>홍</t></r><r><rPr><b/></rPr><t>길동</t></r>"
               "<rPh sb=\"0\" eb=\"1\"><t>ホン</t></rPh></is></c></row>"
            << QStringList() << false << false << "홍길동";
        // The indexes are used in reverse, 1 and then 0, so cells filled in table order would come
        // out the wrong way round.
        QTest::addRow("shared strings")
            << "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row>"
            << QStringList({"뒤", "앞"}) << false << false << "앞|뒤";
        // Without r attributes a cell stands right of the one before it and a row below the last.
        // The second row is one cell short and is filled up to the width of the sheet.
        QTest::addRow("no references: cells follow each other")
            << "<row><c t=\"inlineStr\"><is><t>a</t></is></c><c><v>2</v></c></row><row><c><v>3</v></c></row>"
            << QStringList() << false << false << "a|2\n3|";
        // Neither row 1 nor column A has a cell with a value, yet both are part of the result: the
        // rectangle begins at A1, not at the first cell found.
        QTest::addRow("gaps from A1 to the last used cell")
            << "<row r=\"2\"><c r=\"C2\"><v>5</v></c></row><row r=\"4\"><c r=\"B4\" t=\"b\"><v>0</v></c></row>"
            << QStringList() << false << false << "||\n||5\n||\n|False|";
        // D1 and A9 have a style but no value, so the rectangle stays at one row and one column.
        QTest::addRow("styled empty cells are not used") << "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"D1\" "
                                                            "s=\"0\"/></row><row r=\"9\"><c r=\"A9\" s=\"0\"/></row>"
                                                         << QStringList() << false << false << "1";
        // A1 still takes its place in the row as an empty text; B1 shows that the cached value
        // wins over the formula's text.
        QTest::addRow("formula without a cached value is empty")
            << "<row r=\"1\"><c r=\"A1\"><f>B1*2</f></c><c r=\"B1\"><f>1+1</f><v>2</v></c></row>" << QStringList()
            << false << false << "|2";
        // _x000D_ is the format's escape for a carriage return and has to be decoded. The error
        // cell keeps its text as the file has it.
        QTest::addRow("error and formula string") << "<row r=\"1\"><c r=\"A1\" t=\"e\"><v>#N/A</v></c><c r=\"B1\" "
                                                     "t=\"str\"><f>A1</f><v>x_x000D_y</v></c></row>"
                                                  << QStringList() << false << false << "#N/A|x\ry";
        QTest::addRow("iso date cell") << "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-01-05T12:30:00</v></c></row>"
                                       << QStringList() << false << false << "2024-01-05 12:30:00";
        // Style 1 is the built-in date format 14. In the 1904 system day 43830 is day 45292 of the
        // 1900 one, 2024-01-01.
        QTest::addRow("1904 date system") << "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>43830</v></c></row>" << QStringList()
                                          << false << true << "2024-01-01 00:00:00";
        // Three ways to write characters in one text: a named entity, a numeric reference (D55C is
        // 한) and a CDATA section whose markup must stay plain text.
        QTest::addRow("entities and a CDATA section")
            << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a&amp;b&#xD55C;<![CDATA[<c>]]></t></is></c></row>"
            << QStringList() << false << false << "a&b한<c>";
    }
    void parts()
    {
        QFETCH(QString, sheet_data);
        QFETCH(QStringList, shared);
        QFETCH(bool, absolute);
        QFETCH(bool, date1904);
        QFETCH(QString, expected);
        XlsxParts p;
        p.sheet_data = sheet_data;
        p.shared = shared;
        p.absolute = absolute;
        p.date1904 = date1904;
        p.xf_formats = {0, 14};
        XlsxWorkbook wb(make_zip(xlsx_entries(p)));
        const Sheet sheet = wb.read_sheet(0);
        // The sheet lists only the cells that exist, so the gaps are filled with empty texts
        // first. Each listed cell must lie within row_count and column_count, or the indexing
        // below goes out of range.
        QVector<QStringList> rows(sheet.row_count, QStringList());
        for (QStringList& r : rows) {
            for (int c = 0; c < sheet.column_count; ++c)
                r << QString();
        }
        for (const Cell& c : sheet.cells)
            rows[int(c.row)][int(c.column)] = display_cell_text(sheet, c);
        QCOMPARE(joined_rows(rows), expected);
    }

    // Writers put extensions of their own namespace beside the elements they extend; only the part's own
    // namespace counts.
    void foreign_namespaces_data()
    {
        QTest::addColumn<QString>("sheet_data");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("expected");
        // The usual wrapper for extensions. Its x14 elements have the same local names as the
        // part's own, so a reader that drops the prefix would take them for its own.
        const QString x14 =
            QStringLiteral("<extLst><ext uri=\"{1}\" "
                           "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
                           "%1</ext></extLst>");
        // The extension's workbookPr has no date1904 attribute. If it counted, the date system
        // would fall back to 1900 and the date would be four years early.
        QTest::addRow("workbook: 1904 date system past x14:workbookPr")
            << "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>40908</v></c></row>"
            << "workbook" << x14.arg("<x14:workbookPr defaultImageDpi=\"220\"/>") << "2016-01-01 00:00:00";
        // The extension defines id 164 a second time as a date. The part's own "#,##0" has to
        // stand, so 1234 shows as 1,234.
        QTest::addRow("styles: number format past x14:numFmt")
            << "<row r=\"1\"><c r=\"A1\" s=\"2\"><v>1234</v></c></row>"
            << "styles" << x14.arg("<x14:numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>") << "1,234";
        // If this cell counted, the sheet would reach C3 and the result would have three columns
        // and two more rows.
        QTest::addRow("sheet: cells of an extension")
            << "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
            << "sheet" << x14.arg("<x14:row r=\"3\"><x14:c r=\"C3\"><x14:v>9</x14:v></x14:c></x14:row>") << "1";
        // The foreign t sits inside the cell's own text element, so the namespace has to be
        // checked at that depth as well; otherwise a question mark would follow the name.
        QTest::addRow("strings: text of another namespace")
            << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>홍길동</t><o:t xmlns:o=\"urn:other\">?</o:t>"
               "</is></c></row>"
            << "sheet" << QString() << "홍길동";
    }
    void foreign_namespaces()
    {
        QFETCH(QString, sheet_data);
        QFETCH(QString, part);
        QFETCH(QString, extra);
        QFETCH(QString, expected);
        XlsxParts p;
        p.sheet_data = sheet_data;
        p.date1904 = part == QLatin1String("workbook");
        p.xf_formats = {0, 14, 164};
        p.num_fmts = QStringLiteral("<numFmt numFmtId=\"164\" formatCode=\"#,##0\"/>");
        (part == QLatin1String("workbook") ? p.workbook_extra
         : part == QLatin1String("styles") ? p.styles_extra
                                           : p.sheet_extra) = extra;
        const QString path = write_fixture(dir_.path(), QStringLiteral("ns.xlsx"), make_zip(xlsx_entries(p)));
        const MergeFile f = read_merge_file(path);
        // The sheet's only row is taken as the titles, so the value under test is found there and
        // no data rows remain.
        QCOMPARE(f.reader_titles.join(QLatin1Char('|')), expected);
        QVERIFY(f.rows.isEmpty());
    }

    // The plain tokenizer takes a tag only when expat's handlers would see the same attributes, however many
    // the tag has (here r, the fillers, then t).
    void plain_tokenizer_sees_the_attributes_expat_sees_data()
    {
        QTest::addColumn<int>("fillers");
        // Each filler count is two below the number in the row's name, for r in front and t at the
        // end. The cases lie just below, at and just above 32.
        QTest::addRow("31 attributes") << 29;
        QTest::addRow("32 attributes") << 30;
        QTest::addRow("33 attributes") << 31;
    }
    void plain_tokenizer_sees_the_attributes_expat_sees()
    {
        QFETCH(int, fillers);
        QString attributes;
        for (int i = 0; i < fillers; ++i)
            attributes += QStringLiteral(" x%1=\"\"").arg(i);
        // t comes last on purpose: a tokenizer that gave up counting early would miss t="s" and
        // take the 1 for a number instead of a string index.
        const QByteArray rows =
            QStringLiteral("<row r=\"1\"><c r=\"A1\"%1 t=\"s\"><v>1</v></c></row>").arg(attributes).toUtf8();
        std::vector<Cell> plain;
        std::vector<Cell> expat;
        bool expat_ok = false;
        // The plain tokenizer may decline a tag, and that is a correct outcome. What it may not do
        // is accept one and then see something different.
        if (!xlsx::read_rows_both_ways(rows, false, plain, expat, expat_ok))
            return; // left to expat
        QVERIFY(expat_ok);
        QCOMPARE(plain.size(), expat.size());
        // Kind, text and number together show whether both parsers understood the cell alike;
        // sizes were compared first, so the index holds for both.
        for (std::size_t i = 0; i < plain.size(); ++i) {
            QCOMPARE(int(plain[i].kind), int(expat[i].kind));
            QCOMPARE(plain[i].text, expat[i].text);
            QCOMPARE(plain[i].number, expat[i].number);
        }
    }

    // A cell the file has without a value (a styled blank, a formula never calculated) is a cell of the
    // sheet: the merge tab keeps its row and column, the recipient list trims them.
    void valueless_cells_count_for_the_merge_tab()
    {
        // B1 is a styled blank and C1 a formula without a result, so the merge tab gets two
        // unnamed columns; A3 alone keeps the third row.
        XlsxParts p;
        p.sheet_data =
            QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>이름</t></is></c><c r=\"B1\" s=\"1\"/>"
                           "<c r=\"C1\"><f>A2&amp;\"x\"</f></c></row>"
                           "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>홍길동</t></is></c></row>"
                           "<row r=\"3\"><c r=\"A3\" s=\"1\"/></row>");
        p.xf_formats = {0, 3};
        const QString path = write_fixture(dir_.path(), QStringLiteral("valueless.xlsx"), make_zip(xlsx_entries(p)));
        const MergeFile f = read_merge_file(path);
        QCOMPARE(f.titles, QStringList({"이름", "제목없음: 1", "제목없음: 2"}));
        QCOMPARE(joined_rows(f.rows), QStringLiteral("홍길동||\n||"));
        // The same file in the recipient list shrinks to the one column and two rows that hold
        // values.
        QCOMPARE(joined_rows(read_recipient_file(path).rows), QStringLiteral("이름\n홍길동"));
    }

    // A sheet big enough to be parsed in pieces on two threads reads exactly as one parsed in one piece;
    // what pieces cannot handle falls back to the one-piece parse.
    void big_sheet_data()
    {
        QTest::addColumn<int>("variant");
        // Only the first variant suits parsing in pieces. The other two must be noticed and sent
        // back to the one-piece parse, with the result unchanged.
        QTest::addRow("numbered rows, parsed in pieces") << 0;
        QTest::addRow("a row without its number") << 1;
        QTest::addRow("row tags inside CDATA text") << 2;
    }
    void big_sheet()
    {
        QFETCH(int, variant);
        // Large enough, with three cells a row, for the sheet to be parsed in pieces.
        const int rows = 70000;
        QString data;
        data.reserve(rows * 160);
        for (int r = 1; r <= rows; ++r) {
            // Variant 2 puts what looks like a row's start tag into each text. A search for places
            // to cut the part would take it for a real row, although inside CDATA it is only
            // characters.
            const QString text =
                variant == 2 ? QStringLiteral("<![CDATA[<row r=\"1\">%1]]>").arg(r) : QStringLiteral("이름 %1").arg(r);
            // Row 50000 loses its number in variant 1, so its position follows from the row before
            // it, which a piece that begins there cannot know.
            data += (variant == 1 && r == 50000) ? QStringLiteral("<row>") : QStringLiteral("<row r=\"%1\">").arg(r);
            data += QStringLiteral("<c r=\"A%1\" t=\"inlineStr\"><is><t>%2</t></is></c><c r=\"B%1\"><v>%1</v></c>"
                                   "<c r=\"C%1\" s=\"1\"><v>%1.5</v></c></row>")
                        .arg(r)
                        .arg(text);
        }
        XlsxParts p;
        p.sheet_data = data;
        p.xf_formats = {0, 3};
        const QByteArray zip = make_zip(xlsx_entries(p));
        const Sheet sheet = XlsxWorkbook(zip).read_sheet(0);
        QCOMPARE(sheet.row_count, rows);
        QCOMPARE(sheet.column_count, 3);
        // No cell may be lost or doubled where two pieces meet. With exactly three cells a row,
        // cell 3r + c is row r, column c, which the loop below uses.
        QCOMPARE(int(sheet.cells.size()), 3 * rows);
        for (int r = 0; r < rows; ++r) {
            const Cell& name = sheet.cells[std::size_t(3 * r)];
            const Cell& amount = sheet.cells[std::size_t(3 * r + 2)];
            // Row r counted from zero is row r + 1 in the file and holds the amount (r + 1).5, so
            // the first row has 1.5. QFAIL is used by hand so that the message names the row.
            if (int(name.row) != r ||
                name.text != (variant == 2 ? QStringLiteral("<row r=\"1\">%1").arg(r + 1)
                                           : QStringLiteral("이름 %1").arg(r + 1)) ||
                display_cell_text(sheet, amount) != with_thousands(r + 1.5))
                QFAIL(qPrintable(QStringLiteral("row %1: %2").arg(r).arg(name.text)));
        }
    }

    // A big sheet rendered while its pieces are parsed gives the rectangle of texts that rendering its
    // cells gives, in both extents; cells out of order go through the cell path.
    void big_sheet_as_rows_data()
    {
        QTest::addColumn<int>("variant");
        // In variant 0 the cells come in order, which lets the texts be rendered while the pieces
        // are parsed; the other two variants break the order on purpose.
        QTest::addRow("in order, a styled blank far out") << 0;
        QTest::addRow("the first row written last") << 1;
        QTest::addRow("a row number written twice") << 2;
    }
    void big_sheet_as_rows()
    {
        QFETCH(int, variant);
        const int rows = 70000;
        QString data;
        data.reserve(rows * 160);
        // The column letter is a parameter for the text cell alone; C and D are the same for a
        // given row number. The three-argument arg() replaces all markers at once, so %2%1 becomes
        // A7 or B7.
        auto row = [&](int r, const QString& column) {
            data += QStringLiteral("<row r=\"%1\"><c r=\"%2%1\" t=\"inlineStr\"><is><t>이름 %1</t></is></c>"
                                   "<c r=\"C%1\" s=\"1\"><v>%1.5</v></c><c r=\"D%1\" s=\"2\"><v>%3</v></c></row>")
                        .arg(QString::number(r), column, QString::number(45000 + r % 7));
        };
        // Variant 1 starts at row 2 and leaves row 1 to be written at the very end.
        for (int r = variant == 1 ? 2 : 1; r <= rows; ++r)
            row(r, QStringLiteral("A"));
        // G70003 has a style and no value, two rows past an empty gap. It enlarges the extent that
        // counts such cells and leaves the other one as it was.
        if (variant == 0)
            data += QStringLiteral("<row r=\"70003\"><c r=\"G70003\" s=\"1\"/></row>");
        else
            row(variant == 1 ? 1 : rows / 2, QStringLiteral("B"));
        XlsxParts p;
        p.sheet_data = data;
        p.num_fmts = QStringLiteral("<numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>");
        p.xf_formats = {0, 3, 164};
        const XlsxWorkbook wb(make_zip(xlsx_entries(p)));
        const Sheet sheet = wb.read_sheet(0);
        // The extents differ only where cells without a value reach beyond those that have one;
        // each is tried with both tabs' renderings.
        for (const bool used : {false, true}) {
            for (const xlsx::CellRender render : {&display_cell_text, &recipient_cell_text}) {
                const int height = used ? sheet.used_row_count : sheet.row_count;
                const int width = used ? sheet.used_column_count : sheet.column_count;
                // The expected table is built the slow way from the parsed cells: a rectangle of
                // empty texts, then each cell put in its place.
                QVector<QStringList> expected(height, QStringList());
                for (QStringList& texts : expected) {
                    for (int c = 0; c < width; ++c)
                        texts.append(QString());
                }
                // Cells go in by file order, so when a position is written twice the later one
                // stays. In variant 2 row 35000 comes again with its text in column B, while C and
                // D repeat the same values.
                for (const Cell& cell : sheet.cells)
                    expected[int(cell.row)][int(cell.column)] = render(sheet, cell);
                const QVector<QStringList> got = wb.read_rows(0, render, used);
                QCOMPARE(got.size(), expected.size());
                for (int r = 0; r < got.size(); ++r) {
                    if (got[r] != expected[r])
                        QFAIL(qPrintable(QStringLiteral("row %1: %2 / %3")
                                             .arg(r)
                                             .arg(got[r].join(QLatin1Char('|')), expected[r].join(QLatin1Char('|')))));
                }
            }
        }
        // Guards the test itself: the blank in column G must really widen the extent to 7 columns,
        // or variant 0 would not try the wider rectangle. The other variants end at column D.
        QCOMPARE(sheet.used_column_count, variant == 0 ? 7 : 4);
    }

    // Texts that come back down a column, farther apart than a piece of a big sheet, are one string each:
    // a group's name and a date at the top are the very strings of the same ones at the bottom.
    void repeated_texts_share_one_string()
    {
        const int rows = 70000;
        QString data;
        data.reserve(rows * 160);
        // Groups repeat every 5 rows and dates every 7, so both together repeat every 35. The memo
        // in column B is different in every row.
        for (int r = 1; r <= rows; ++r) {
            data += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"inlineStr\"><is><t>그룹 %2</t></is></c>"
                                   "<c r=\"B%1\" t=\"inlineStr\"><is><t>메모 %1</t></is></c>"
                                   "<c r=\"C%1\" s=\"1\"><v>%3</v></c></row>")
                        .arg(QString::number(r), QString::number(r % 5), QString::number(45000 + r % 7));
        }
        XlsxParts p;
        p.sheet_data = data;
        p.num_fmts = QStringLiteral("<numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>");
        p.xf_formats = {0, 164};
        const XlsxWorkbook wb(make_zip(xlsx_entries(p)));
        const QVector<QStringList> got = wb.read_rows(0, &display_cell_text, false);
        QCOMPARE(got.size(), rows);
        const QStringList& top = got.first();
        // Index 69965 is file row 69966, and 69965 is 35 times 1999, so its group and date are
        // those of row 1.
        const QStringList& bottom = got[rows - 35]; // the same group and weekday as the first row
        QCOMPARE(bottom.at(0), top.at(0));
        QCOMPARE(bottom.at(2), top.at(2));
        // Equal texts are not enough here: both must use the same buffer. With many rows and few
        // distinct texts this is what keeps the table small in memory.
        QVERIFY(bottom.at(0).isSharedWith(top.at(0)));
        QVERIFY(bottom.at(2).isSharedWith(top.at(2)));
        QCOMPARE(bottom.at(1), QStringLiteral("메모 %1").arg(rows - 34));
    }

    // A big table of shared strings, parsed in pieces on a few threads, reads as one parsed in one piece:
    // runs joined, phonetic runs left out, escapes and references decoded; what pieces cannot take (CDATA,
    // text between the items) goes to the one-piece parse.
    void big_shared_strings_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addRow("items of every kind") << 0;
        QTest::addRow("a CDATA item") << 1;
        QTest::addRow("text between items") << 2;
    }
    void big_shared_strings()
    {
        QFETCH(int, variant);
        // One item and one cell for each index, so any item that is lost, doubled or moved where
        // pieces meet shifts the texts after it.
        const int count = 60000;
        QStringList expected;
        QString items;
        QString data;
        for (int i = 0; i < count; ++i) {
            const QString n = QString::number(i);
            // A single CDATA item in the middle of the table, whose text looks like an item's
            // start tag; cutting at that place would split a string in two.
            if (variant == 1 && i == count / 2) {
                items += QStringLiteral("<si><t><![CDATA[<si>x]]></t></si>");
                expected << QStringLiteral("<si>x");
            } else if (i % 4 == 0) {
                items += QStringLiteral("<si><t>이름 %1</t></si>").arg(n);
                expected << QStringLiteral("이름 ") + n;
            } else if (i % 4 == 1) {
                // The first run ends in a space that has to survive the joining, as has the number
                // from the second run.
                items +=
                    QStringLiteral("<si><r><rPr><b/></rPr><t>굵게 </t></r><r><t xml:space=\"preserve\">%1</t></r></si>")
                        .arg(n);
                expected << QStringLiteral("굵게 ") + n;
            } else if (i % 4 == 2) {
                // The reading aid in rPh has its own t element, which must not be added to the
                // number.
                items += QStringLiteral("<si><t>%1</t><rPh sb=\"0\" eb=\"1\"><t>ㅇ</t></rPh></si>").arg(n);
                expected << n;
            } else {
                // An entity, the format's escape for a carriage return and a character above
                // U+FFFF, which takes two UTF-16 units in a QString.
                items += QStringLiteral("<si><t>a&amp;b_x000D_&#x1F600;%1</t></si>").arg(n);
                expected << QStringLiteral("a&b\r") + QString::fromUcs4(U"\U0001F600") + n;
            }
            // Line breaks and spaces between items are harmless and ignored. In the middle of the
            // table a real word stands there instead, which belongs to no string and must not
            // appear in any.
            if (variant == 2)
                items += i == count / 2 ? QStringLiteral("stray") : QStringLiteral("\n  ");
            data += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>%2</v></c></row>").arg(i + 1).arg(n);
        }
        XlsxParts p;
        p.sheet_data = data;
        // The table is made with one marker item, which is then exchanged for the prepared XML in
        // the finished part. The replacement needs the marker's element exactly as written here.
        p.shared = QStringList{QStringLiteral("@ITEMS@")};
        ZipEntries e = xlsx_entries(p);
        for (auto& x : e) {
            if (x.first == QLatin1String("xl/sharedStrings.xml"))
                x.second.replace("<si><t>@ITEMS@</t></si>", items.toUtf8());
        }
        const Sheet sheet = XlsxWorkbook(make_zip(e)).read_sheet(0);
        QCOMPARE(int(sheet.cells.size()), count);
        for (int i = 0; i < count; ++i) {
            if (sheet.cells[std::size_t(i)].text != expected[i])
                QFAIL(qPrintable(QStringLiteral("string %1: %2").arg(i).arg(sheet.cells[std::size_t(i)].text)));
        }
    }

    // The index counts from zero in the order of the workbook, and a sheet can be asked for by its
    // name as well; without either, the first one is read.
    void sheets_in_workbook_order()
    {
        const QString path = dir_.filePath(QStringLiteral("order.xlsx"));
        lxw_workbook* wb = workbook_new(path.toUtf8().constData());
        worksheet_write_string(workbook_add_worksheet(wb, "첫째"), 0, 0, "one", nullptr);
        worksheet_write_string(workbook_add_worksheet(wb, "둘째"), 0, 0, "two", nullptr);
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
        QCOMPARE(XlsxWorkbook(path).sheet_names(), QStringList({"첫째", "둘째"}));
        QCOMPARE(read_xlsx_with_display_format(path, 1).titles, QStringList({"two"}));
        QCOMPARE(read_xlsx_with_display_format(path, QStringLiteral("첫째")).titles, QStringList({"one"}));
        QCOMPARE(read_excel_with_display_format(path).titles, QStringList({"one"}));
    }

    void damaged_drawing_is_repaired_and_leaves_no_folder()
    {
        const QString path = dir_.filePath(QStringLiteral("drawing.xlsx"));
        write_recipient_workbook(path, true);
        // Takes away the drawing itself but not xl/drawings/_rels/drawing1.xml.rels, whose path
        // does not start with this prefix. The sheet still refers to the missing drawing, which is
        // the damage to be repaired.
        remove_entries(path, QStringLiteral("xl/drawings/drawing"));
        // Opening the file without the repair must fail and name the missing part; this shows that
        // the damage is real, so the success below is the repair's work.
        try {
            XlsxWorkbook plain(path);
            QFAIL("the missing drawing went unnoticed");
        } catch (const SheetError& e) {
            QVERIFY2(e.message().contains(QLatin1String("xl/drawings/drawing1.xml")), qPrintable(e.message()));
        }
        // Start from nothing, so the checks by position below see only the lines of this one read.
        traces.clear();
        repaired_methods.clear();
        const MergeFile f = read_merge_file(path);
        QCOMPARE(f.titles, QStringList({"이름", "휴대폰", "금액", "날짜", "메모"}));
        QCOMPARE(f.rows.value(0).value(2), QStringLiteral("1,234,567"));
        // The first 18 characters are the fixed beginning of the line; what follows depends on the
        // error and is not compared.
        QCOMPARE(traces.value(0).left(18), QStringLiteral("엑셀 drawing 오류 발견: "));
        QCOMPARE(traces.value(1), QStringLiteral("drawing 정보를 제거한 임시 파일로 다시 시도합니다."));
        // The orphaned relations file has to go too, not only the reference to the drawing.
        QVERIFY(traces.contains(QStringLiteral("drawing 제거: xl/drawings/_rels/drawing1.xml.rels")));
        QCOMPARE(traces.last(), QStringLiteral("깨진 drawing을 제거하고 엑셀을 정상적으로 읽었습니다."));
        // Every entry but the drawings is there, compressed as it was.
        QMap<QString, int> expected = zip_methods(path);
        // The damaged file has lost the drawing already; leaving out what else lies under
        // xl/drawings/ gives the entries the repaired copy should have. erase() returns the next
        // position, so the loop advances only in the other branch.
        for (auto it = expected.begin(); it != expected.end();) {
            if (it.key().startsWith(QLatin1String("xl/drawings/")))
                it = expected.erase(it);
            else
                ++it;
        }
        QCOMPARE(repaired_methods, expected);
        QCOMPARE(tevano_temp_folders(), QStringList());
        // The recipient list takes the same way through the repair and must clean up after itself
        // as well.
        QCOMPARE(read_recipient_file(path).phone_count, 2);
        QCOMPARE(tevano_temp_folders(), QStringList());
    }

    void damaged_drawing_in_stored_archive()
    {
        // Entries stored without compression come through the repair as they were.
        const QString path = dir_.filePath(QStringLiteral("drawing_stored.xlsx"));
        const XlsxParts p = missing_drawing_parts(QStringLiteral("../drawings/drawing1.xml"));
        // The flag stores the entries uncompressed, so a repair that compressed everything anew
        // would show in the methods compared below.
        write_bytes(path, make_zip(xlsx_entries(p), true));
        repaired_methods.clear();
        QCOMPARE(read_xlsx_with_display_format(path).titles, QStringList({"제목"}));
        QCOMPARE(tevano_temp_folders(), QStringList());
        QMap<QString, int> expected = zip_methods(path);
        // An archive that could not be opened would give an empty map, and two empty maps would
        // compare as equal.
        QVERIFY(!expected.isEmpty());
        for (int& method : expected)
            QCOMPARE(method, int(ZIP_CM_STORE));
        QCOMPARE(repaired_methods, expected);
    }

    void other_missing_parts_are_not_repaired()
    {
        XlsxParts p;
        ZipEntries e = xlsx_entries(p);
        // The workbook still lists the sheet, but its part is gone. The repair is for drawings
        // alone, and a lost sheet must not be covered up.
        e.erase(std::remove_if(e.begin(), e.end(),
                               [](const auto& x) { return x.first == QLatin1String("xl/worksheets/sheet1.xml"); }),
                e.end());
        const QString path = dir_.filePath(QStringLiteral("nosheet.xlsx"));
        write_bytes(path, make_zip(e));
        traces.clear();
        QVERIFY_EXCEPTION_THROWN(load_workbook_safe(path), SheetError);
        // No trace line means that the repair was not even tried.
        QVERIFY(traces.isEmpty());
    }

    // Hostile input ends in a SheetError with a message, quickly and within bounded memory.
    void hostile_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("message_part");
        // Puts the given rows into an otherwise ordinary workbook, so the rows are the only thing
        // that can cause the error.
        auto with_sheet = [](const QString& data, const QStringList& shared = {}) {
            XlsxParts p;
            p.sheet_data = data;
            p.shared = shared;
            return make_zip(xlsx_entries(p));
        };
        // A sheet ends at row 1048576. The number has to be refused before a table is sized by it,
        // since one small cell would otherwise ask for a billion rows.
        QTest::addRow("billion rows") << with_sheet(QStringLiteral(
                                             "<row r=\"1000000000\"><c r=\"A1000000000\"><v>1</v></c></row>"))
                                      << "'xl/worksheets/sheet1.xml'의 행 번호가 엑셀의 한도를 넘습니다 (1000000000).";
        // XFD is the last column, number 16384, and XFE is the one after it.
        QTest::addRow("cell beyond the last column")
            << with_sheet(QStringLiteral("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")) << "셀 위치";
        QTest::addRow("shared string out of range")
            << with_sheet(QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>"), {"a"})
            << "'xl/worksheets/sheet1.xml'의 공유 문자열 번호가 범위를 벗어났습니다 (5, 문자열 1개).";
        // The index is reported with its sign, so it must not be turned into a large unsigned
        // number on the way.
        QTest::addRow("shared string index negative")
            << with_sheet(QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>"), {"a"})
            << "'xl/worksheets/sheet1.xml'의 공유 문자열 번호가 범위를 벗어났습니다 (-1, 문자열 1개).";
        QTest::addRow("cell reference without its row")
            << with_sheet(QStringLiteral("<row r=\"1\"><c r=\"A\"><v>1</v></c></row>"))
            << "'xl/worksheets/sheet1.xml'의 셀 주소가 올바르지 않습니다 (A).";
        // The file's own text is put in as it stands, place markers and all.
        QTest::addRow("cell reference holding place markers")
            << with_sheet(QStringLiteral("<row r=\"1\"><c r=\"%0%1\"><v>1</v></c></row>"))
            << "'xl/worksheets/sheet1.xml'의 셀 주소가 올바르지 않습니다 (%0%1).";
        // Three elements are still open where the rows end, so the markup around them cannot
        // match.
        QTest::addRow("truncated xml") << with_sheet(QStringLiteral("<row r=\"1\"><c r=\"A1\"><v>1")) << "XML";
        {
            XlsxParts p;
            ZipEntries e = xlsx_entries(p);
            for (auto& x : e) {
                // lol2 expands to ten copies of lol. The mere presence of a DTD has to be refused,
                // before an entity is expanded.
                if (x.first == QLatin1String("xl/worksheets/sheet1.xml"))
                    x.second = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
                               "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]><worksheet><sheetData><row><c "
                               "t=\"inlineStr\"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>";
            }
            QTest::addRow("entity expansion") << make_zip(e) << "DTD";
        }
        {
            // A prefix declared twice in the root's tag: not well-formed, whichever reader reads it.
            XlsxParts p;
            ZipEntries e = xlsx_entries(p);
            for (auto& x : e) {
                if (x.first == QLatin1String("xl/worksheets/sheet1.xml"))
                    x.second = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                               "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                               "xmlns:r=\"urn:a\" xmlns:r=\"urn:b\"><sheetData><row r=\"1\"><c r=\"A1\">"
                               "<v>1</v></c></row></sheetData></worksheet>";
            }
            QTest::addRow("prefix declared twice") << make_zip(e) << "XML";
        }
        {
            // 64 MiB of white space deflates to about 64 KiB.
            XlsxParts p;
            p.sheet_data = QString(64 << 20, QLatin1Char(' '));
            QTest::addRow("zip bomb") << make_zip(xlsx_entries(p)) << "압축 폭탄";
        }
        {
            // A 0.5 MB part: a few rows, 128 MiB of blank space, then rows that hardly compress. Over the
            // whole part the ratio looks ordinary; while the blank space arrives it does not.
            XlsxParts p;
            p.sheet_data = QStringLiteral("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>@GAP@");
            // A fixed seed makes the same letters on each run, so the size checked below does not
            // vary. The unsigned arithmetic wraps at 2^32, which the generator depends on.
            quint32 seed = 1;
            for (int r = 2; r < 9000; ++r) {
                QString noise;
                for (int i = 0; i < 48; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    // The upper bits are used because the lowest bits of such a generator repeat
                    // after a few steps and would compress well.
                    noise += QLatin1Char(char('A' + (seed >> 16) % 26));
                }
                p.sheet_data +=
                    QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"inlineStr\"><is><t>%2</t></is></c></row>")
                        .arg(r)
                        .arg(noise);
            }
            ZipEntries e = xlsx_entries(p);
            // The gap goes in as bytes after the part has been made, which avoids carrying 128 MiB
            // through a QString at two bytes a character.
            for (auto& x : e) {
                if (x.first == QLatin1String("xl/worksheets/sheet1.xml"))
                    x.second.replace("@GAP@", QByteArray(128 << 20, ' '));
            }
            const QByteArray zip = make_zip(e);
            // The case is only worth something near half a megabyte: the ratio over the whole part
            // must look ordinary, so that only a check made during unpacking can notice the blank
            // run.
            QVERIFY2(zip.size() > 400'000 && zip.size() < 600'000, qPrintable(QString::number(zip.size())));
            QTest::addRow("blank run in a 0.5 MB part") << zip << "압축 폭탄";
        }
        // The right first four bytes with no archive behind them: the signature alone must not be
        // taken for a zip file.
        QTest::addRow("not a zip") << QByteArray("PK\x03\x04 this is not an archive") << "손상된";
        // A proper zip file without a workbook in it; the message has to name the part that was
        // looked for.
        QTest::addRow("no workbook") << make_zip({{QStringLiteral("a.txt"), "a"}}) << "xl/workbook.xml";
    }
    void hostile()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, message_part);
        const QString path = write_fixture(dir_.path(), QStringLiteral("hostile.xlsx"), archive);
        // Both tabs have to refuse the file with the same cause. An empty text from load_error
        // would mean that it was read without complaint.
        for (bool merge : {false, true}) {
            const QString error = load_error(path, merge);
            QVERIFY2(!error.isEmpty() && error.contains(message_part), qPrintable(error));
        }
    }

    void empty_sheet()
    {
        // The default parts make a workbook whose sheet has no cells.
        XlsxParts p;
        const QString path = dir_.filePath(QStringLiteral("empty.xlsx"));
        write_bytes(path, make_zip(xlsx_entries(p)));
        // The tabs differ here: the recipient list has nothing to offer without rows and says so,
        // while the merge tab accepts the file as an empty table.
        try {
            read_recipient_file(path);
            QFAIL("no error");
        } catch (const SheetError& e) {
            QCOMPARE(e.message(), QStringLiteral("파일에 데이터가 없습니다."));
        }
        const MergeFile f = read_merge_file(path);
        QVERIFY(f.titles.isEmpty());
        QVERIFY(f.rows.isEmpty());
    }

    void not_a_workbook()
    {
        // Some systems export an HTML table under the name .xls. The content decides, so the
        // reader has to say that this is not an Excel file instead of calling it damaged.
        const QString path = dir_.filePath(QStringLiteral("export.xls"));
        write_bytes(path, "<html><table><tr><td>1</td></tr></table></html>");
        try {
            read_recipient_file(path);
            QFAIL("no error");
        } catch (const SheetError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("엑셀 파일 형식이 아닙니다")), qPrintable(e.message()));
        }
    }
};

// As the class is declared in this .cpp, moc's output has to be included here, below it.
TEVANO_TEST_MAIN(TestXlsxReader)
#include "test_xlsx_reader.moc"
