/*
 * Picks the digits out of phone text to format numbers, recognise mobile ones and drop duplicates.
 * ascii_digits first reads them into a small stack buffer; when it meets a digit of another
 * script, formatting and isMobile fall back to digits_of and QString helpers with the same rules,
 * while mobile_number answers Unsure. ascii_mobile serves both isMobile and mobile_number, so the
 * two agree on ASCII numbers. SeenNumbers remembers digits as integer keys or as text, and
 * get_unique_numbers filters a recipient list through it.
 */
#include "lib/func.h"

#include <algorithm>
#include <initializer_list>

namespace {

// The decimal digits of phone, any script's, as they were written, and how many there are (a digit
// outside the BMP takes two UTF-16 units but counts once).
struct Digits {
    QString text;
    int count = 0;
};

Digits digits_of(QStringView phone)
{
    Digits d;
    d.text.reserve(phone.size());
    const int n = phone.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = phone.at(i);
        // A surrogate pair is judged as one character, and the extra ++i below steps over its
        // second half whether or not it was a digit.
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
        // The sizes count digits, not UTF-16 units: a digit outside the BMP moves pos by two, so a
        // dash never lands inside a pair.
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

// Most numbers are ASCII digits among other characters: those are read into a small buffer without making
// a string. A digit of another script sends the caller to the general path, which keeps it as written.
enum class Scan { Ascii, TooMany, OtherDigit };

// *count is set only with Scan::Ascii, and a text without digits gives Ascii with count 0. TooMany
// returns at once, even if a digit of another script follows; for formatting and mobile checks the
// answer is the same, as more than 11 digits match no form on either path.
Scan ascii_digits(QStringView phone, char* out, int cap, int* count)
{
    int n = 0;
    const int size = phone.size();
    const QChar* c = phone.data();
    for (int i = 0; i < size; ++i) {
        const char16_t u = c[i].unicode();
        if (u >= '0' && u <= '9') {
            if (n == cap)
                return Scan::TooMany;
            out[n++] = static_cast<char>(u);
        } else if (u >= 0x80) {
            if (c[i].isHighSurrogate() && i + 1 < size && c[i + 1].isLowSurrogate()) {
                if (QChar::isDigit(QChar::surrogateToUcs4(c[i], c[i + 1])))
                    return Scan::OtherDigit;
                ++i;
            } else if (c[i].isDigit()) {
                return Scan::OtherDigit;
            }
        }
    }
    *count = n;
    return Scan::Ascii;
}

QString grouped_ascii(const char* digits, std::initializer_list<int> sizes)
{
    // One dash between neighbouring groups plus the digits: {3, 4, 4} gives 2 + 11 = 13, exactly
    // what the loops below write.
    int total = int(sizes.size()) - 1;
    for (int size : sizes)
        total += size;
    QString out(total, Qt::Uninitialized);
    QChar* o = out.data();
    bool first = true;
    for (int size : sizes) {
        if (!first)
            *o++ = QLatin1Char('-');
        first = false;
        for (int k = 0; k < size; ++k)
            *o++ = QLatin1Char(*digits++);
    }
    return out;
}

bool has_prefix(const char* digits, int count, const char* prefix)
{
    const int n = int(qstrlen(prefix));
    return count >= n && std::equal(prefix, prefix + n, digits);
}

// The prefix picks the grouping and the count must then fit, or phone comes back as it was typed.
// "0212345678" becomes 02-1234-5678, and "12345678" becomes 1234-5678. Eight digits starting with
// "03" stay unchanged, because the prefix branch returns before the 8-digit rule.
QString format_ascii(const QString& phone, const char* d, int count)
{
    const auto any = [&](std::initializer_list<const char*> prefixes) {
        return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* p) { return has_prefix(d, count, p); });
    };
    if (has_prefix(d, count, "02")) {
        if (count == 9)
            return grouped_ascii(d, {2, 3, 4});
        if (count == 10)
            return grouped_ascii(d, {2, 4, 4});
        return phone;
    }
    if (any({"03", "04", "05", "06", "07", "08"}) || any({"010", "011", "016", "017", "018", "019"})) {
        if (count == 10)
            return grouped_ascii(d, {3, 3, 4});
        if (count == 11)
            return grouped_ascii(d, {3, 4, 4});
        return phone;
    }
    if (count == 8)
        return grouped_ascii(d, {4, 4});
    return phone;
}

// Follows the same steps as ascii_mobile, so a change to the prefix rules belongs in both. Digits
// are counted by d.count, since the length of d.text is larger when a digit takes two units.
QString is_mobile_general(QStringView phone)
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

} // namespace

QString format_phone_number(const QString& phone)
{
    // 11 is the longest count that any grouping accepts, so TooMany can return phone unchanged.
    char ascii[11];
    int count = 0;
    switch (ascii_digits(phone, ascii, 11, &count)) {
    case Scan::Ascii:
        return format_ascii(phone, ascii, count);
    case Scan::TooMany:
        return phone;
    case Scan::OtherDigit:
        break;
    }
    // The rules of format_ascii again, on digits kept in their own script; the two have to stay in
    // step.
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

namespace {

// The ASCII path of isMobile: on Scan::Ascii, *digits points into d at the count digits of the number.
Scan ascii_mobile(QStringView phone, char (&d)[14], const char** digits, int* count)
{
    // The digits go in from d + 3, which leaves three free cells in front for a missing prefix: 3
    // + 11 = 14. Nothing has to be moved when one is added.
    const Scan scan = ascii_digits(phone, d + 3, 11, count);
    if (scan != Scan::Ascii)
        return scan;
    *digits = d + 3;
    // "1012345678" gets its zero in d[2] and becomes 01012345678. The 8-digit case below fills all
    // three cells, so "12345678" also becomes 01012345678.
    if (*count == 10 && d[3] == '1' && d[4] == '0') {
        d[2] = '0';
        --*digits;
        ++*count;
    } else if (*count == 8 && !has_prefix(d + 3, *count, "010")) {
        d[0] = '0';
        d[1] = '1';
        d[2] = '0';
        *digits = d;
        *count += 3;
    }
    return scan;
}

} // namespace

QString isMobile(QStringView phone)
{
    char d[14];
    const char* digits = nullptr;
    int count = 0;
    switch (ascii_mobile(phone, d, &digits, &count)) {
    case Scan::TooMany:
        return QStringLiteral("not_mobile");
    case Scan::OtherDigit:
        return is_mobile_general(phone);
    case Scan::Ascii:
        break;
    }
    if (count == 11)
        return grouped_ascii(digits, {3, 4, 4});
    return QStringLiteral("not_mobile");
}

MobileScan mobile_number(QStringView phone, quint64* number)
{
    char d[14];
    const char* digits = nullptr;
    int count = 0;
    switch (ascii_mobile(phone, d, &digits, &count)) {
    case Scan::TooMany:
        return MobileScan::NotMobile;
    case Scan::OtherDigit:
        return MobileScan::Unsure;
    case Scan::Ascii:
        break;
    }
    if (count != 11)
        return MobileScan::NotMobile;
    // The leading zero vanishes in the value, so 01012345678 gives 1012345678. That stays
    // unambiguous because the count is fixed at 11. *number is written only for Mobile.
    quint64 value = 0;
    for (int i = 0; i < 11; ++i)
        value = value * 10 + quint64(digits[i] - '0');
    *number = value;
    return MobileScan::Mobile;
}

SeenNumbers::SeenNumbers(int expected)
{
    // The capacity must be a power of two, as insert_key uses size - 1 as a bit mask. An expected
    // count of 100 gives 256, so that many numbers fit without growing.
    size_t capacity = 64;
    while (capacity < size_t(expected) * 2)
        capacity *= 2;
    table_.assign(capacity, 0);
}

bool SeenNumbers::insert_key(quint64 key)
{
    // At most half the cells are in use, so the probe below meets a free one and ends. A table of
    // 64 doubles once it holds 32 keys and another call comes.
    if ((used_ + 1) * 2 > table_.size()) {
        std::vector<quint64> old(table_.size() * 2, 0);
        old.swap(table_);
        used_ = 0;
        // After the swap, old holds the keys and table_ is empty. Positions depend on the mask, so
        // the keys are inserted anew; the doubled table has room for them without growing again.
        for (quint64 k : old) {
            if (k)
                insert_key(k);
        }
    }
    const size_t mask = table_.size() - 1;
    // The multiplication spreads neighbouring numbers apart, and the shift takes higher bits of
    // the product, which depend on more of the key than the lowest ones. On a taken cell the
    // search moves to the next and wraps at the end.
    for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;; i = (i + 1) & mask) {
        if (table_[i] == key)
            return false;
        if (table_[i] == 0) {
            table_[i] = key;
            ++used_;
            return true;
        }
    }
}

// Shares its memory with first_time: after first_time("010-1234-5678"), calling this with
// 1012345678 returns false.
bool SeenNumbers::first_time_mobile(quint64 number)
{
    // The key first_time gives the same 11 digits written out.
    return insert_key(quint64(11) << 60 | number);
}

bool SeenNumbers::first_time(QStringView phone, QString* digits)
{
    char d[18];
    int count = 0;
    if (ascii_digits(phone, d, 18, &count) == Scan::Ascii && count > 0) {
        // The count in the top bits keeps "010" and "10" apart; 18 digits stay below 2^60.
        quint64 value = 0;
        for (int i = 0; i < count; ++i)
            value = value * 10 + quint64(d[i] - '0');
        if (!insert_key(quint64(count) << 60 | value))
            return false;
        if (digits)
            *digits = QString::fromLatin1(d, count);
        return true;
    }
    // Digits of another script, more than 18 digits and text without digits all end here. Phones
    // without digits share one empty entry, so only the first of them returns true.
    QString text = digits_of(phone).text;
    if (other_.contains(text))
        return false;
    other_.insert(text);
    if (digits)
        *digits = std::move(text);
    return true;
}

// Keeps the first pair of each number, in input order, with the phone reduced to its digits; names
// on later repeats are dropped. No prefix is added, so "010-1234-5678" and "10-1234-5678" count as
// two numbers.
QVector<RecipientPair> get_unique_numbers(const QVector<RecipientPair>& data)
{
    QVector<RecipientPair> unique;
    unique.reserve(data.size());
    SeenNumbers seen(data.size());
    QString digits;
    for (const RecipientPair& pair : data) {
        if (seen.first_time(pair.second, &digits))
            unique.push_back(RecipientPair(pair.first, digits));
    }
    return unique;
}
