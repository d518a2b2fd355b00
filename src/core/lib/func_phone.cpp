#include "lib/func.h"

#include <QSet>

#include <initializer_list>

namespace {

// The decimal digits of phone, any script's, as they were written, and how many there are (a digit
// outside the BMP takes two UTF-16 units but counts once).
struct Digits {
    QString text;
    int count = 0;
};

Digits digits_of(const QString& phone)
{
    Digits d;
    d.text.reserve(phone.size());
    const int n = phone.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = phone.at(i);
        if (c.isHighSurrogate() && i + 1 < n && phone.at(i + 1).isLowSurrogate()) {
            const uint ucs4 = QChar::surrogateToUcs4(c, phone.at(i + 1));
            if (QChar::isDigit(ucs4)) {
                d.text += c;
                d.text += phone.at(i + 1);
                ++d.count;
            }
            ++i;
        } else if (c.isDigit()) {
            d.text += c;
            ++d.count;
        }
    }
    return d;
}

// digits cut into groups of the given sizes (which add up to its count), joined by "-".
QString grouped(const QString& digits, std::initializer_list<int> sizes)
{
    QString out;
    out.reserve(digits.size() + int(sizes.size()) - 1);
    int pos = 0;
    bool first = true;
    for (int size : sizes) {
        if (!first)
            out += QLatin1Char('-');
        first = false;
        const int begin = pos;
        for (int k = 0; k < size; ++k)
            pos += digits.at(pos).isHighSurrogate() ? 2 : 1;
        out += QStringView(digits).mid(begin, pos - begin);
    }
    return out;
}

bool starts_with_any(const QString& digits, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes) {
        if (digits.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

} // namespace

QString format_phone_number(const QString& phone)
{
    const Digits d = digits_of(phone);
    if (d.text.startsWith(QLatin1String("02"))) {
        if (d.count == 9)
            return grouped(d.text, {2, 3, 4});
        if (d.count == 10)
            return grouped(d.text, {2, 4, 4});
        return phone;
    }
    if (starts_with_any(d.text, {"03", "04", "05", "06", "07", "08"}) ||
        starts_with_any(d.text, {"010", "011", "016", "017", "018", "019"})) {
        if (d.count == 10)
            return grouped(d.text, {3, 3, 4});
        if (d.count == 11)
            return grouped(d.text, {3, 4, 4});
        return phone;
    }
    if (d.count == 8)
        return grouped(d.text, {4, 4});
    return phone;
}

QString isMobile(const QString& phone)
{
    Digits d = digits_of(phone);
    // A spreadsheet that took the number for a figure dropped its leading zero.
    if (d.count == 10 && d.text.startsWith(QLatin1String("10"))) {
        d.text.prepend(QLatin1Char('0'));
        ++d.count;
    }
    // A mobile number typed without its prefix.
    if (d.count == 8 && !d.text.startsWith(QLatin1String("010"))) {
        d.text.prepend(QLatin1String("010"));
        d.count += 3;
    }
    if (d.count == 11)
        return grouped(d.text, {3, 4, 4});
    return QStringLiteral("not_mobile");
}

QVector<RecipientPair> get_unique_numbers(const QVector<RecipientPair>& data)
{
    QVector<RecipientPair> unique;
    unique.reserve(data.size());
    QSet<QString> seen;
    seen.reserve(data.size());
    for (const RecipientPair& pair : data) {
        QString key = digits_of(pair.second).text;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        unique.push_back(RecipientPair(pair.first, key));
    }
    return unique;
}
