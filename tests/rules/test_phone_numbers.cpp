/*
 * Table tests for three phone-number helpers: one puts hyphens into a number, one turns input into
 * a mobile number or the text "not_mobile", and one drops repeated recipients. Qt Test runs each
 * slot ending in _data first and then calls the slot of the same name once per row, where QFETCH
 * reads the cells by column name. The expected cells hold the exact output, so the tables also fix
 * what happens to input that fits no pattern. Digits outside ASCII run through all three tables,
 * because they count as digits but do not match ASCII prefixes.
 */
#include "lib/func.h"
#include "test_support.h"

#include <QApplication>
#include <QtTest>

namespace {

// Mathematical bold digits lie outside the BMP: each is two UTF-16 units but one digit.
QString bold_digits(const char* ascii)
{
    QString out;
    // Walks to the terminating zero and maps each character by its distance from '0', so the input
    // must hold ASCII digits only. '8' becomes U+1D7CE + 8 = U+1D7D6, which fromUcs4 stores as a
    // surrogate pair.
    for (const char* p = ascii; *p; ++p)
        out += QString::fromUcs4(std::u32string(1, U'\U0001D7CE' + (*p - '0')).c_str(), 1);
    return out;
}

} // namespace

class TestPhoneNumbers : public QObject {
    Q_OBJECT
private slots:
    void format_phone_number_data();
    void format_phone_number();
    void is_mobile_data();
    void is_mobile();
    void unique_numbers_data();
    void unique_numbers();
};

void TestPhoneNumbers::format_phone_number_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("expected");

    // Under 02 the last four digits form the final group and the middle takes the rest: ten digits
    // split 2-4-4 and nine split 2-3-4.
    QTest::addRow("seoul 10 digits") << "0212345678"
                                     << "02-1234-5678";
    QTest::addRow("seoul 9 digits") << "021234567"
                                    << "02-123-4567";
    // Grouping depends on the digits alone: "(02) 12-34567" reduces to 021234567 before it is
    // split again, so the writer's own hyphens do not survive.
    QTest::addRow("seoul 9 digits written oddly") << "(02) 12-34567"
                                                  << "02-123-4567";
    // Eight digits would otherwise split 4-4 as in the service number row, but a leading 02 rules
    // that out. The input comes back as written, hyphens included.
    QTest::addRow("seoul 8 digits unchanged") << "02-123-456"
                                              << "02-123-456";
    QTest::addRow("seoul 11 digits unchanged") << "02123456789"
                                               << "02123456789";
    QTest::addRow("area 10 digits") << "0311234567"
                                    << "031-123-4567";
    QTest::addRow("area 11 digits") << "07012345678"
                                    << "070-1234-5678";
    QTest::addRow("area 08") << "080-123-4567"
                             << "080-123-4567";
    QTest::addRow("area 031 8 digits unchanged") << "031-12-345"
                                                 << "031-12-345";
    QTest::addRow("area 9 digits unchanged") << "031123456"
                                             << "031123456";
    QTest::addRow("mobile 11 digits") << "01012345678"
                                      << "010-1234-5678";
    QTest::addRow("mobile with blanks") << "010 1234 5678"
                                        << "010-1234-5678";
    QTest::addRow("old mobile 10 digits") << "0111234567"
                                          << "011-123-4567";
    QTest::addRow("old mobile 019 11 digits") << "01912345678"
                                              << "019-1234-5678";
    // 010 is a known mobile prefix, so eight digits count as an incomplete number and not as a 4-4
    // service number. Compare the 012 row below, which does get split.
    QTest::addRow("mobile prefix 8 digits unchanged") << "01012345"
                                                      << "01012345";
    QTest::addRow("unlisted 01x prefix 11 digits unchanged") << "01212345678"
                                                             << "01212345678";
    // 012 is not among the recognised prefixes, so only the length decides: eight digits become
    // 0121-2345, while the eleven digits of the row above stay as they are.
    QTest::addRow("unlisted 01x prefix 8 digits") << "01212345"
                                                  << "0121-2345";
    QTest::addRow("service number") << "15881234"
                                    << "1588-1234";
    // Text around the number is lost once a pattern matches. Where none matches, as in the next
    // row with its twelve digits, the whole input is returned, plus sign and blanks included.
    QTest::addRow("service number with text") << "tel: 1588-1234"
                                              << "1588-1234";
    QTest::addRow("international unchanged") << "+82 10-1234-5678"
                                             << "+82 10-1234-5678";
    QTest::addRow("7 digits unchanged") << "123-4567"
                                        << "123-4567";
    QTest::addRow("empty") << ""
                           << "";
    QTest::addRow("no digits unchanged") << "없음"
                                         << "없음";
    // The digits keep their full-width form, but the full-width hyphen of the input is replaced by
    // an ASCII one, which shows that the number was regrouped and not just returned.
    QTest::addRow("full-width digits stay") << "１５８８－１２３４"
                                            << "１５８８-１２３４";
    // Eleven digits starting 010 would split 3-4-4 in ASCII. Prefixes are compared with ASCII
    // characters, so this number matches none and stays whole.
    QTest::addRow("full-width 0 is not the prefix 0") << "０１０１２３４５６７８"
                                                      << "０１０１２３４５６７８";
    QTest::addRow("arabic-indic digits") << "١٢٣٤٥٦٧٨"
                                         << "١٢٣٤-٥٦٧٨";
    // Eight digits here are sixteen UTF-16 units. Counting or cutting by QChar would miss the
    // eight-digit case or split a surrogate pair.
    QTest::addRow("digits outside the BMP count once")
        << bold_digits("15881234") << bold_digits("1588") + "-" + bold_digits("1234");
}

void TestPhoneNumbers::format_phone_number()
{
    QFETCH(QString, phone);
    QFETCH(QString, expected);
    // The leading :: is required: inside the class the plain name finds the test slot, which takes
    // no argument.
    QCOMPARE(::format_phone_number(phone), expected);
}

void TestPhoneNumbers::is_mobile_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("expected");

    QTest::addRow("mobile form") << "010-1234-5678"
                                 << "010-1234-5678";
    QTest::addRow("bare digits") << "01012345678"
                                 << "010-1234-5678";
    // Ten digits starting with 10 are read as a mobile number whose first zero was lost:
    // 1012345678 becomes 01012345678 and is then split 3-4-4.
    QTest::addRow("dropped leading zero") << "1012345678"
                                          << "010-1234-5678";
    QTest::addRow("dropped leading zero with hyphens") << "10-1234-5678"
                                                       << "010-1234-5678";
    // Eight digits alone get 010 put in front. The row starting 010 below is the exception, since
    // adding the prefix there would give 010-0101-2345.
    QTest::addRow("without prefix") << "12345678"
                                    << "010-1234-5678";
    QTest::addRow("without prefix with hyphen") << "1234-5678"
                                                << "010-1234-5678";
    QTest::addRow("8 digits starting 010") << "01012345"
                                           << "not_mobile";
    QTest::addRow("old mobile 10 digits") << "011-123-4567"
                                          << "not_mobile";
    QTest::addRow("seoul") << "02-1234-5678"
                           << "not_mobile";
    // Length is the only test for eleven digits, so an area number of that length passes and is
    // returned with hyphens.
    QTest::addRow("any 11 digits count") << "031-1234-5678"
                                         << "031-1234-5678";
    QTest::addRow("10 digits not starting 10") << "1112345678"
                                               << "not_mobile";
    QTest::addRow("9 digits") << "101234567"
                              << "not_mobile";
    // The country code makes 2 + 2 + 4 + 4 = 12 digits, and no rule strips it, so the number is
    // refused.
    QTest::addRow("international 12 digits") << "+82 10-1234-5678"
                                             << "not_mobile";
    QTest::addRow("empty") << ""
                           << "not_mobile";
    QTest::addRow("text") << "010-abcd-efgh"
                          << "not_mobile";
    QTest::addRow("full-width 11 digits stay") << "０１０-１２３４-５６７８"
                                               << "０１０-１２３４-５６７８";
    QTest::addRow("full-width 10 is not 10") << "１０１２３４５６７８"
                                             << "not_mobile";
    // The added prefix is ASCII 010 while the eight digits stay full-width, so the result mixes
    // both forms.
    QTest::addRow("full-width 8 digits get 010") << "１２３４５６７８"
                                                 << "010-１２３４-５６７８";
    QTest::addRow("digits outside the BMP count once")
        << bold_digits("01012345678") << bold_digits("010") + "-" + bold_digits("1234") + "-" + bold_digits("5678");
}

void TestPhoneNumbers::is_mobile()
{
    QFETCH(QString, phone);
    QFETCH(QString, expected);
    QCOMPARE(isMobile(phone), expected);
}

void TestPhoneNumbers::unique_numbers_data()
{
    using Pairs = QVector<RecipientPair>;
    QTest::addColumn<Pairs>("data");
    QTest::addColumn<Pairs>("expected");

    // The key is the phone reduced to its digits. The first entry wins and keeps its name, and the
    // result carries the bare digits, not the spelling that was entered.
    QTest::addRow("same number written two ways")
        << Pairs{{"김", "010-1234-5678"}, {"이", "01012345678"}} << Pairs{{"김", "01012345678"}};
    // c repeats a and e repeats b once reduced to digits, so a, b and d remain in input order and
    // are not sorted by number.
    QTest::addRow("order of first appearance")
        << Pairs{{"a", "010-2222-2222"},
                 {"b", "010 1111 1111"},
                 {"c", "01022222222"},
                 {"d", "010-3333-3333"},
                 {"e", "(010)1111-1111"}}
        << Pairs{{"a", "01022222222"}, {"b", "01011111111"}, {"d", "01033333333"}};
    QTest::addRow("empty names kept") << Pairs{{"", "010-1234-5678"}, {"박", "010-1234-5678"}}
                                      << Pairs{{"", "01012345678"}};
    // 821012345678 and 01012345678 are different keys, because no country code or prefix is
    // converted. Both entries stay.
    QTest::addRow("no prefix added") << Pairs{{"a", "+82 10-1234-5678"}, {"b", "010-1234-5678"}}
                                     << Pairs{{"a", "821012345678"}, {"b", "01012345678"}};
    // "-" reduces to an empty key just as "" does, so b is a duplicate of a. The first such entry
    // is kept, not discarded as invalid.
    QTest::addRow("phones without digits share one key")
        << Pairs{{"a", ""}, {"b", "-"}, {"c", "1588-1234"}} << Pairs{{"a", ""}, {"c", "15881234"}};
    // a and c reduce to the same full-width key, while b has an ASCII key of its own: digits are
    // compared as characters, not by value.
    QTest::addRow("full-width digits are other digits")
        << Pairs{{"a", "０１０-１２３４-５６７８"}, {"b", "010-1234-5678"}, {"c", "０１０１２３４５６７８"}}
        << Pairs{{"a", "０１０１２３４５６７８"}, {"b", "01012345678"}};
    QTest::addRow("empty") << Pairs{} << Pairs{};
}

void TestPhoneNumbers::unique_numbers()
{
    using Pairs = QVector<RecipientPair>;
    QFETCH(Pairs, data);
    QFETCH(Pairs, expected);
    QCOMPARE(get_unique_numbers(data), expected);
}

TEVANO_TEST_MAIN(TestPhoneNumbers)
#include "test_phone_numbers.moc"
