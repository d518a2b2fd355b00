/*
 * Finds the characters that euckr_byte_count cannot measure, words the warning about them and
 * detects newly added ones. unsendable_chars does the search, and the other functions build on its
 * list.
 */
#include "lib/func.h"

#include "lib/euckr.h"

#include <QStringList>

namespace {
constexpr int kNamedAtMost = 5;

// A character as the user can find it in the text: itself, or its code point when it shows as nothing.
QString shown_as(const QString& ch)
{
    const uint ucs4 = ch.toUcs4().value(0);
    if (QChar::isPrint(ucs4) && !QChar::isSpace(ucs4))
        return ch.toHtmlEscaped();
    // A zero-width space appears as U+200B; the width of 4 pads shorter codes with zeros.
    return QStringLiteral("U+%1").arg(ucs4, 4, 16, QLatin1Char('0')).toUpper();
}
} // namespace

QStringList unsendable_chars(const QString& text)
{
    QStringList out;
    // One pass over the whole text settles the usual case before any single-character strings are
    // made.
    if (euckr_byte_count(text))
        return out;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        // A surrogate pair stays together, so an emoji is reported as one character and not as two
        // halves.
        const int len = (text.at(i).isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QString ch = text.mid(i, len);
        i += len - 1;
        if (!euckr_byte_count(ch) && !out.contains(ch))
            out << ch;
    }
    return out;
}

QString unsendable_text_warning(const QString& text)
{
    const QStringList chars = unsendable_chars(text);
    if (chars.isEmpty())
        return QString();
    QStringList named;
    for (int i = 0; i < chars.size() && i < kNamedAtMost; ++i)
        named << shown_as(chars.at(i));
    if (chars.size() > kNamedAtMost)
        named << QStringLiteral("…");
    return QStringLiteral(
               "문자메시지로 보낼 수 없는 문자가 있습니다 : %1<br />이 문자를 지우거나 다른 문자로 바꿔주세요.")
        .arg(named.join(QLatin1Char(' ')));
}

bool adds_unsendable(const QString& text, QStringList* seen)
{
    QStringList now;
    for (const QString& ch : unsendable_chars(text)) {
        // One entry goes in per occurrence, so the counts below can be compared: with one emoji in
        // *seen, a second copy gives 2 > 1 and reports an addition.
        for (int n = text.count(ch); n > 0; --n)
            now << ch;
    }
    bool added = false;
    for (const QString& ch : now)
        added = added || now.count(ch) > seen->count(ch);
    *seen = now;
    return added;
}
