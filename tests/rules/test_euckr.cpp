/*
 * Checks that EUC-KR encoding, decoding and byte counting agree with each other and with known
 * byte values. KS X 1001 characters take two bytes, and the modern syllables missing from that set
 * are spelled as eight: a fill code, then initial, medial and final. The full KS X 1001 text used
 * in two tests is collected through euckr_decode itself, so a decoding error shows up there too.
 * Characters without a code and malformed bytes must give no value rather than a substitute.
 */
#include "lib/euckr.h"
#include "test_support.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// The order of the letters in these three strings is the order Unicode uses to number syllables,
// because every_modern_syllable uses positions in them as indexes.
const QString kInitials = QStringLiteral("ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ");
const QString kMedials = QStringLiteral("ㅏㅐㅑㅒㅓㅔㅕㅖㅗㅘㅙㅚㅛㅜㅝㅞㅟㅠㅡㅢㅣ");
// Holds 27 letters for the final values 1 to 27. The value 0 means no final, so lookups subtract
// one.
const QString kFinals = QStringLiteral("ㄱㄲㄳㄴㄵㄶㄷㄹㄺㄻㄼㄽㄾㄿㅀㅁㅂㅄㅅㅆㅇㅈㅊㅋㅌㅍㅎ");

QString from_code_points(const QVector<uint>& cps)
{
    return QString::fromUcs4(cps.constData(), cps.size());
}

// A missing encoding becomes a marker six bytes long, which matches no expected value here, so a
// comparison fails visibly instead of dereferencing nothing.
QByteArray encoded(const QString& text)
{
    const std::optional<QByteArray> bytes = euckr_encode(text);
    return bytes ? *bytes : QByteArray("<none>");
}

// The picker's 100 buttons, row by row.
const QVector<uint> kPicker = {
    0x2605, 0x2606, 0x25CF, 0x25CB, 0x25A0, 0x25A1, 0x25B2, 0x25B3, 0x25BC, 0x25BD, 0x25C6, 0x25C7, 0x2660,
    0x2663, 0x2665, 0x2666, 0x266C, 0x266A, 0x203B, 0x3012, 0x2020, 0x2021, 0x2194, 0x2195, 0x2192, 0x2190,
    0x2191, 0x2193, 0x3013, 0x2669, 0x261E, 0x261C, 0x261B, 0x261A, 0x2600, 0x2601, 0x260E, 0x260F, 0x2312,
    0x21D4, 0x212B, 0x339C, 0x339D, 0x339E, 0x33A1, 0x33C4, 0x338D, 0x338E, 0x338F, 0x33CA, 0x321C, 0x2116,
    0x327F, 0x33C7, 0x2121, 0x2122, 0x00A9, 0x00AE, 0x2211, 0x220F, 0x221E, 0x2234, 0x2235, 0x222B, 0x222C,
    0x221A, 0x2207, 0x2260, 0x2248, 0x2261, 0x2264, 0x2265, 0x2282, 0x2283, 0x2286, 0x2287, 0x222A, 0x2229,
    0x2208, 0x220B, 0x2205, 0x2200, 0x2203, 0x2220, 0x22A5, 0x2225, 0x2227, 0x2228, 0x00AC, 0x21D2, 0x21D4,
    0x2202, 0x2207, 0x226A, 0x226B, 0x221D, 0x2235, 0x2234, 0x22BF, 0x221F};
// Each of these twelve stands on one button, which leaves 88 of the 100 with a code.
const QVector<uint> kPickerWithoutForm = {0x2666, 0x3012, 0x261B, 0x261A, 0x2600, 0x2601,
                                          0x00A9, 0x2248, 0x2205, 0x00AC, 0x22BF, 0x221F};

// Every character KS X 1001 defines, found by decoding each 2-byte code.
QString all_ksx1001()
{
    QString out;
    // Tries all 94 × 94 = 8836 pairs in ascending order; codes the decoder refuses, such as the
    // lone fill code a4d4, are skipped.
    for (int lead = 0xA1; lead <= 0xFE; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const char code[2] = {char(lead), char(trail)};
            if (const std::optional<QString> s = euckr_decode(QByteArray(code, 2)))
                out += *s;
        }
    }
    return out;
}

} // namespace

class TestEuckr : public QObject {
    Q_OBJECT
private slots:
    void every_modern_syllable();
    void known_sequences_data();
    void known_sequences();
    void picker_characters();
    void without_form_data();
    void without_form();
    void ascii_is_one_byte();
    void ksx1001_round_trip();
    void decode_refuses_data();
    void decode_refuses();
    void random_round_trip();
};

// 2350 syllables have a KS X 1001 code (rows 0xB0-0xC8, in syllable order); the other 8822 are the
// Annex 3 sequence built from the codes of their own jamo. All of them decode back.
void TestEuckr::every_modern_syllable()
{
    int two = 0;
    int eight = 0;
    int previous_code = 0;
    for (uint cp = 0xAC00; cp <= 0xD7A3; ++cp) {
        const QString syllable = from_code_points({cp});
        const QByteArray bytes = encoded(syllable);
        // The index is initial × 588 + medial × 28 + final, where 588 is 21 medials × 28 finals.
        // For 똠 it is 2592, which gives initial 4 (ㄸ), medial 8 (ㅗ) and final 16 (ㅁ, at position
        // 15 of kFinals).
        const int index = int(cp - 0xAC00);
        if (bytes.size() == 2) {
            ++two;
            // Without the uchar casts, bytes from 0x80 up would be negative where char is signed
            // and would spoil the combined code.
            const int code = (uchar(bytes[0]) << 8) | uchar(bytes[1]);
            QVERIFY2(uchar(bytes[0]) >= 0xB0 && uchar(bytes[0]) <= 0xC8, qPrintable(syllable));
            // Strictly rising codes mean that no two syllables share one and that their order
            // matches Unicode's.
            QVERIFY2(code > previous_code, qPrintable(syllable));
            previous_code = code;
        } else {
            // Also fails for a syllable without any encoding, since the marker from encoded is six
            // bytes long.
            QCOMPARE(bytes.size(), 8);
            ++eight;
            const int final = index % 28;
            // A missing final is written as the fill code again, so the sequence stays eight bytes
            // long.
            const QByteArray expected = QByteArray::fromHex("a4d4") + encoded(kInitials.mid(index / 588, 1)) +
                                        encoded(kMedials.mid((index % 588) / 28, 1)) +
                                        (final == 0 ? QByteArray::fromHex("a4d4") : encoded(kFinals.mid(final - 1, 1)));
            QCOMPARE(bytes.toHex(), expected.toHex());
        }
        QCOMPARE(euckr_decode(bytes), std::optional<QString>(syllable));
        QCOMPARE(euckr_byte_count(syllable), std::optional<int>(bytes.size()));
    }
    // The two counts add up to 11172, the number of modern syllables, so none has been skipped.
    QCOMPARE(two, 2350);
    QCOMPARE(eight, 8822);
    QCOMPARE(previous_code, 0xC8FE); // the last code of the Hangul rows
}

void TestEuckr::known_sequences_data()
{
    QTest::addColumn<QString>("text");
    // Written in lower case, because toHex gives lower case and the two are compared as they
    // stand.
    QTest::addColumn<QByteArray>("hex");

    QTest::addRow("first syllable") << "가" << QByteArray("b0a1");
    QTest::addRow("last KS X 1001 syllable") << "힝" << QByteArray("c8fe");
    QTest::addRow("a KS X 1001 syllable") << "썅" << QByteArray("bde0");
    // fill, ㄸ, ㅗ, ㅁ
    QTest::addRow("ddom") << "똠" << QByteArray("a4d4a4a8a4c7a4b1");
    // fill, ㄱ, ㅏ, ㄲ: the second syllable of all
    QTest::addRow("gakk") << "갂" << QByteArray("a4d4a4a1a4bfa4a2");
    // fill, ㅆ, ㅑ, fill for the missing final
    QTest::addRow("no final") << "쌰" << QByteArray("a4d4a4b6a4c1a4d4");
    // fill, ㅂ, ㅞ, ㄺ
    QTest::addRow("compound vowel and final") << "뷁" << QByteArray("a4d4a4b2a4cea4aa");
    // fill, ㅃ, ㅞ, ㄺ
    QTest::addRow("double initial") << "쀍" << QByteArray("a4d4a4b3a4cea4aa");
    // fill, ㅎ, ㅣ, ㅎ: the last syllable of all
    QTest::addRow("last syllable") << "힣" << QByteArray("a4d4a4bea4d3a4be");
    // One, eight, one and two bytes in a row: the sequence has to end after its fourth code
    // without taking in the line break.
    QTest::addRow("mixed") << "A똠\n가" << QByteArray("41a4d4a4a8a4c7a4b10ab0a1");
    // With no fill code in front, the jamo remain three separate characters and do not join into a
    // syllable.
    QTest::addRow("compatibility jamo") << "ㄱㅏㅎ" << QByteArray("a4a1a4bfa4be");
    QTest::addRow("hanja") << "韓國" << QByteArray("f9dbcfd0");
    QTest::addRow("full-width and ideographic space") << "１　Ａ" << QByteArray("a3b1a1a1a3c1");
    QTest::addRow("letters of KS X 1001 with stroke") << "ØŁ" << QByteArray("a8aaa8a9");
    QTest::addRow("empty") << "" << QByteArray("");
}

void TestEuckr::known_sequences()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, hex);
    QCOMPARE(encoded(text).toHex(), hex);
    QCOMPARE(euckr_decode(QByteArray::fromHex(hex)), std::optional<QString>(text));
}

void TestEuckr::picker_characters()
{
    // A few symbols, such as 0x21D4 and 0x2234, sit on two buttons, so the totals here count
    // buttons and not distinct characters.
    QCOMPARE(kPicker.size(), 100);
    int with_form = 0;
    for (uint cp : kPicker) {
        const QString ch = from_code_points({cp});
        const std::optional<QByteArray> bytes = euckr_encode(ch);
        if (kPickerWithoutForm.contains(cp)) {
            QVERIFY2(!bytes, qPrintable(ch));
            // The byte count has to refuse the same characters as the encoding, or a text could be
            // measured but not encoded.
            QCOMPARE(euckr_byte_count(ch), std::nullopt);
            continue;
        }
        ++with_form;
        QVERIFY2(bytes && bytes->size() == 2, qPrintable(ch));
        QCOMPARE(euckr_decode(*bytes), std::optional<QString>(ch));
    }
    QCOMPARE(with_form, 88);
}

void TestEuckr::without_form_data()
{
    QTest::addColumn<QString>("text");

    QTest::addRow("emoji") << "안녕😀";
    QTest::addRow("emoji with selector") << "☺️";
    QTest::addRow("e acute") << "café";
    QTest::addRow("u umlaut") << "über";
    // Looks like the angstrom sign 0x212B on the picker, which does have a code; the two are not
    // treated as one.
    QTest::addRow("A ring, Latin letter") << from_code_points({0x00C5});
    QTest::addRow("no-break space") << from_code_points({'a', 0x00A0, 'b'});
    QTest::addRow("hangul fill code") << from_code_points({0x3164});
    // These two jamo display as 가 but are not composed into it, so they have no code.
    QTest::addRow("old hangul syllable jamo") << from_code_points({0x1100, 0x1161});
    QTest::addRow("hanja outside KS X 1001") << from_code_points({0x4E02});
    // Half a surrogate pair is not a character and cannot be encoded.
    QTest::addRow("lone high surrogate") << QString(QChar(0xD83D));
    QTest::addRow("lone low surrogate") << QString(QChar(0xDE00));
    QTest::addRow("euro sign of CP949 at 0x80") << from_code_points({0x20AC, 0x80});
}

void TestEuckr::without_form()
{
    QFETCH(QString, text);
    QCOMPARE(euckr_encode(text), std::nullopt);
    QCOMPARE(euckr_byte_count(text), std::nullopt);
}

void TestEuckr::ascii_is_one_byte()
{
    QString text;
    QByteArray bytes;
    // Covers all of ASCII, including the zero byte, which must not end the text early.
    for (int c = 0; c < 0x80; ++c) {
        text += QChar(c);
        bytes += char(c);
    }
    QCOMPARE(encoded(text), bytes);
    QCOMPARE(euckr_decode(bytes), std::optional<QString>(text));
    QCOMPARE(euckr_byte_count(QStringLiteral("a\nb")), std::optional<int>(3));
    // A carriage return counts as its own byte; line ends are not merged before counting.
    QCOMPARE(euckr_byte_count(QStringLiteral("a\r\nb")), std::optional<int>(4));
}

void TestEuckr::ksx1001_round_trip()
{
    const QString all = all_ksx1001();
    // Keeps the test from passing on next to nothing if the decoder refused most codes.
    QVERIFY(all.size() > 8000);
    const QByteArray bytes = encoded(all);
    // Two bytes for each QChar: every character collected must lie outside the surrogate range and
    // use the short form.
    QCOMPARE(bytes.size(), 2 * all.size());
    QCOMPARE(euckr_decode(bytes), std::optional<QString>(all));
    // No two codes share a character, or the encoding could not give back each code.
    QCOMPARE(int(QSet<QChar>(all.begin(), all.end()).size()), all.size());
}

void TestEuckr::decode_refuses_data()
{
    QTest::addColumn<QByteArray>("hex");

    QTest::addRow("cut after a lead byte") << QByteArray("41b0");
    QTest::addRow("lead byte before ASCII") << QByteArray("b041");
    // An odd count leaves half a code at the end, an even one whole codes but an unfinished
    // sequence; both must be refused.
    for (int keep = 1; keep < 8; ++keep)
        QTest::addRow("make-up sequence cut after %d bytes", keep) << QByteArray("a4d4a4a8a4c7a4b1").left(2 * keep);
    QTest::addRow("lone fill code") << QByteArray("a4d4");
    // All eight bytes are there, but syllables stand where the jamo should be.
    QTest::addRow("fill code then text") << QByteArray("a4d4b0a1b0a1b0a1");
    // The code is that of ㄳ, which occurs only as a final.
    QTest::addRow("initial that cannot begin a syllable") << QByteArray("a4d4a4a3a4bfa4d4");
    QTest::addRow("vowel in the initial's place") << QByteArray("a4d4a4bfa4bfa4d4");
    QTest::addRow("consonant in the medial's place") << QByteArray("a4d4a4a1a4a1a4d4");
    // The code is that of ㄸ, which occurs only as an initial.
    QTest::addRow("final that cannot end a syllable") << QByteArray("a4d4a4a1a4bfa4a8");
    QTest::addRow("byte 0x80") << QByteArray("80");
    QTest::addRow("byte 0xa0") << QByteArray("a0a1");
    QTest::addRow("byte 0xff") << QByteArray("ffa1");
    // CP949 extends EUC-KR with lead bytes below 0xa1; accepting them would let in codes that the
    // encoder never writes.
    QTest::addRow("CP949 extension code") << QByteArray("8141");
    QTest::addRow("trail below 0xa1") << QByteArray("b041");
    QTest::addRow("user-defined row") << QByteArray("c9a1");
    QTest::addRow("unassigned code") << QByteArray("a2f0");
}

void TestEuckr::decode_refuses()
{
    QFETCH(QByteArray, hex);
    QCOMPARE(euckr_decode(QByteArray::fromHex(hex)), std::nullopt);
}

// Random texts of the three kinds of character always survive the round trip with the counted length;
// random damage to their bytes either fails to decode or decodes to a text that encodes back to them.
void TestEuckr::random_round_trip()
{
    const QString ksx = all_ksx1001();
    // The fixed seed makes every run use the same texts and the same damage.
    QRandomGenerator rng(20240501);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int length = int(rng.bounded(40));
        for (int i = 0; i < length; ++i) {
            switch (rng.bounded(3)) {
            case 0:
                text += QChar(int(rng.bounded(0x80)));
                break;
            case 1:
                text += ksx.at(int(rng.bounded(ksx.size())));
                break;
            default:
                // Any modern syllable, and 8822 of the 11172 need eight bytes, so long sequences
                // come up often.
                text += QChar(int(0xAC00 + rng.bounded(11172)));
            }
        }
        const QByteArray bytes = encoded(text);
        QCOMPARE(euckr_byte_count(text), std::optional<int>(bytes.size()));
        QCOMPARE(euckr_decode(bytes), std::optional<QString>(text));

        QByteArray damaged = bytes;
        if (!damaged.isEmpty()) {
            // Overwrites one byte, possibly with the value it already had, and then cuts to a
            // random length from 0 up to the full size.
            damaged[int(rng.bounded(damaged.size()))] = char(rng.bounded(256));
            damaged.truncate(int(rng.bounded(damaged.size() + 1)));
        }
        if (const std::optional<QString> back = euckr_decode(damaged)) {
            const std::optional<QByteArray> again = euckr_encode(*back);
            // Whatever the decoder accepts must be encodable too; the check also guards the
            // dereference that follows.
            QVERIFY(again);
            QCOMPARE(euckr_decode(*again), back);
        }
    }
}

TEVANO_TEST_MAIN(TestEuckr)
#include "test_euckr.moc"
