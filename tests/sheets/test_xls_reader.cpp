// .xls reading: BIFF8 workbooks built record by record in a compound file, through both tabs' readers,
// and damaged ones.

#include "lib/sheets/compound_file.h"
#include "lib/sheets/sheet_files.h"
#include "lib/sheets/xls_reader.h"

#include "fuzz_sheet_common.h"
#include "sheet_fixtures.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// BIFF record types as plain 16-bit values, so they pass straight to Biff::record. The underscore
// in continue_ keeps it apart from the C++ keyword.
enum : quint16 {
    formula = 0x0006,
    mulrk = 0x00BD,
    labelsst = 0x00FD,
    number = 0x0203,
    label = 0x0204,
    boolerr = 0x0205,
    string = 0x0207,
    rk = 0x027E,
    blank = 0x0201,
    mulblank = 0x00BE,
    continue_ = 0x003C,
};

// xf 0 General, 1 "#,##0", 2 "yyyy-mm-dd", 3 built-in "0", 4 built-in "0%".
const QVector<int> xf_formats = {0, 164, 165, 1, 9};
// Only the two custom formats need a text here: 0, 1 and 9 in xf_formats are built-in ids. A cell
// with xf 1 goes to id 164 and from there to "#,##0", so the two tables must change together.
const QVector<QPair<int, QString>> formats = {{164, QStringLiteral("#,##0")}, {165, QStringLiteral("yyyy-mm-dd")}};

// 64 characters, Hangul and Latin mixed. Even at one byte a character it cannot fit a record of 13
// or 24 bytes, so with those SST limits the text has to go on in following records.
QString long_memo()
{
    return QStringLiteral("아주 긴 메모입니다. ") + QStringLiteral("ABCDEFGHIJ").repeated(5) + QStringLiteral(" 끝");
}

// Titles, then the kinds of cell a writer stores, one row per kind of record.
XlsSheet list_sheet()
{
    // The cells are written in row and then column order, which rows_from_the_records relies on
    // when it expects this sheet to be rendered straight from its records. The SST indexes 0 to 5
    // are positions in list_sst().
    XlsSheet s;
    s.name = QStringLiteral("명단");
    Biff& b = s.cells;
    for (quint16 c = 0; c < 4; ++c)
        b.record(labelsst, Biff::cell(0, c, 0) + Biff::u32(c));
    b.record(label, Biff::cell(0, 4, 0) + Biff::string(QStringLiteral("메모")));
    b.record(labelsst, Biff::cell(1, 0, 0) + Biff::u32(4));
    // A mobile number kept as a number has lost its leading zero; the recipient list has to bring
    // it back as 010-1234-5678.
    b.record(number, Biff::cell(1, 1, 0) + Biff::f64(1012345678));
    b.record(number, Biff::cell(1, 2, 1) + Biff::f64(1234567));
    // Day 45292 is 2024-01-01 and .75 of a day is 18:00. The merge tab shows the date alone, as xf
    // 2 asks, while the recipient list keeps the time.
    b.record(number, Biff::cell(1, 3, 2) + Biff::f64(45292.75));
    b.record(labelsst, Biff::cell(1, 4, 0) + Biff::u32(5));
    // 1234.5 as an RK float, 123.45 as an RK integer divided by 100, 25% and 1234 as RK integers.
    b.record(rk, Biff::cell(2, 0, 1) + Biff::u32(0x40934A00));
    // Row 2 and first column 1, then an xf in front of each value, then last column 3. Bit 0 of an
    // RK asks for division by 100, so 12345 with that bit set reads as 123.45; 0x3FD00000 is the
    // upper half of the double 0.25.
    b.record(mulrk, Biff::u16(2) + Biff::u16(1) + Biff::u16(0) + Biff::u32(Biff::rk_int(12345) | 1) + Biff::u16(3) +
                        Biff::u32(Biff::rk_int(1234)) + Biff::u16(4) + Biff::u32(0x3FD00000) + Biff::u16(3));
    b.record(blank, Biff::cell(2, 4, 0));
    // Two bytes follow the cell: the value, then a flag that is 0 for a boolean and 1 for an error
    // code. This one is TRUE.
    b.record(boolerr, Biff::cell(3, 0, 0) + QByteArray("\x01\x00", 2));
    // Error code 0x2A is #N/A. The two renderings part here: the merge tab gives the code as 42,
    // the recipient list gives an empty text.
    b.record(boolerr, Biff::cell(3, 1, 0) + QByteArray("\x2A\x01", 2));
    // The cached result comes right after the cell's position and xf, and it is formatted like a
    // NUMBER cell: 99999 with xf 1 shows as 99,999.
    b.record(formula, Biff::cell(3, 2, 1) + Biff::f64(99999) + QByteArray(6, 0));
    // A result ending in FF FF is not a double; its first byte then tells the kind. Kind 0 is a
    // text, which the STRING record that follows supplies.
    b.record(formula, Biff::cell(3, 3, 0) + QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + QByteArray(6, 0));
    b.record(string, Biff::string(QStringLiteral("계산")));
    // Kind 1 is a boolean whose value sits in the third byte, here 1. It must render as the
    // BOOLERR boolean above does: 1 in the merge tab, True in the recipient list.
    b.record(formula, Biff::cell(3, 4, 0) + QByteArray("\x01\x00\x01\x00\x00\x00\xFF\xFF", 8) + QByteArray(6, 0));
    // Row 4 holds nothing but blanks, in columns 0 and 1, yet it has to come out as an empty row
    // between the formulas and the last text.
    b.record(mulblank, Biff::u16(4) + Biff::u16(0) + Biff::u16(0) + Biff::u16(0) + Biff::u16(1));
    b.record(label, Biff::cell(5, 0, 0) + Biff::string(QStringLiteral("끝")));
    return s;
}

// A byte string of Excel 5.0/95: a count (8 or 16 bit), then the text in the workbook's code page.
QByteArray byte_string(const QByteArray& bytes, bool cch16)
{
    // The 8-bit count serves format strings and sheet names and holds at most 255 bytes; cell
    // texts take the 16-bit one. The count is of encoded bytes, not characters, so a Hangul
    // syllable in code page 949 counts twice.
    return (cch16 ? Biff::u16(quint16(bytes.size())) : QByteArray(1, char(bytes.size()))) + bytes;
}

// An Excel 5.0/95 (BIFF5) workbook stream with one worksheet, its texts in `encoding` under CODEPAGE
// `codepage`: globals BOF, CODEPAGE, DATEMODE (1904), FORMAT, XF, BOUNDSHEET, EOF; then the sheet.
QByteArray biff5_workbook(int codepage, const char* encoding, const QString& sheet_name, const Biff& cells)
{
    auto text = [&](const QString& s) { return encode_text(s, encoding); };
    Biff g;
    // 0x0500 is the BIFF5 version and 0x0005 marks the workbook globals; the worksheet's BOF
    // further down has 0x0010 in the same place.
    g.record(0x0809, Biff::u16(0x0500) + Biff::u16(0x0005) + QByteArray(4, 0));
    g.record(0x0042, Biff::u16(quint16(codepage)));
    g.record(0x0022, Biff::u16(1));
    // The ids are the other way round from `formats`: here 164 is the date and 165 the amount, so
    // a BIFF5 cell with xf 1 is a date and one with xf 2 an amount.
    g.record(0x041E, Biff::u16(164) + byte_string("yyyy-mm-dd", false));
    g.record(0x041E, Biff::u16(165) + byte_string("#,##0", false));
    for (int ifmt : {0, 164, 165})
        g.record(0x00E0, Biff::u16(0) + Biff::u16(quint16(ifmt)) + QByteArray(12, 0));
    // BOUNDSHEET begins with the stream position of its sheet's BOF. The position is not known
    // yet, so remember where the field lands: the current size plus the 4 bytes of record type and
    // length.
    const int offset_at = g.size() + 4;
    g.record(0x0085, Biff::u32(0) + QByteArray(2, 0) + byte_string(text(sheet_name), false));
    g.record(0x000A, QByteArray());
    QByteArray stream = g.bytes();
    // The sheet is appended right after the globals, so their size is the position of its BOF.
    const quint32 offset = quint32(stream.size());
    // Overwrite the four zero bytes in place, lowest byte first. The length must not change, or
    // the offset just taken would be wrong.
    for (int i = 0; i < 4; ++i)
        stream[offset_at + i] = char(offset >> (8 * i));
    Biff s;
    s.record(0x0809, Biff::u16(0x0500) + Biff::u16(0x0010) + QByteArray(4, 0));
    Biff eof;
    eof.record(0x000A, QByteArray());
    return stream + s.bytes() + cells.bytes() + eof.bytes();
}

// The order is the contract with list_sheet(): 0 to 3 are titles, 4 is the name and 5 the long
// memo.
QStringList list_sst()
{
    return {QStringLiteral("이름"), QStringLiteral("휴대폰"), QStringLiteral("금액"),
            QStringLiteral("날짜"), QStringLiteral("홍길동"), long_memo()};
}

} // namespace

// QtTest runs each private slot as a test, apart from those ending in _data, which fill the rows
// for the slot of the same name. The fixture files live in dir_ and go away with the object.
class TestXlsReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString write(const QString& name, const QByteArray& bytes) { return write_fixture(dir_.path(), name, bytes); }

private slots:
    // The same workbook in the mini stream and in regular sectors, with whole and split SST records.
    void merge_tab_renders_display_formats_data()
    {
        // sst_limit is the number of bytes the fixture puts in one SST record before it goes on in
        // CONTINUE; padding is a rough byte count for the second sheet, 0 for none.
        QTest::addColumn<int>("sst_limit");
        QTest::addColumn<int>("padding");
        QTest::addRow("mini stream, SST in one record") << 8224 << 0;
        QTest::addRow("mini stream, strings split over CONTINUE") << 24 << 0;
        QTest::addRow("regular sectors, strings split over CONTINUE") << 13 << 9000;
    }
    void merge_tab_renders_display_formats()
    {
        QFETCH(int, sst_limit);
        QFETCH(int, padding);
        XlsSheet sheet = list_sheet();
        // Padding in a second sheet makes the stream pass the 4096-byte mini-stream cutoff.
        XlsSheet pad;
        pad.name = QStringLiteral("pad");
        // Each NUMBER record takes 18 bytes: 4 of header, 6 of cell and 8 of value. A padding of
        // 9000 gives 450 of them, 8100 bytes, well past the cutoff.
        for (int i = 0; i < padding / 20; ++i)
            pad.cells.record(number, Biff::cell(quint16(i), 0, 0) + Biff::f64(i));
        QVector<XlsSheet> sheets{sheet};
        if (padding)
            sheets << pad;
        const QByteArray stream = xls_workbook_stream(sheets, list_sst(), formats, xf_formats, false, sst_limit);
        // Makes sure the row tests the storage its name promises; otherwise a change to the list
        // could move a case over the cutoff unseen.
        QCOMPARE(stream.size() >= 4096, padding > 0);
        const QString path = write(QStringLiteral("list.xls"), compound_file(stream));

        const MergeFile m = read_merge_file(path);
        QCOMPARE(m.titles, QStringList({"이름", "휴대폰", "금액", "날짜", "메모"}));
        // Format "0%" is not applied: 0.25 stays 0.25 in the merge tab too. The row of blanks and
        // the empty last columns are kept.
        QCOMPARE(joined_rows(m.rows), QStringLiteral("홍길동|1012345678|1,234,567|2024-01-01|") + long_memo() +
                                          QStringLiteral("\n1,234.50|123.45|1234|0.25|\n"
                                                         "1|42|99,999|계산|1\n"
                                                         "||||\n"
                                                         "끝||||"));
        // The recipient list keeps the title row as an ordinary first row, so mid(1) leaves it out
        // of the comparison. Number formats are ignored here: 1234567 has no separators.
        const RecipientFile r = read_recipient_file(path);
        QCOMPARE(joined_rows(r.rows.mid(1)), QStringLiteral("홍길동|1012345678|1234567|2024-01-01 18:00:00|") +
                                                 long_memo() +
                                                 QStringLiteral("\n1234.5|123.45|1234|0.25|\n"
                                                                "True||99999|계산|True\n"
                                                                "||||\n"
                                                                "끝||||"));
        // Ten digits beginning with 10 are taken as a mobile number without its zero. No other row
        // yields a pair.
        QCOMPARE(r.pairs, QVector<RecipientPair>({{"홍길동", "010-1234-5678"}}));
        // All six rows count, the titles and the blank row among them.
        QCOMPARE(r.total_count, 6);
    }

    void sheets_in_boundsheet_order_and_1904_dates()
    {
        XlsSheet first;
        first.name = QStringLiteral("첫째");
        // The 1904 system starts 1462 days after the 1900 one: 43830 + 1462 = 45292, which is
        // 2024-01-01. Read in the wrong system, the date would be four years off.
        first.cells.record(number, Biff::cell(0, 0, 2) + Biff::f64(43830));
        XlsSheet second;
        second.name = QStringLiteral("둘째");
        second.cells.record(label, Biff::cell(0, 0, 0) + Biff::string(QStringLiteral("two")));
        const QByteArray file = compound_file(xls_workbook_stream({first, second}, {}, formats, xf_formats, true));
        QCOMPARE(xls_sheet_names(file), QStringList({"첫째", "둘째"}));
        const QString path = write(QStringLiteral("two.xls"), file);
        // A sheet's first row becomes the titles, so a single cell is enough to see which sheet
        // was read and how its value was formatted.
        QCOMPARE(read_xls_with_display_format(path, 0).titles, QStringList({"2024-01-01"}));
        QCOMPARE(read_xls_with_display_format(path, 1).titles, QStringList({"two"}));
        QCOMPARE(read_excel_with_display_format(path, 1).titles, QStringList({"two"}));
        // The extension does not decide: an .xls saved under .xlsx reads too.
        QCOMPARE(read_merge_file(write(QStringLiteral("two.xlsx"), file)).titles, QStringList({"2024-01-01"}));
    }

    void empty_title_is_unnamed()
    {
        XlsSheet s;
        s.name = QStringLiteral("s");
        s.cells.record(label, Biff::cell(0, 0, 0) + Biff::string(QStringLiteral("a")));
        // Column 1 has a cell with an empty text and column 2 has no cell at all. Both must end up
        // as unnamed titles, numbered by their zero-based column.
        s.cells.record(label, Biff::cell(0, 1, 0) + Biff::string(QString()));
        s.cells.record(label, Biff::cell(0, 3, 0) + Biff::string(QStringLiteral("d")));
        s.cells.record(label, Biff::cell(1, 0, 0) + Biff::string(QStringLiteral("x")));
        const MergeFile m =
            read_merge_file(write(QStringLiteral("unnamed.xls"), compound_file(xls_workbook_stream({s}, {}, {}, {0}))));
        // The reader's own names are kept beside the Korean ones shown to the user, and the two
        // lists must stay aligned by column.
        QCOMPARE(m.reader_titles, QStringList({"a", "Unnamed: 1", "Unnamed: 2", "d"}));
        QCOMPARE(m.titles, QStringList({"a", "제목없음: 1", "제목없음: 2", "d"}));
        QCOMPARE(m.rows, QVector<QStringList>({{"x", "", "", ""}}));
    }

    // BLANK and MULBLANK cells hold no value but are cells of the sheet: the merge tab keeps their rows
    // and columns, the recipient list trims them.
    void blank_cells_count_for_the_merge_tab()
    {
        XlsSheet s;
        s.name = QStringLiteral("s");
        s.cells.record(label, Biff::cell(0, 0, 0) + Biff::string(QStringLiteral("a")));
        s.cells.record(label, Biff::cell(0, 1, 0) + Biff::string(QStringLiteral("b")));
        // Two blanks in the title row, columns 2 and 3. They widen the merge tab's table to four
        // columns although no text stands there.
        s.cells.record(mulblank, Biff::u16(0) + Biff::u16(2) + Biff::u16(1) + Biff::u16(1) + Biff::u16(3));
        s.cells.record(label, Biff::cell(1, 0, 0) + Biff::string(QStringLiteral("x")));
        // Row 2 has no record at all; this blank in row 3 makes the merge tab keep both rows.
        s.cells.record(blank, Biff::cell(3, 0, 1));
        const QString path =
            write(QStringLiteral("blank.xls"), compound_file(xls_workbook_stream({s}, {}, formats, xf_formats)));
        const MergeFile m = read_merge_file(path);
        QCOMPARE(m.titles, QStringList({"a", "b", "제목없음: 2", "제목없음: 3"}));
        QCOMPARE(joined_rows(m.rows), QStringLiteral("x|||\n|||\n|||"));
        // Trimmed to the cells with values: two rows and two columns, with the empty place beside
        // x kept.
        QCOMPARE(joined_rows(read_recipient_file(path).rows), QStringLiteral("a|b\nx|"));
    }

    // Numbers and texts beyond the first two columns, a number in either column, a repeat.
    void recipient_list_loader_reads_as_the_full_read()
    {
        XlsSheet s;
        s.name = QStringLiteral("s");
        const QStringList names = {QStringLiteral("홍길동"), QStringLiteral("김철수"), QStringLiteral("메모")};
        for (quint16 r = 0; r < 4; ++r) {
            // Names and numbers trade columns on every other row, so the loader has to find the
            // number in either of the first two. In odd rows the name in column 1 is also written
            // before the number in column 0.
            const quint16 name_column = r % 2;
            s.cells.record(label, Biff::cell(r, name_column, 0) + Biff::string(names.value(r % 3)));
            s.cells.record(number, Biff::cell(r, 1 - name_column, 0) + Biff::f64(1012345670 + r % 3));
            s.cells.record(number, Biff::cell(r, 2, 0) + Biff::f64(1234.5 * r));
            s.cells.record(label, Biff::cell(r, 3, 0) + Biff::string(QStringLiteral("비고")));
        }
        const QString path =
            write(QStringLiteral("loader.xls"), compound_file(xls_workbook_stream({s}, {}, formats, xf_formats)));
        QCOMPARE(list_read_difference(path), QString());
        // Row 3 repeats the name and number of row 0 with the columns swapped, so four rows leave
        // three recipients.
        QCOMPARE(read_recipient_list(path).compact.size(), 3);
    }

    // Rows rendered as the records are read are the rows of the sheet read whole, for both renderings and
    // both extents; a sheet whose cells are out of order or repeat a position goes the general way.
    void rows_from_the_records_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("from_records");
        QTest::addColumn<bool>("also_in_parts"); // when they differ, in parts it may go either way
        const QStringList sst = list_sst();
        QTest::newRow("every kind of record")
            << compound_file(xls_workbook_stream({list_sheet()}, sst, formats, xf_formats)) << true << true;
        // Each entry is a record type in two bytes, low byte first, followed by the body; the
        // length is left to Biff::record. The workbook has one shared string, so index 0 is the
        // only valid one.
        auto sheet_of = [](const QVector<QByteArray>& records) {
            XlsSheet s;
            s.name = QStringLiteral("s");
            for (const QByteArray& r : records)
                s.cells.record(quint16(uchar(r[0]) | uchar(r[1]) << 8), r.mid(2));
            return compound_file(xls_workbook_stream({s}, {QStringLiteral("공유")}, formats, xf_formats));
        };
        auto rec = [](quint16 type, const QByteArray& body) { return Biff::u16(type) + body; };
        const QByteArray a = rec(label, Biff::cell(0, 0, 0) + Biff::string(QStringLiteral("a")));
        const QByteArray far_number = rec(number, Biff::cell(4, 2, 1) + Biff::f64(1234567));
        const QByteArray shared = rec(labelsst, Biff::cell(2, 1, 0) + Biff::u32(0));
        // A formula that promises a text without bringing it. Its cell cannot be finished until a
        // STRING record turns up, which the next cases delay.
        const QByteArray text_formula =
            rec(formula, Biff::cell(1, 0, 0) + QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + QByteArray(6, 0));
        const QByteArray its_text = rec(string, Biff::string(QStringLiteral("N/A")));
        QTest::newRow("gaps, a shared text, a far styled blank")
            << sheet_of({a, shared, far_number, rec(blank, Biff::cell(7, 5, 1))}) << true << true;
        QTest::newRow("a formula's text after the next cell")
            << sheet_of({a, text_formula, shared, its_text, far_number}) << true << false;
        // 28 NUMBER records of 18 bytes, 504 bytes in all, stand between the formula and its text.
        // That is more than the 100 and 300 byte parts used below, so the two can fall into
        // different parts.
        QVector<QByteArray> far_text = {a, text_formula};
        for (quint16 r = 2; r < 30; ++r)
            far_text << rec(number, Biff::cell(r, 1, 0) + Biff::f64(r));
        far_text << its_text;
        QTest::newRow("a formula's text far after it") << sheet_of(far_text) << true << false;
        QVector<QByteArray> many;
        for (quint16 r = 0; r < 40; ++r) {
            many << rec(number, Biff::cell(r, 0, quint16(r % 3)) + Biff::f64(r * 1.5))
                 << rec(formula,
                        Biff::cell(r, 2, 0) + QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + QByteArray(6, 0))
                 << rec(string, Biff::string(QStringLiteral("행 %1").arg(r)))
                 << rec(labelsst, Biff::cell(r, 3, 0) + Biff::u32(0));
            // Rows 3, 10, 17, 24, 31 and 38 get a blank in column 6. None of them ends in 9, so
            // none also gets the MULRK in columns 4 and 5, which would put the columns out of
            // order.
            if (r % 7 == 3)
                many << rec(blank, Biff::cell(r, 6, 1));
            // The nested BOF and EOF have to be skipped as a pair. If they were not, the inner
            // cell at row 0 would land in the sheet, or the inner EOF would end it at row 20.
            if (r == 20) // an embedded chart's substream
                many << rec(0x0809, Biff::u16(0x0600) + Biff::u16(0x0020) + QByteArray(4, 0))
                     << rec(number, Biff::cell(0, 0, 0) + Biff::f64(9)) << rec(0x000A, QByteArray());
            if (r % 10 == 9)
                many << rec(mulrk, Biff::u16(r) + Biff::u16(4) + Biff::u16(0) + Biff::u32(Biff::rk_int(7)) +
                                       Biff::u16(1) + Biff::u32(Biff::rk_int(8)) + Biff::u16(5));
        }
        QTest::newRow("many rows, a chart between") << sheet_of(many) << true << true;
        // Rendering from the records needs positions that strictly rise. The cases from here on
        // break that or hold a bad index, and no split into parts may change the answer.
        QTest::newRow("rows out of order") << sheet_of({far_number, a, shared}) << false << false;
        QTest::newRow("columns out of order")
            << sheet_of({rec(number, Biff::cell(0, 3, 0) + Biff::f64(2)), a}) << false << false;
        QTest::newRow("a position twice")
            << sheet_of({a, shared, rec(number, Biff::cell(2, 1, 0) + Biff::f64(7))}) << false << false;
        QTest::newRow("a shared text out of range")
            << sheet_of({a, rec(labelsst, Biff::cell(1, 0, 0) + Biff::u32(9))}) << false << false;
    }

    void rows_from_the_records()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, from_records);
        QFETCH(bool, also_in_parts);
        // Stays empty for the shared text out of range, where the whole read throws. It is
        // dereferenced only when rows came back, and the comparison before that has already ended
        // the test if they should not have.
        std::optional<Sheet> sheet;
        try {
            sheet = read_xls_sheet(file, 0);
        } catch (const SheetError&) {
        }
        // In one part, and in parts read on threads of their own, parted at various records.
        for (qint64 part_bytes : {xls_part_bytes, qint64(1), qint64(100), qint64(300)}) {
            for (auto render : {&display_cell_text, &recipient_cell_text}) {
                for (bool used : {false, true}) {
                    // No value means the sheet has to go the general way; it is an answer, not a
                    // failure.
                    const std::optional<QVector<QStringList>> rows = read_xls_rows(file, 0, render, used, part_bytes);
                    // Read in one part the outcome is fixed. In smaller parts a formula may be cut
                    // off from its text, so those cases may go either way, but rows that do come
                    // back must still be right.
                    if (part_bytes == xls_part_bytes || from_records == also_in_parts)
                        QCOMPARE(bool(rows), from_records);
                    if (rows)
                        QCOMPARE(*rows, rendered_rows(*sheet, render, used));
                }
            }
        }
    }

    // Excel 5.0/95 workbooks: texts in the workbook's code page, 8-bit FORMAT strings, the 1904 system.
    void excel_95_workbook_data()
    {
        QTest::addColumn<int>("codepage");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("memo");
        // 똠 lies outside KS X 1001 and only exists in the extension of code page 949, so a plain
        // EUC-KR decoder would fail on it.
        QTest::addRow("949") << 949 << "windows-949-2000"
                             << "홍길동"
                             << "똠방각하 메모";
        // The euro sign is byte 0x80 in windows-1252 and a control character in Latin-1, which
        // tells the two apart.
        QTest::addRow("1252") << 1252 << "windows-1252"
                              << "Zoë"
                              << "café €5";
        QTest::addRow("932") << 932 << "windows-31j"
                             << "山田太郎"
                             << "メモ";
    }
    void excel_95_workbook()
    {
        QFETCH(int, codepage);
        QFETCH(QString, encoding);
        QFETCH(QString, name);
        QFETCH(QString, memo);
        // A named copy: the lambda and the workbook builder use its char pointer, so it has to
        // live to the end of the test.
        const QByteArray enc = encoding.toLatin1();
        auto text = [&](const QString& s) { return encode_text(s, enc.constData()); };
        Biff b;
        // ASCII titles have the same bytes in each of the three code pages and need no encoding.
        const char* titles[] = {"name", "date", "amount", "memo"};
        for (quint16 c = 0; c < 4; ++c)
            b.record(label, Biff::cell(0, c, 0) + byte_string(titles[c], true));
        b.record(label, Biff::cell(1, 0, 0) + byte_string(text(name), true));
        b.record(number, Biff::cell(1, 1, 1) + Biff::f64(40908)); // 2016-01-01 in the 1904 system
        b.record(number, Biff::cell(1, 2, 2) + Biff::f64(1234567));
        // A text with formatting runs: after the text come a count of one and a single two-byte
        // run, which must not leak into the cell's text.
        b.record(0x00D6, Biff::cell(1, 3, 0) + byte_string(text(memo), true) + QByteArray(1, 1) + QByteArray(2, 0));
        b.record(formula, Biff::cell(2, 0, 0) + QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + QByteArray(6, 0));
        b.record(string, byte_string(text(memo), true));
        // A blank one column past the titles: the merge tab gains a fifth, unnamed column.
        b.record(blank, Biff::cell(2, 4, 0));
        // Workbooks of this age keep their stream under "Book" instead of "Workbook", so the
        // reader has to look for both names.
        const QByteArray file =
            compound_file(biff5_workbook(codepage, enc.constData(), name, b), false, QStringLiteral("Book"));
        QCOMPARE(xls_sheet_names(file), QStringList({name}));
        const QString path = write(QStringLiteral("excel95.xls"), file);
        const MergeFile m = read_merge_file(path);
        QCOMPARE(m.titles, QStringList({"name", "date", "amount", "memo", "제목없음: 4"}));
        QCOMPARE(joined_rows(m.rows), name + QStringLiteral("|2016-01-01|1,234,567|") + memo + QStringLiteral("|\n") +
                                          memo + QStringLiteral("||||"));
        QCOMPARE(joined_rows(read_recipient_file(path).rows.mid(1, 1)),
                 name + QStringLiteral("|2016-01-01 00:00:00|1234567|") + memo);
    }

    void excel_95_text_outside_its_code_page()
    {
        Biff b;
        // 0xFF begins no character in code page 949. The literal is split because a hex escape
        // would otherwise swallow the "cd" after it.
        b.record(label, Biff::cell(0, 0, 0) + byte_string("ab\xFF"
                                                          "cd",
                                                          true));
        const QString path =
            write(QStringLiteral("bad95.xls"),
                  compound_file(biff5_workbook(949, "windows-949-2000", QStringLiteral("s"), b), false, "Book"));
        // The text must not be replaced by substitutes in silence; the error has to name the code
        // page.
        const QString error = load_error(path, true);
        QVERIFY2(error.contains(QLatin1String("949")), qPrintable(error));
    }

    void damaged_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message_part");
        const QByteArray good_stream = xls_workbook_stream({list_sheet()}, list_sst(), formats, xf_formats);
        QByteArray big_stream = good_stream;
        // Zeros after the last EOF leave the workbook itself alone but push the stream past 4096
        // bytes, so its sectors come from the regular chain instead of the mini stream.
        big_stream.append(QByteArray(5000, 0));
        QTest::addRow("looping sector chain") << compound_file(big_stream, true) << "순환";
        QTest::addRow("looping mini chain") << compound_file(good_stream, true) << "순환";
        const QByteArray big = compound_file(big_stream);
        // Half of the sectors the chains refer to are gone, so following them runs past the end of
        // the file.
        QTest::addRow("file cut short") << big.left(big.size() / 2) << "손상된 .xls";
        QTest::addRow("header only") << big.left(512) << "손상된 .xls";
        {
            QByteArray s = good_stream;
            s.chop(3); // the sheet's EOF record loses its length
            // The stream now ends in 0A 0A 00 FF: a record header that announces 0xFF00 bytes with
            // nothing behind it.
            s.append(QByteArray::fromHex("0a00ff"));
            QTest::addRow("truncated record") << compound_file(s) << "잘렸습니다";
        }
        {
            XlsSheet sheet = list_sheet();
            // The table has six strings, so index 1000 is far outside it.
            sheet.cells.record(labelsst, Biff::cell(9, 0, 0) + Biff::u32(1000));
            QTest::addRow("shared string out of range")
                << compound_file(xls_workbook_stream({sheet}, list_sst(), formats, xf_formats)) << "공유 문자열";
        }
        {
            // The first failure in the file is the one reported, also when a later record is cut short.
            XlsSheet sheet = list_sheet();
            sheet.cells.record(labelsst, Biff::cell(9, 0, 0) + Biff::u32(1000));
            QByteArray s = xls_workbook_stream({sheet}, list_sst(), formats, xf_formats);
            s.chop(3);
            s.append(QByteArray::fromHex("0a00ff"));
            QTest::addRow("shared string out of range, then a record cut short") << compound_file(s) << "공유 문자열";
        }
        {
            Biff sst;
            // The string claims 500 characters but only the five of "short" follow, and no
            // CONTINUE record supplies the rest.
            sst.record(0x00FC, Biff::u32(1) + Biff::u32(1) + Biff::u16(500) + QByteArray(1, 0) + "short");
            XlsSheet sheet = list_sheet();
            QByteArray s = xls_workbook_stream({sheet}, {}, formats, xf_formats);
            // Put the broken SST in front of the globals' EOF.
            const int eof = s.indexOf(QByteArray::fromHex("0a000000") + QByteArray::fromHex("0908"));
            // Everything behind the insertion shifts, but BOUNDSHEET still points to the old
            // place. The copy taken next keeps that mismatch for the second case.
            s.insert(eof, sst.bytes());
            const QByteArray unmoved = s;
            const int boundsheet = s.indexOf(QByteArray::fromHex("8500"));
            // The sheet moved by the SST's size.
            const quint32 old = qFromLittleEndian<quint32>(s.constData() + boundsheet + 4);
            // Adding the inserted size makes the offset point to the sheet's BOF again, so in this
            // case the SST is the only thing wrong.
            const quint32 moved = old + quint32(sst.size());
            for (int i = 0; i < 4; ++i)
                s[boundsheet + 4 + i] = char((moved >> (8 * i)) & 0xFF);
            QTest::addRow("string longer than its record") << compound_file(s) << "잘렸";
            // The sheet's position no longer holds its BOF: the strings, earlier in the file, are reported.
            QTest::addRow("string longer than its record, sheet out of place")
                << compound_file(unmoved) << "문자열이 잘렸습니다";
        }
        {
            Biff old;
            // Version 0x0400 is older than the two layouts read here and gets a message of its own
            // instead of a general one about damage.
            old.record(0x0809, Biff::u16(0x0400) + Biff::u16(5) + QByteArray(4, 0));
            QTest::addRow("BIFF4") << compound_file(old.bytes()) << "옛 .xls";
        }
        {
            Biff locked;
            locked.record(0x0809, Biff::u16(0x0600) + Biff::u16(5) + QByteArray(12, 0));
            // FILEPASS right after BOF marks an encrypted workbook. The reader has to stop there,
            // because the record bodies that follow would be unreadable.
            locked.record(0x002F, Biff::u16(1) + QByteArray(52, 0));
            QTest::addRow("encrypted") << compound_file(locked.bytes()) << "암호";
        }
        {
            QByteArray f = big;
            // The header holds the sector size as a power of two at 0x1E: 0x0014 asks for sectors
            // of 2^20 bytes, 1 MiB, where 9 for 512 bytes is usual.
            f.replace(0x1E, 2, QByteArray::fromHex("1400"));
            QTest::addRow("absurd sector size") << f << "섹터 크기";
        }
        // The right signature, then zeros beyond the length of a header: the file passes for a
        // compound file but has no usable structure.
        QTest::addRow("no workbook stream")
            << QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, 0) << "손상된 .xls";
    }
    void damaged()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, message_part);
        const QString path = write(QStringLiteral("damaged.xls"), file);
        // Both tabs must report the damage, and with the same cause.
        for (bool merge : {false, true}) {
            const QString error = load_error(path, merge);
            QVERIFY2(!error.isEmpty() && error.contains(message_part), qPrintable(error));
        }
    }
};

// A Q_OBJECT class declared in a .cpp needs moc's output included in that same file, after the
// class.
TEVANO_TEST_MAIN(TestXlsReader)
#include "test_xls_reader.moc"
