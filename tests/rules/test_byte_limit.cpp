/*
 * Checks how a text is measured in EUC-KR bytes, cut to a limit and refused when it holds
 * characters that have no code. ASCII costs one byte, a KS X 1001 character two and any other
 * modern syllable eight, and a cut drops a character whole, so the kept text may end below the
 * limit. One character without a code makes the whole text unmeasurable, and it is then left
 * uncut. Fixed tables and random texts exercise the plain functions, while a real edit field shows
 * the cursor, signal and warning effects of get_byte_count, whose limit here is 2000 bytes.
 */
#include "config/kor.h"
#include "lib/euckr.h"
#include "lib/func.h"
#include "lib/func_widgets.h"
#include "test_support.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

// QTest::addColumn and QFETCH carry values by meta type, so std::optional<int> has to be declared
// before the tables use it.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

QString repeated(const QString& s, int times)
{
    return s.repeated(times);
}

const QString kKsSyllable = QStringLiteral("가"); // 2 bytes
const QString kMakeUp = QStringLiteral("똠");     // 8 bytes
// Has no EUC-KR code and takes two QChars, so it also shows whether a surrogate pair is kept
// together.
const QString kEmoji = QStringLiteral("😀");

// A 2000-byte text of ASCII, KS X 1001 syllables, make-up syllables and line breaks.
QString mixed_2000()
{
    // Adds the pattern one character at a time until the next one would pass 2000, then fills the
    // gap with ASCII. Forty rounds of 50 bytes reach 2000 exactly, so the gap is zero now; the
    // filler matters only if the pattern's length changes.
    QString text;
    int bytes = 0;
    const QString pattern = QStringLiteral("안녕하세요 Tevano 문자 서비스입니다 똠얌꿍.\n"); // 50 bytes
    while (true) {
        for (const QChar c : pattern) {
            // Needs each pattern character to be a single QChar with a code, since the count is
            // dereferenced unchecked.
            const int len = *euckr_byte_count(QString(c));
            if (bytes + len > 2000)
                return text + repeated(QStringLiteral("a"), 2000 - bytes);
            text += c;
            bytes += len;
        }
    }
}

// The rule as worded: take the first limit bytes, drop the last byte until they decode.
QString cut_by_bytes(const QString& text, int limit)
{
    // The text must be encodable and the limit not negative. For 83 letters and 똠, 91 bytes are
    // cut to 90, and seven more go before the rest decodes, leaving 83. The loop ends at the
    // latest on the empty array, which decodes to an empty text.
    QByteArray bytes = euckr_encode(text)->left(limit);
    while (!euckr_decode(bytes))
        bytes.chop(1);
    return *euckr_decode(bytes);
}

} // namespace

class TestByteLimit : public QObject {
    Q_OBJECT
private slots:
    void check_byte_limit_data();
    void check_byte_limit();
    void cut_matches_byte_rule();
    void get_byte_count_data();
    void get_byte_count();
    void typing_over_the_limit();
    void unsendable_text_data();
    void unsendable_text();
};

void TestByteLimit::check_byte_limit_data()
{
    // Here count is the size of the kept text, not of the input, and is 0 when the text cannot be
    // measured.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("measurable");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("count");

    const QString a = QStringLiteral("a");
    QTest::addRow("45 KS X 1001 syllables fit SMS")
        << repeated(kKsSyllable, 45) << 90 << true << false << repeated(kKsSyllable, 45) << 90;
    QTest::addRow("46th syllable is cut")
        << repeated(kKsSyllable, 46) << 90 << true << true << repeated(kKsSyllable, 45) << 90;
    // 89 + 2 is 91, so the syllable goes as a whole and one byte of the limit stays unused.
    QTest::addRow("89 ASCII and a syllable")
        << repeated(a, 89) + kKsSyllable << 90 << true << true << repeated(a, 89) << 89;
    // The leading letter shifts the syllables to odd offsets: 1 + 45 × 2 is 91, and dropping one
    // syllable leaves 89.
    QTest::addRow("odd start, syllables")
        << a + repeated(kKsSyllable, 45) << 90 << true << true << a + repeated(kKsSyllable, 44) << 89;
    QTest::addRow("make-up syllable fits exactly")
        << repeated(a, 82) + kMakeUp << 90 << true << false << repeated(a, 82) + kMakeUp << 90;
    QTest::addRow("make-up syllable cut after 2 bytes")
        << repeated(a, 84) + kMakeUp << 90 << true << true << repeated(a, 84) << 84;
    // Seven of the eight bytes would fit, but part of a sequence is no character, so all eight go.
    QTest::addRow("make-up syllable cut after 7 bytes")
        << repeated(a, 83) + kMakeUp << 90 << true << true << repeated(a, 83) << 83;
    // Eleven syllables take 88 bytes and a twelfth would need 96.
    QTest::addRow("make-up syllables only")
        << repeated(kMakeUp, 12) << 90 << true << true << repeated(kMakeUp, 11) << 88;
    QTest::addRow("line breaks count one byte")
        << repeated(QStringLiteral("\n"), 91) << 90 << true << true << repeated(QStringLiteral("\n"), 90) << 90;
    // One round of the pattern is 50 bytes and the next 36 reach the space before 똠, which would
    // take the total to 94.
    QTest::addRow("LMS text switched to SMS")
        << mixed_2000() << 90 << true << true
        << QStringLiteral("안녕하세요 Tevano 문자 서비스입니다 똠얌꿍.\n안녕하세요 Tevano 문자 서비스입니다 ") << 86;
    QTest::addRow("LMS text at its limit") << mixed_2000() << 2000 << true << false << mixed_2000() << 2000;
    QTest::addRow("LMS text one over") << mixed_2000() + a << 2000 << true << true << mixed_2000() << 2000;
    QTest::addRow("title of 20 syllables and one more")
        << repeated(QStringLiteral("제"), 21) << 40 << true << true << repeated(QStringLiteral("제"), 20) << 40;
    // An empty text is measurable; its count of 0 is a real one, unlike in the rows below.
    QTest::addRow("empty") << QString() << 90 << true << false << QString() << 0;
    QTest::addRow("emoji, short") << kEmoji << 90 << false << false << kEmoji << 0;
    QTest::addRow("emoji in a long text")
        << repeated(kKsSyllable, 3000) + kEmoji << 90 << false << false << repeated(kKsSyllable, 3000) + kEmoji << 0;
    // The emoji lies past byte 90 and would be cut off anyway, yet it still makes the text
    // unmeasurable. The check therefore has to look at the whole text and may not stop at the
    // limit.
    QTest::addRow("emoji after the cut point")
        << repeated(a, 100) + kEmoji << 90 << false << false << repeated(a, 100) + kEmoji << 0;
    QTest::addRow("special character without form")
        << QStringLiteral("♦") << 90 << false << false << QStringLiteral("♦") << 0;
}

void TestByteLimit::check_byte_limit()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(bool, measurable);
    QFETCH(bool, cut);
    QFETCH(QString, kept);
    QFETCH(int, count);

    // The leading :: picks the function under test; without it the name would mean this slot.
    const ByteLimitResult result = ::check_byte_limit(text, limit);
    QCOMPARE(result.measurable, measurable);
    QCOMPARE(result.cut, cut);
    QCOMPARE(result.text, kept);
    QCOMPARE(result.byte_count, count);
    // Skipped for unmeasurable texts, where the result says 0 but euckr_byte_count gives no value.
    if (measurable)
        QCOMPARE(euckr_byte_count(result.text), std::optional<int>(count));
}

// The character-wise cut gives what cutting the bytes and backing off to valid EUC-KR gives.
void TestByteLimit::cut_matches_byte_rule()
{
    // Mixes characters of one, two and eight bytes, all of them with a code, so each text made
    // from it is measurable.
    const QString pool = QStringLiteral("ab \n가힝똠뷁힣★①韓");
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    QRandomGenerator rng(7);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // Lengths run from 0 to 59 and limits from 0 to 99, so empty texts and a limit of zero can
        // come up too.
        const int length = int(rng.bounded(60));
        for (int i = 0; i < length; ++i)
            text += pool.at(int(rng.bounded(pool.size())));
        const int limit = int(rng.bounded(100));
        const ByteLimitResult result = ::check_byte_limit(text, limit);
        QVERIFY(result.measurable);
        const int total = *euckr_byte_count(text);
        QCOMPARE(result.cut, total > limit);
        QCOMPARE(result.text, result.cut ? cut_by_bytes(text, limit) : text);
        QCOMPARE(result.byte_count, *euckr_byte_count(result.text));
    }
}

void TestByteLimit::get_byte_count_data()
{
    QTest::addColumn<QString>("text");
    // No value means the text cannot be measured; otherwise the count is that of the text left in
    // the field.
    QTest::addColumn<std::optional<int>>("count");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("warning");

    const QString over = QStringLiteral("2000 바이트를 초과할 수 없습니다.");
    QTest::addRow("short") << QStringLiteral("안녕 똠") << std::optional<int>(13) << QStringLiteral("안녕 똠")
                           << QString();
    QTest::addRow("exactly 2000") << repeated(kKsSyllable, 1000) << std::optional<int>(2000)
                                  << repeated(kKsSyllable, 1000) << QString();
    QTest::addRow("one byte over") << repeated(kKsSyllable, 1000) + QStringLiteral("a") << std::optional<int>(2000)
                                   << repeated(kKsSyllable, 1000) << over;
    QTest::addRow("cut inside a 2-byte syllable")
        << QStringLiteral("a") + repeated(kKsSyllable, 1000) << std::optional<int>(1999)
        << QStringLiteral("a") + repeated(kKsSyllable, 999) << over;
    // Four of the eight bytes would fit below 2000, but the sequence goes as a whole and 1996
    // remain.
    QTest::addRow("cut inside a make-up sequence")
        << repeated(QStringLiteral("a"), 1996) + kMakeUp << std::optional<int>(1996)
        << repeated(QStringLiteral("a"), 1996) << over;
    // A line is 7 bytes, so 285 lines take 1995 and 가나 brings that to 1999; 다 would make 2001.
    QTest::addRow("far over, lines") << repeated(QStringLiteral("가나다\n"), 1000) << std::optional<int>(1999)
                                     << repeated(QStringLiteral("가나다\n"), 285) + QStringLiteral("가나") << over;
    // Far beyond 2000 bytes, yet neither cut nor warned about, because there is no count to hold
    // against the limit.
    QTest::addRow("emoji, long") << repeated(kKsSyllable, 1500) + kEmoji << std::optional<int>()
                                 << repeated(kKsSyllable, 1500) + kEmoji << QString();
    QTest::addRow("accented letter") << QStringLiteral("café") + repeated(kKsSyllable, 1500) << std::optional<int>()
                                     << QStringLiteral("café") + repeated(kKsSyllable, 1500) << QString();
}

void TestByteLimit::get_byte_count()
{
    QFETCH(QString, text);
    QFETCH(std::optional<int>, count);
    QFETCH(QString, kept);
    QFETCH(QString, warning);

    KoreanPlainTextEdit edit;
    edit.setPlainText(text);
    // Starts the cursor away from the end, so the position check below can only pass if the cut
    // moved it.
    edit.moveCursor(QTextCursor::Start);
    ModalRecorder recorder;
    // Created after the text is set, so it counts only signals sent by get_byte_count itself.
    QSignalSpy changed(&edit, &QPlainTextEdit::textChanged);

    QCOMPARE(::get_byte_count(&edit), count);
    QCOMPARE(edit.toPlainText(), kept);
    // The cut must stay silent: a field wired to call get_byte_count on textChanged would
    // otherwise enter it again from its own cut.
    QCOMPARE(changed.count(), 0);
    if (warning.isEmpty()) {
        QCOMPARE(recorder.shown.size(), 0);
    } else {
        QCOMPARE(recorder.shown.size(), 1);
        QCOMPARE(recorder.last_plain_text(), warning);
        QCOMPARE(edit.textCursor().position(), kept.size());
    }
}

// Wired to the field's change signal as the saved-message editor does: the cut runs once per keystroke,
// warns once, and typing on at the limit keeps cutting.
void TestByteLimit::typing_over_the_limit()
{
    KoreanPlainTextEdit edit;
    // 999 × 2 + 1 is 1999 bytes, one short of the limit.
    edit.setPlainText(repeated(kKsSyllable, 999) + QStringLiteral("a"));
    edit.moveCursor(QTextCursor::End);
    ModalRecorder recorder;
    QVector<std::optional<int>> counts;
    // Connected after the starting text is set, so counts gets an entry only for what is typed
    // below.
    QObject::connect(&edit, &QPlainTextEdit::textChanged, &edit, [&] { counts.push_back(::get_byte_count(&edit)); });

    // The key event carries the text to insert, which lets 똠 and the emoji below arrive as a
    // single keystroke.
    QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, QStringLiteral("a"), Qt::NoModifier);
    QCOMPARE(counts, (QVector<std::optional<int>>{2000}));
    QCOMPARE(recorder.shown.size(), 0);

    QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, QStringLiteral("똠"), Qt::NoModifier);
    // One new entry, not two, shows that the cut did not trigger the handler again. The field
    // briefly held 2008 bytes before losing the whole syllable.
    QCOMPARE(counts, (QVector<std::optional<int>>{2000, 2000}));
    QCOMPARE(edit.toPlainText(), repeated(kKsSyllable, 999) + QStringLiteral("aa"));
    QCOMPARE(recorder.shown.size(), 1);
    QCOMPARE(recorder.last_plain_text(), QStringLiteral("2000 바이트를 초과할 수 없습니다."));

    // The cursor went to the end, so the next character lands there and is cut again.
    QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, QStringLiteral("b"), Qt::NoModifier);
    QCOMPARE(counts.size(), 3);
    QCOMPARE(edit.toPlainText(), repeated(kKsSyllable, 999) + QStringLiteral("aa"));
    QCOMPARE(recorder.shown.size(), 2);

    // An unmeasurable text is not cut, so the emoji stays although the field was already full, and
    // no further box appears.
    QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, kEmoji, Qt::NoModifier);
    QCOMPARE(counts.last(), std::optional<int>());
    QCOMPARE(edit.toPlainText(), repeated(kKsSyllable, 999) + QStringLiteral("aa") + kEmoji);
    QCOMPARE(recorder.shown.size(), 2);
}

void TestByteLimit::unsendable_text_data()
{
    QTest::addColumn<QString>("text");
    // Here chars is what unsendable_chars gives back, and named is the part of it that the warning
    // spells out.
    QTest::addColumn<QStringList>("chars");
    QTest::addColumn<QString>("named");
    QTest::addRow("empty") << QString() << QStringList() << QString();
    QTest::addRow("Korean, ASCII, KS X 1001 symbols and make-up syllables")
        << QStringLiteral("안녕 Tevano ※★ 똠") << QStringList() << QString();
    // ♦ occurs twice but is reported once.
    QTest::addRow("picker symbol") << QStringLiteral("가♦나♦") << QStringList{QStringLiteral("♦")}
                                   << QStringLiteral("♦");
    QTest::addRow("emoji, whole") << QStringLiteral("a") + kEmoji << QStringList{kEmoji} << kEmoji;
    QTest::addRow("accented letter and a markup character")
        << QStringLiteral("café <b>") << QStringList{QStringLiteral("é")} << QStringLiteral("é");
    // The character would be invisible in the warning, so its code point stands there instead.
    QTest::addRow("invisible no-break space")
        << QStringLiteral("a\u00A0b") << QStringList{QStringLiteral("\u00A0")} << QStringLiteral("U+00A0");
    // All seven are returned, but the warning names the first five and ends in an ellipsis.
    QTest::addRow("more than five named")
        << QStringLiteral("♦〒☛☚☀☁©")
        << QStringList{QStringLiteral("♦"), QStringLiteral("〒"), QStringLiteral("☛"), QStringLiteral("☚"),
                       QStringLiteral("☀"), QStringLiteral("☁"),  QStringLiteral("©")}
        << QStringLiteral("♦ 〒 ☛ ☚ ☀ …");
}

// The check the composition panel warns with and the send refuses with.
void TestByteLimit::unsendable_text()
{
    QFETCH(QString, text);
    QFETCH(QStringList, chars);
    QFETCH(QString, named);
    QCOMPARE(unsendable_chars(text), chars);
    const QString warning = unsendable_text_warning(text);
    // A sendable text gives an empty warning, which has no prefix to compare.
    if (chars.isEmpty()) {
        QCOMPARE(warning, QString());
        return;
    }
    // Including the line break after the names makes a name too many fail as well; the wording
    // that follows is left open.
    QVERIFY2(warning.startsWith(QStringLiteral("문자메시지로 보낼 수 없는 문자가 있습니다 : ") + named +
                                QStringLiteral("<br />")),
             qPrintable(warning));
}

TEVANO_TEST_MAIN(TestByteLimit)
#include "test_byte_limit.moc"
