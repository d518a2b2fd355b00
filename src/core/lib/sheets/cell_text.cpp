#include "lib/sheets/cell_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
qint64 days_from_civil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

struct Civil {
    qint64 year;
    unsigned month;
    unsigned day;
};

Civil civil_from_days(qint64 z)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 y = qint64(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp + (mp < 10 ? 3 : -9);
    return {y + (m <= 2), m, d};
}

qint64 floor_div(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

const qint64 ms_per_day = 86400000;
const qint64 us_per_day = 86400000000LL;
const qint64 min_day = days_from_civil(1, 1, 1);
const qint64 max_day = days_from_civil(9999, 12, 31);

// Writes v with at least `width` digits (zero-padded) at p; returns the end. A hundred thousand dates
// and amounts per list make printf's cost show.
char* put_digits(char* p, qint64 v, int width)
{
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    while (n < width)
        tmp[n++] = '0';
    while (n > 0)
        *p++ = tmp[--n];
    return p;
}

QString two(qint64 v)
{
    char buf[24];
    return QString::fromLatin1(buf, int(put_digits(buf, v, 2) - buf));
}

char* put_date(char* p, qint64 day)
{
    const Civil c = civil_from_days(day);
    p = put_digits(p, c.year, 4);
    *p++ = '-';
    p = put_digits(p, c.month, 2);
    *p++ = '-';
    return put_digits(p, c.day, 2);
}

// HH:MM:SS with ".ffffff" when there are microseconds.
char* put_time(char* p, qint64 us_of_day)
{
    const qint64 s = us_of_day / 1000000;
    const qint64 us = us_of_day % 1000000;
    p = put_digits(p, s / 3600, 2);
    *p++ = ':';
    p = put_digits(p, s / 60 % 60, 2);
    *p++ = ':';
    p = put_digits(p, s % 60, 2);
    if (us != 0) {
        *p++ = '.';
        p = put_digits(p, us, 6);
    }
    return p;
}

QString date_text(qint64 day)
{
    char buf[32];
    return QString::fromLatin1(buf, int(put_date(buf, day) - buf));
}

QString time_text(qint64 us_of_day)
{
    char buf[32];
    return QString::fromLatin1(buf, int(put_time(buf, us_of_day) - buf));
}

// The digits of a whole value; exact (printf) beyond what an int64 holds.
int whole_chars(double v, char* buf, int size)
{
    if (std::fabs(v) < 9e18) {
        char* p = buf;
        qint64 i = qint64(v);
        if (i < 0) {
            *p++ = '-';
            i = -i;
        }
        return int(put_digits(p, i, 1) - buf);
    }
    return std::snprintf(buf, std::size_t(size), "%.0f", v);
}

// Rounding half to even, the way the spreadsheet tools round serial fractions.
double round_even(double v)
{
    return std::nearbyint(v);
}

bool is_whole(double v)
{
    return std::isfinite(v) && std::floor(v) == v;
}

// "1234567" → "1,234,567" (a leading "-" kept).
QString group_digits(const char* digits)
{
    const bool negative = digits[0] == '-';
    const char* p = negative ? digits + 1 : digits;
    const int n = int(std::strlen(p));
    std::string out;
    out.reserve(std::size_t(n + n / 3 + 1));
    if (negative)
        out += '-';
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += p[i];
    }
    return QString::fromLatin1(out.data(), int(out.size()));
}

QString whole_digits(double v)
{
    if (v == 0)
        return QStringLiteral("0"); // also -0.0
    char buf[400];
    return QString::fromLatin1(buf, whole_chars(v, buf, int(sizeof buf)));
}

} // namespace

QString shortest_decimal(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // The shortest digits that read back, then laid out as fixed notation for exponents -4..15 and as
    // "d.ddde±XX" outside, as the common tools print floats.
    char sci[64];
    const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    *res.ptr = 0;
    const char* p = sci;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    std::string digits;
    while (*p && *p != 'e') {
        if (*p != '.')
            digits += *p;
        ++p;
    }
    const int exp = *p == 'e' ? std::atoi(p + 1) : 0;
    std::string out = negative ? "-" : "";
    if (exp >= -4 && exp < 16) {
        if (exp < 0) {
            out += "0.";
            out.append(std::size_t(-exp - 1), '0');
            out += digits;
        } else if (int(digits.size()) <= exp + 1) {
            out += digits;
            out.append(std::size_t(exp + 1 - int(digits.size())), '0');
            out += ".0";
        } else {
            out += digits.substr(0, std::size_t(exp + 1));
            out += '.';
            out += digits.substr(std::size_t(exp + 1));
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        out += e;
    }
    return QString::fromLatin1(out.data(), int(out.size()));
}

QString whole_or_shortest(double value)
{
    return is_whole(value) ? whole_digits(value) : shortest_decimal(value);
}

QString with_thousands(double value)
{
    if (!std::isfinite(value))
        return shortest_decimal(value);
    char buf[400];
    if (is_whole(value)) {
        if (value == 0)
            return QStringLiteral("0");
        buf[whole_chars(value, buf, int(sizeof buf))] = 0;
        return group_digits(buf);
    }
    std::snprintf(buf, sizeof buf, "%.2f", value);
    char* point = std::strchr(buf, '.');
    const QString fraction = QString::fromLatin1(point);
    *point = 0;
    return group_digits(buf) + fraction;
}

QString excel_datetime_text(double serial, bool date1904, bool duration)
{
    const QString out_of_range = QStringLiteral("#VALUE!");
    if (!std::isfinite(serial) || std::fabs(serial) > 4e6)
        return out_of_range;
    if (duration) {
        qint64 us = qint64(round_even(serial * double(us_per_day)));
        if (us % 1000000 != 0) {
            const qint64 s = floor_div(us, 1000000);
            const qint64 rem = us - s * 1000000;
            us = s * 1000000 + qint64(round_even(double(rem) / 1000.0)) * 1000;
        }
        const qint64 days = floor_div(us, us_per_day);
        const qint64 rest = us - days * us_per_day;
        QString out;
        if (days != 0)
            out =
                QString::number(days) + (std::llabs(days) == 1 ? QStringLiteral(" day, ") : QStringLiteral(" days, "));
        const qint64 s = rest / 1000000;
        const qint64 micro = rest % 1000000;
        out += QString::number(s / 3600) + QLatin1Char(':') + two(s / 60 % 60) + QLatin1Char(':') + two(s % 60);
        if (micro != 0)
            out += QStringLiteral(".%1").arg(micro, 6, 10, QLatin1Char('0'));
        return out;
    }
    double day = std::floor(serial);
    const double fraction = serial - day;
    const qint64 ms = qint64(round_even(fraction * 86400.0 * 1000.0));
    if (serial >= 0 && serial < 1 && ms < ms_per_day)
        return time_text(ms * 1000);
    // Serials below 60 count the 1900 leap day that never was.
    if (serial > 0 && serial < 60 && !date1904)
        day += 1;
    const qint64 epoch = date1904 ? days_from_civil(1904, 1, 1) : days_from_civil(1899, 12, 30);
    const qint64 total_ms = (epoch + qint64(day)) * ms_per_day + ms;
    const qint64 d = floor_div(total_ms, ms_per_day);
    if (d < min_day || d > max_day)
        return out_of_range;
    char buf[48];
    char* p = put_date(buf, d);
    *p++ = ' ';
    p = put_time(p, (total_ms - d * ms_per_day) * 1000);
    return QString::fromLatin1(buf, int(p - buf));
}

QString xls_date_text(double serial, bool date1904)
{
    if (!std::isfinite(serial) || std::fabs(serial) > 4e6)
        return QString();
    qint64 epoch;
    if (date1904)
        epoch = days_from_civil(1904, 1, 1);
    else
        epoch = serial < 60 ? days_from_civil(1899, 12, 31) : days_from_civil(1899, 12, 30);
    const double days = std::trunc(serial);
    const qint64 ms = qint64(round_even((serial - days) * 86400000.0));
    const qint64 total_ms = (epoch + qint64(days)) * ms_per_day + ms;
    const qint64 d = floor_div(total_ms, ms_per_day);
    if (d < min_day || d > max_day)
        return QString();
    return date_text(d);
}

QString error_name(int code)
{
    switch (code) {
    case 0x00:
        return QStringLiteral("#NULL!");
    case 0x07:
        return QStringLiteral("#DIV/0!");
    case 0x0F:
        return QStringLiteral("#VALUE!");
    case 0x17:
        return QStringLiteral("#REF!");
    case 0x1D:
        return QStringLiteral("#NAME?");
    case 0x24:
        return QStringLiteral("#NUM!");
    case 0x2A:
        return QStringLiteral("#N/A");
    case 0x2B:
        return QStringLiteral("#GETTING_DATA");
    default:
        return QString();
    }
}

int error_code(const QString& name)
{
    for (int code : {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A, 0x2B}) {
        if (error_name(code) == name)
            return code;
    }
    return -1;
}

bool is_missing_mark(const QString& text)
{
    static const QLatin1String marks[] = {
        QLatin1String(""),        QLatin1String("#N/A"),     QLatin1String("#N/A N/A"), QLatin1String("#NA"),
        QLatin1String("-1.#IND"), QLatin1String("-1.#QNAN"), QLatin1String("-NaN"),     QLatin1String("-nan"),
        QLatin1String("1.#IND"),  QLatin1String("1.#QNAN"),  QLatin1String("<NA>"),     QLatin1String("N/A"),
        QLatin1String("NA"),      QLatin1String("NULL"),     QLatin1String("NaN"),      QLatin1String("None"),
        QLatin1String("n/a"),     QLatin1String("nan"),      QLatin1String("null")};
    // Every cell of a list comes here: most are told apart by their length or first character.
    if (text.isEmpty())
        return true;
    if (text.size() > 8)
        return false;
    switch (text.front().unicode()) {
    case '#':
    case '-':
    case '1':
    case '<':
    case 'N':
    case 'n':
        break;
    default:
        return false;
    }
    for (const QLatin1String& mark : marks) {
        if (mark.size() == text.size() && text == mark)
            return true;
    }
    return false;
}

NumberFormat classify_number_format(const QString& code)
{
    NumberFormat f;
    f.code = code;
    f.thousands = code.contains(QLatin1Char(','));
    // Only the first section decides; quoted text, escaped and padding characters and bracketed parts
    // (colours, locales) are not format letters, except the elapsed-time brackets [h], [mm], [ss].
    bool date_letter = false;
    bool elapsed = false;
    const int n = code.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('"')) {
            const int end = code.indexOf(QLatin1Char('"'), i + 1);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const int end = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = code.mid(i + 1, (end < 0 ? n : end) - i - 1).toLower();
            if (!inside.isEmpty() && (inside.count(inside.at(0)) == inside.size()) &&
                (inside.at(0) == QLatin1Char('h') || inside.at(0) == QLatin1Char('m') ||
                 inside.at(0) == QLatin1Char('s')))
                elapsed = true;
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('G') || c == QLatin1Char('g')) {
            if (code.mid(i, 7).compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
                i += 6;
        } else {
            switch (c.toLower().unicode()) {
            case 'd':
            case 'm':
            case 'y':
            case 'h':
            case 's':
                date_letter = true;
                break;
            default:
                break;
            }
        }
    }
    if (elapsed)
        f.kind = NumberFormat::Kind::Duration;
    else if (date_letter)
        f.kind = NumberFormat::Kind::Date;
    return f;
}

namespace {

const NumberFormat& format_of(const Sheet& sheet, const Cell& cell)
{
    return cell.format < sheet.formats.size() ? sheet.formats[cell.format] : sheet.formats.front();
}

} // namespace

QString recipient_cell_text(const Sheet& sheet, const Cell& cell)
{
    switch (cell.kind) {
    case CellKind::Empty:
        return QString();
    case CellKind::Number: {
        const NumberFormat& f = format_of(sheet, cell);
        if (cell.iso_date || f.kind != NumberFormat::Kind::Plain)
            return excel_datetime_text(cell.number, sheet.date1904, f.kind == NumberFormat::Kind::Duration);
        return whole_or_shortest(cell.number);
    }
    case CellKind::Boolean:
        return cell.number != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case CellKind::Text:
    case CellKind::Error:
        break;
    }
    return is_missing_mark(cell.text) ? QString() : cell.text;
}

QString display_cell_text(const Sheet& sheet, const Cell& cell)
{
    const NumberFormat& f = format_of(sheet, cell);
    if (sheet.source == SheetSource::Xls) {
        switch (cell.kind) {
        case CellKind::Empty:
            return QString();
        case CellKind::Number:
            if (f.kind != NumberFormat::Kind::Plain) {
                const QString date = xls_date_text(cell.number, sheet.date1904);
                return date.isEmpty() ? whole_or_shortest(cell.number) : date;
            }
            return f.thousands ? with_thousands(cell.number) : whole_or_shortest(cell.number);
        case CellKind::Boolean:
            return cell.number != 0 ? QStringLiteral("1") : QStringLiteral("0");
        case CellKind::Error:
            return QString::number(int(cell.number));
        case CellKind::Text:
            return cell.text;
        }
        return QString();
    }
    switch (cell.kind) {
    case CellKind::Empty:
        return QString();
    case CellKind::Number:
        if (cell.iso_date || f.kind != NumberFormat::Kind::Plain)
            return excel_datetime_text(cell.number, sheet.date1904, f.kind == NumberFormat::Kind::Duration);
        return f.thousands ? with_thousands(cell.number) : whole_or_shortest(cell.number);
    case CellKind::Boolean:
        if (f.thousands)
            return with_thousands(cell.number);
        return cell.number != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case CellKind::Text:
    case CellKind::Error:
        return cell.text;
    }
    return QString();
}
