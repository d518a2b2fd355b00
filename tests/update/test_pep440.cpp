// Version ordering and normalisation of PEP 440 on a table of pairs.
#include "lib/pep440.h"

#include <QtTest>

// Runs compare_pep440 and normalize_pep440 over tables of version texts. The ordering rows are
// compared in both directions, the invalid rows must yield no value from either function, and the
// normalised rows must give the exact text and still compare equal to their source. The last test
// crosses one ascending list with itself, which catches rules that hold for single pairs but
// contradict each other together. The functions are called directly and keep nothing between rows,
// so rows can be added in any order.
class TestPep440 : public QObject {
    Q_OBJECT

private slots:
    void ordering_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::addRow("equal") << "2.1.7.6"
                               << "2.1.7.6" << 0;
        QTest::addRow("trailing zero") << "2.1.7.6.0"
                                       << "2.1.7.6" << 0;
        QTest::addRow("many trailing zeros") << "2.0.0.0"
                                             << "2" << 0;
        // As text "10" would sort before "6"; as numbers 10 is the greater.
        QTest::addRow("segment numeric, not text") << "2.1.7.10"
                                                   << "2.1.7.6" << 1;
        QTest::addRow("minor bump") << "2.1.8"
                                    << "2.1.7.6" << 1;
        QTest::addRow("older") << "2.1.7"
                               << "2.1.7.6" << -1;
        QTest::addRow("leading zeros") << "2.01.007"
                                       << "2.1.7" << 0;
        QTest::addRow("v prefix and blanks") << "  v2.1.7.6\t"
                                             << "2.1.7.6" << 0;
        QTest::addRow("epoch wins") << "1!1.0"
                                    << "2.1.7.6" << 1;
        QTest::addRow("epoch zero is none") << "0!2.1"
                                            << "2.1" << 0;
        QTest::addRow("alpha before beta") << "1.0a1"
                                           << "1.0b1" << -1;
        QTest::addRow("beta before rc") << "1.0b9"
                                        << "1.0rc1" << -1;
        QTest::addRow("c is rc") << "1.0c1"
                                 << "1.0rc1" << 0;
        QTest::addRow("preview is rc") << "1.0-preview.1"
                                       << "1.0rc1" << 0;
        QTest::addRow("alpha spelled out") << "1.0.ALPHA-2"
                                           << "1.0a2" << 0;
        QTest::addRow("pre without number") << "1.0b"
                                            << "1.0b0" << 0;
        QTest::addRow("rc before final") << "1.0rc9"
                                         << "1.0" << -1;
        QTest::addRow("pre number numeric") << "1.0rc10"
                                            << "1.0rc9" << 1;
        QTest::addRow("post after final") << "1.0.post1"
                                          << "1.0" << 1;
        // A bare hyphen and number after the release is a post release, not a pre-release or
        // another segment.
        QTest::addRow("implicit post") << "1.0-1"
                                       << "1.0.post1" << 0;
        QTest::addRow("rev is post") << "1.0rev2"
                                     << "1.0.post2" << 0;
        QTest::addRow("r is post") << "1.0-r3"
                                   << "1.0.post3" << 0;
        QTest::addRow("post before next release") << "1.0.post99"
                                                  << "1.0.1" << -1;
        // A dev release with neither pre nor post part sorts below every pre-release of the same
        // release, so dev1 comes before a1.
        QTest::addRow("dev before pre") << "1.0.dev1"
                                        << "1.0a1" << -1;
        QTest::addRow("dev before final") << "1.0.dev9"
                                          << "1.0" << -1;
        QTest::addRow("pre dev before pre") << "1.0a1.dev1"
                                            << "1.0a1" << -1;
        // A dev suffix lowers a version only within its own pre or post step: 1.0a1.dev1 is below
        // 1.0a1 but still above 1.0a0. The two post rows below show the same around 1.0.post1.
        QTest::addRow("pre dev after earlier pre") << "1.0a1.dev1"
                                                   << "1.0a0" << 1;
        QTest::addRow("post dev before post") << "1.0.post1.dev1"
                                              << "1.0.post1" << -1;
        QTest::addRow("post dev after final") << "1.0.post1.dev1"
                                              << "1.0" << 1;
        QTest::addRow("dev without number") << "1.0.dev"
                                            << "1.0.dev0" << 0;
        QTest::addRow("local after public") << "1.0+abc"
                                            << "1.0" << 1;
        QTest::addRow("local separators") << "1.0+ubuntu-1_a"
                                          << "1.0+ubuntu.1.a" << 0;
        // In the local part a numeric segment ranks above a word, the opposite of what comparing
        // characters would give.
        QTest::addRow("local number after word") << "1.0+1"
                                                 << "1.0+abc" << 1;
        QTest::addRow("local numbers numeric") << "1.0+10"
                                               << "1.0+9" << 1;
        QTest::addRow("local longer after prefix") << "1.0+abc.1"
                                                   << "1.0+abc" << 1;
        QTest::addRow("local case") << "1.0+ABC"
                                    << "1.0+abc" << 0;
        // The local part only breaks ties between equal public versions, so no local number lifts
        // 1.0 above 1.0.1.
        QTest::addRow("local never outranks release") << "1.0+999"
                                                      << "1.0.1" << -1;
        QTest::addRow("upper case") << "1.0RC1"
                                    << "1.0rc1" << 0;
        // Both numbers exceed 18446744073709551615 and differ only in the last digit. Parsing into
        // a 64-bit integer or a double could not tell them apart.
        QTest::addRow("numbers past 64 bits") << "1.99999999999999999999999"
                                              << "1.99999999999999999999998" << 1;
    }
    void ordering()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        const std::optional<int> ab = compare_pep440(a, b);
        // The swapped call must give the exact opposite, so a rule that looks at one side only is
        // caught. Results are exactly -1, 0 or 1, not just a sign.
        const std::optional<int> ba = compare_pep440(b, a);
        QVERIFY(ab.has_value());
        QVERIFY(ba.has_value());
        QCOMPARE(*ab, expected);
        QCOMPARE(*ba, -expected);
    }

    void invalid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addRow("empty") << "";
        QTest::addRow("blank") << "   ";
        QTest::addRow("word") << "latest";
        QTest::addRow("trailing dot") << "2.1.";
        QTest::addRow("leading dot") << ".2.1";
        QTest::addRow("double dot") << "2..1";
        QTest::addRow("negative") << "-1.0";
        QTest::addRow("unknown label") << "1.0gamma1";
        QTest::addRow("local without segment") << "1.0+";
        QTest::addRow("local bad character") << "1.0+a/b";
        QTest::addRow("path") << "../../evil";
        // Blanks are accepted around a version, as an ordering row shows, but not inside it.
        QTest::addRow("inner blank") << "2.1 .7";
        // This is a digit in Unicode, so a check such as QChar::isDigit would let it through. Only
        // ASCII digits count.
        QTest::addRow("fullwidth digit") << QString::fromUtf8("２.1");
        // Case-insensitive Unicode matching treats U+212A as k, and U+017F in the next row as s.
        // Both must be refused, although upper and lower case ASCII letters are interchangeable.
        QTest::addRow("kelvin sign folds to k") << QString::fromUtf8("1.0+\u212A");
        QTest::addRow("long s folds to s") << QString::fromUtf8("1.0.po\u017Ft1");
        QTest::addRow("two epochs") << "1!2!3";
    }
    void invalid()
    {
        QFETCH(QString, text);
        // One unreadable side is enough for no result, whichever side it is. Callers must
        // therefore handle an empty optional apart from 0, which means equal.
        QVERIFY(!compare_pep440(text, QStringLiteral("1.0")).has_value());
        QVERIFY(!compare_pep440(QStringLiteral("1.0"), text).has_value());
        QVERIFY(!normalize_pep440(text).has_value());
    }

    void normalised_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("plain") << "2.1.7.6"
                               << "2.1.7.6";
        // Leading zeros within a segment go, but the final .0 stays. 2.1.0 and 2.1 thus normalise
        // to different texts while comparing equal, so normalised texts cannot replace
        // compare_pep440.
        QTest::addRow("zeros kept as segments") << "v02.1.0"
                                                << "2.1.0";
        QTest::addRow("epoch") << "01!1.0"
                               << "1!1.0";
        QTest::addRow("pre") << "1.0-ALPHA.01"
                             << "1.0a1";
        // A missing pre-release number is written out as 0.
        QTest::addRow("preview") << "1.0preview"
                                 << "1.0rc0";
        QTest::addRow("implicit post") << "1.0-5"
                                       << "1.0.post5";
        // The blanks go, _c3 becomes rc3, -rev4 becomes .post4, -dev5 becomes .dev5, and the local
        // part is lower-cased with its separator turned into a dot and 07 into 7.
        QTest::addRow("everything") << " 1!2.0_c3-rev4-dev5+Ubuntu-07 "
                                    << "1!2.0rc3.post4.dev5+ubuntu.7";
    }
    void normalised()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The fallback text turns a refused version into a readable mismatch instead of reading an
        // empty optional.
        QCOMPARE(normalize_pep440(text).value_or(QStringLiteral("<invalid>")), expected);
        QCOMPARE(compare_pep440(text, expected), std::optional<int>(0));
    }

    void a_sorted_list_stays_sorted()
    {
        // Every pair of this ascending list must order as its positions do.
        const QStringList ascending = {
            "0.9",         "1.0.dev0", "1.0a1.dev1", "1.0a1",    "1.0a2.post1", "1.0b1",
            "1.0rc1.dev2", "1.0rc1",   "1.0",        "1.0+abc",  "1.0+1",       "1.0.post1.dev1",
            "1.0.post1",   "1.0.1",    "2.1.7.6",    "2.1.7.10", "2.1.8",       "1!0.1",
        };
        for (int i = 0; i < ascending.size(); ++i) {
            for (int j = 0; j < ascending.size(); ++j) {
                // Positions alone decide the expected result, so a new entry must go in its exact
                // place and must not equal another one: 1.0 and 1.0.0 together would fail, as they
                // compare as 0.
                const int expected = i < j ? -1 : (i > j ? 1 : 0);
                QCOMPARE(compare_pep440(ascending.at(i), ascending.at(j)), std::optional<int>(expected));
            }
        }
    }
};

// Runs without an application object, which suffices because no test here needs an event loop or
// widgets.
QTEST_APPLESS_MAIN(TestPep440)
#include "test_pep440.moc"
