// The renderings of cells as text: number texts, dates, format classification, both tabs' rules.

#include "lib/sheets/cell_text.h"

#include "test_support.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Feeds numbers, serials and format codes straight to the text functions, then builds whole cells
// in memory to compare recipient_cell_text with display_cell_text; no spreadsheet file is read.
// For a pair such as classify_data and classify, Qt Test runs the _data slot first and then calls
// the other slot once per row. QFETCH finds a column by its name, so names and types must agree
// between the two slots. The last pair joins the rules checked separately before it: the recipient
// text ignores digit grouping and drops missing marks, while the display text follows the cell's
// format and the kind of source.
class TestSheetText : public QObject {
    Q_OBJECT

private slots:
    // The expected text is the shortest one that reads back as the same double, so the digits are
    // neither padded nor rounded to a fixed count.
    void shortest_decimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addRow("quarter") << 0.25 << "0.25";
        QTest::addRow("four decimals") << 1234.5678 << "1234.5678";
        QTest::addRow("tenth") << 0.1 << "0.1";
        // The sum is not the double nearest to 0.3, and 17 digits are needed to tell the two
        // apart.
        QTest::addRow("float noise kept") << 0.1 + 0.2 << "0.30000000000000004";
        // Below 0.0001 the text switches to an exponent of at least two digits; 0.0001 itself,
        // further down, is still written out.
        QTest::addRow("small uses exponent") << 1e-05 << "1e-05";
        QTest::addRow("small with digits") << 1.5e-07 << "1.5e-07";
        QTest::addRow("limit of fixed") << 0.0001 << "0.0001";
        QTest::addRow("negative") << -2.5 << "-2.5";
        QTest::addRow("large fraction") << 123456789012.5 << "123456789012.5";
    }
    void shortest_decimals()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(shortest_decimal(value), text);
    }

    // The two columns treat a fraction differently: the plain text keeps its shortest digits,
    // while the grouped text has exactly two decimals. Whole numbers get no decimal point in
    // either.
    void whole_and_thousands_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("grouped");
        QTest::addRow("phone without its zero") << 1012345678.0 << "1012345678"
                                                << "1,012,345,678";
        QTest::addRow("1234567") << 1234567.0 << "1234567"
                                 << "1,234,567";
        QTest::addRow("fraction gets two decimals") << 1234.5 << "1234.5"
                                                    << "1,234.50";
        // Grouping also rounds: 1234.567 loses its third decimal and becomes 1,234.57, while the
        // plain text keeps it.
        QTest::addRow("rounding to two") << 1234.567 << "1234.567"
                                         << "1,234.57";
        QTest::addRow("small whole") << 12.0 << "12"
                                     << "12";
        QTest::addRow("zero") << 0.0 << "0"
                              << "0";
        // -0.0 equals 0.0 but carries a sign bit, which would print as -0 if it were not dropped.
        QTest::addRow("negative zero") << -0.0 << "0"
                                       << "0";
        QTest::addRow("negative") << -1234567.0 << "-1234567"
                                  << "-1,234,567";
        QTest::addRow("negative fraction") << -1234.5 << "-1234.5"
                                           << "-1,234.50";
        // 1e20 is whole and exactly representable as a double but too large for a 64-bit integer,
        // so a conversion through one would overflow.
        QTest::addRow("beyond 2^53") << 1e20 << "100000000000000000000"
                                     << "100,000,000,000,000,000,000";
        QTest::addRow("fraction below one") << 0.25 << "0.25"
                                            << "0.25";
    }
    void whole_and_thousands()
    {
        QFETCH(double, value);
        QFETCH(QString, plain);
        QFETCH(QString, grouped);
        QCOMPARE(whole_or_shortest(value), plain);
        QCOMPARE(with_thousands(value), grouped);
    }

    // In the 1900 system serial 1 is 1900-01-01; in the 1904 system serial 0 is 1904-01-01. The
    // duration flag makes the same number a length of time, with no calendar involved.
    void excel_datetime_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<bool>("duration");
        QTest::addColumn<QString>("text");
        QTest::addRow("date alone") << 45292.0 << false << false << "2024-01-01 00:00:00";
        QTest::addRow("date and time") << 45292.5 << false << false << "2024-01-01 12:00:00";
        // A serial below 1 has no day part, so only the time is printed: 0.75 of 24 hours is
        // 18:00:00.
        QTest::addRow("time of day") << 0.75 << false << false << "18:00:00";
        // Half a second prints as six digits of microseconds. Near 45292 a double resolves only
        // about 0.6 microseconds, so a fraction that is cut instead of rounded could come out as
        // .499999.
        QTest::addRow("millisecond") << 45292.0 + 0.5 / 86400.0 << false << false << "2024-01-01 00:00:00.500000";
        // Serial 60 stands for 29 February 1900, a day that did not exist. That is why 59 and 61
        // are neighbouring dates, and why the day offset differs by one on the two sides of 60.
        QTest::addRow("before the leap day that never was") << 59.0 << false << false << "1900-02-28 00:00:00";
        QTest::addRow("after it") << 61.0 << false << false << "1900-03-01 00:00:00";
        QTest::addRow("first day") << 1.0 << false << false << "1900-01-01 00:00:00";
        QTest::addRow("1904 system") << 0.0 + 1.0 << true << false << "1904-01-02 00:00:00";
        // The two systems lie 1462 days apart: 45292 - 1462 = 43830, the same 2024-01-01 as in the
        // first row.
        QTest::addRow("1904 same date") << 43830.0 << true << false << "2024-01-01 00:00:00";
        // 2.5 / 24 is two and a half hours. The hours of a duration have no leading zero, and the
        // next row shows the plural for more than one day.
        QTest::addRow("duration") << 1.0 + 2.5 / 24 << false << true << "1 day, 2:30:00";
        QTest::addRow("durations") << 3.0 << false << true << "3 days, 0:00:00";
        QTest::addRow("duration below a day") << 2.5 / 24 << false << true << "2:30:00";
        // The days are rounded down and the rest stays positive: -0.25 is -1 day plus 0.75 of a
        // day, which is 18 hours.
        QTest::addRow("negative duration") << -0.25 << false << true << "-1 day, 18:00:00";
        // A serial beyond the calendar becomes an error text, not a wrapped or clamped date.
        QTest::addRow("out of range") << 1e9 << false << false << "#VALUE!";
    }
    void excel_datetime()
    {
        QFETCH(double, serial);
        QFETCH(bool, date1904);
        QFETCH(bool, duration);
        QFETCH(QString, text);
        QCOMPARE(excel_datetime_text(serial, date1904, duration), text);
    }

    // Unlike excel_datetime_text, this function gives a date and never a time, even when the
    // serial has nothing but a time.
    void xls_date_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("text");
        QTest::addRow("date") << 45292.0 << false << "2024-01-01";
        QTest::addRow("date with time shows the date") << 45292.75 << false << "2024-01-01";
        // Serial 1 is 1900-01-01, so day 0 is the day before it. In the 1904 system day 0 is the
        // first day itself, as the next row shows.
        QTest::addRow("time alone: day 0 of 1900") << 0.5 << false << "1899-12-31";
        QTest::addRow("time alone: day 0 of 1904") << 0.5 << true << "1904-01-01";
        QTest::addRow("1904") << 43830.0 << true << "2024-01-01";
        QTest::addRow("unconvertible") << 1e12 << false << "";
    }
    void xls_date()
    {
        QFETCH(double, serial);
        QFETCH(bool, date1904);
        QFETCH(QString, text);
        QCOMPARE(xls_date_text(serial, date1904), text);
    }

    // Letters such as d, m, y, h and s make a format a date only where they act as codes, not
    // where they are quoted, escaped or part of a colour name.
    void classify_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("thousands");
        // The enum values travel as int, a type that QTest::addColumn accepts without registering
        // NumberFormat::Kind with Qt.
        const int plain = int(NumberFormat::Kind::Plain);
        const int date = int(NumberFormat::Kind::Date);
        const int duration = int(NumberFormat::Kind::Duration);
        QTest::addRow("General") << "General" << plain << false;
        QTest::addRow("#,##0") << "#,##0" << plain << true;
        QTest::addRow("percent") << "0%" << plain << false;
        QTest::addRow("quoted letters are text") << "#,##0\"원\"" << plain << true;
        // The d, y and s of "days" are inside quotes; counted as codes, they would turn a plain
        // number into a date.
        QTest::addRow("quoted d m y") << "0 \"days\"" << plain << false;
        QTest::addRow("escaped letter") << "0\\h" << plain << false;
        // Red contains a d, so a colour in brackets has to be skipped. Brackets cannot be skipped
        // blindly, though: [h] further down is what makes a format a duration.
        QTest::addRow("colour") << "[Red]0.00" << plain << false;
        QTest::addRow("iso date") << "yyyy-mm-dd" << date << false;
        QTest::addRow("korean date") << "yyyy\"년\" m\"월\" d\"일\"" << date << false;
        QTest::addRow("locale prefix") << "[$-412]yyyy-mm-dd" << date << false;
        QTest::addRow("time") << "h:mm:ss" << date << false;
        QTest::addRow("elapsed hours") << "[h]:mm:ss" << duration << false;
        // The thousands flag reports the comma even in a date format, so kind has to be tested
        // before the flag is used for grouping.
        QTest::addRow("date with comma") << "mmm d, yyyy" << date << true;
        // Only the section before the first semicolon counts; the yyyy after it would otherwise
        // make this a date.
        QTest::addRow("second section ignored") << "0;[Red]yyyy" << plain << false;
    }
    void classify()
    {
        QFETCH(QString, code);
        QFETCH(int, kind);
        QFETCH(bool, thousands);
        const NumberFormat f = classify_number_format(code);
        QCOMPARE(int(f.kind), kind);
        QCOMPARE(f.thousands, thousands);
    }

    // One cell, both renderings, with both sources' rules.
    void renderings_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<QString>("display");
        const int xlsx = int(SheetSource::Xlsx);
        const int xls = int(SheetSource::Xls);
        const int number = int(CellKind::Number);
        const int boolean = int(CellKind::Boolean);
        const int error = int(CellKind::Error);
        const int text = int(CellKind::Text);
        // The recipient text leaves out the separators that the format asks for, so a phone number
        // or an amount stays plain digits.
        QTest::addRow("xlsx #,##0 whole") << xlsx << number << 1234567.0 << ""
                                          << "#,##0"
                                          << "1234567"
                                          << "1,234,567";
        QTest::addRow("xlsx 0 whole") << xlsx << number << 1234567.0 << ""
                                      << "0"
                                      << "1234567"
                                      << "1234567";
        QTest::addRow("xlsx #,##0 fraction") << xlsx << number << 1234.5 << ""
                                             << "#,##0"
                                             << "1234.5"
                                             << "1,234.50";
        // The percent sign has no effect in either rendering: 0.25 is not turned into 25%.
        QTest::addRow("xlsx percentage") << xlsx << number << 0.25 << ""
                                         << "0%"
                                         << "0.25"
                                         << "0.25";
        QTest::addRow("xlsx phone as number") << xlsx << number << 1012345678.0 << ""
                                              << "General"
                                              << "1012345678"
                                              << "1012345678";
        // For xlsx both texts keep the midnight time, although the format shows only a date; the
        // xls display further down drops it.
        QTest::addRow("xlsx date") << xlsx << number << 45292.0 << ""
                                   << "yyyy-mm-dd"
                                   << "2024-01-01 00:00:00"
                                   << "2024-01-01 00:00:00";
        QTest::addRow("xlsx duration") << xlsx << number << 1.0 + 2.5 / 24 << ""
                                       << "[h]:mm:ss"
                                       << "1 day, 2:30:00"
                                       << "1 day, 2:30:00";
        QTest::addRow("xlsx true") << xlsx << boolean << 1.0 << ""
                                   << "General"
                                   << "True"
                                   << "True";
        // A grouping format makes the display treat the boolean as the number 1, whereas under
        // General it stays True. The recipient text does not depend on the format here.
        QTest::addRow("xlsx true with comma format") << xlsx << boolean << 1.0 << ""
                                                     << "#,##0"
                                                     << "True"
                                                     << "1";
        // #N/A is one of the missing marks, so recipients lose it while the display shows it.
        // #DIV/0! in the next row is not a mark and survives in both.
        QTest::addRow("xlsx #N/A") << xlsx << error << 42.0 << "#N/A"
                                   << "General"
                                   << ""
                                   << "#N/A";
        QTest::addRow("xlsx #DIV/0!") << xlsx << error << 7.0 << "#DIV/0!"
                                      << "General"
                                      << "#DIV/0!"
                                      << "#DIV/0!";
        // A typed NA is treated like a missing value for recipients, even though the cell is
        // ordinary text.
        QTest::addRow("text NA is missing for recipients") << xlsx << text << 0.0 << "NA"
                                                           << "General"
                                                           << ""
                                                           << "NA";
        QTest::addRow("text nan") << xlsx << text << 0.0 << "nan"
                                  << "General"
                                  << ""
                                  << "nan";
        QTest::addRow("text kept") << xlsx << text << 0.0 << "홍길동"
                                   << "General"
                                   << "홍길동"
                                   << "홍길동";
        QTest::addRow("xls #,##0 fraction") << xls << number << 1234.5 << ""
                                            << "#,##0"
                                            << "1234.5"
                                            << "1,234.50";
        // One cell, two answers: the recipient text keeps 18:00:00 from the .75, while the display
        // follows xls_date_text and shows the date alone.
        QTest::addRow("xls date alone") << xls << number << 45292.75 << ""
                                        << "yyyy-mm-dd"
                                        << "2024-01-01 18:00:00"
                                        << "2024-01-01";
        // The display falls back to day 0 of the 1900 system because xls_date_text has no time to
        // show; the recipient text gives the noon that 0.5 means.
        QTest::addRow("xls time alone") << xls << number << 0.5 << ""
                                        << "h:mm"
                                        << "12:00:00"
                                        << "1899-12-31";
        // For xls the display writes booleans as 1 and 0 even under General, where xlsx shows
        // True.
        QTest::addRow("xls true") << xls << boolean << 1.0 << ""
                                  << "General"
                                  << "True"
                                  << "1";
        QTest::addRow("xls false") << xls << boolean << 0.0 << ""
                                   << "General"
                                   << "False"
                                   << "0";
        // The xls display prints the number stored in the error cell, 42, and not its text; the
        // xlsx row with the same cell shows #N/A.
        QTest::addRow("xls #N/A") << xls << error << 42.0 << "#N/A"
                                  << "General"
                                  << ""
                                  << "42";
    }
    // Both renderings get the same Sheet and Cell, so any difference between the two expected
    // texts comes from the rules and not from the input.
    void renderings()
    {
        QFETCH(int, source);
        QFETCH(int, kind);
        QFETCH(double, number);
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, recipient);
        QFETCH(QString, display);
        Sheet sheet;
        sheet.source = SheetSource(source);
        // The format goes in already classified, as the renderers see it, so an error in
        // classify_number_format can also show up as a failure here.
        sheet.formats.push_back(classify_number_format(format));
        Cell cell;
        cell.kind = CellKind(kind);
        cell.number = number;
        cell.text = text;
        // Has to select the format pushed just above; otherwise the rows with #,##0 or a date code
        // would lose their grouping or come out as bare numbers.
        cell.format = 1;
        QCOMPARE(recipient_cell_text(sheet, cell), recipient);
        QCOMPARE(display_cell_text(sheet, cell), display);
    }

    // The first failing string ends the test, and passing it as the message tells which one it
    // was.
    void missing_marks()
    {
        for (const char* mark : {"", "NA", "N/A", "NULL", "nan", "NaN", "#N/A", "null", "None", "n/a"})
            QVERIFY2(is_missing_mark(QString::fromLatin1(mark)), mark);
        // The match is exact: case counts, so na and Nan are kept, and spaces are not trimmed, so
        // " NA" is kept as well. A 0 is a value, not a gap.
        for (const char* kept : {"0", " NA", "na", "Nan", "홍길동", "010-1234-5678"})
            QVERIFY2(!is_missing_mark(QString::fromUtf8(kept)), kept);
    }
};

// Generates a main() that runs the private slots in the order of their declaration, without a GUI.
QTEST_GUILESS_MAIN(TestSheetText)
#include "test_sheet_text.moc"
