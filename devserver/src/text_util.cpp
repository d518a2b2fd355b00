/*
 * Turns request text into values and values back into text: phone numbers, money, integers,
 * percent-encoding, HTML, random hex and times. The money and integer parsers trim blanks first
 * and return nullopt unless the whole remaining text fits. Money travels between parse_won and its
 * two formatters as an integer count of hundredths, so no floating point takes part. The form
 * parser builds on url_decode and yields a FieldList, which the lookups scan in order. No state is
 * kept between calls.
 */
#include "text_util.h"

#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

std::string phone_digits(std::string_view phone)
{
    std::string out;
    out.reserve(phone.size());
    for (char c : phone)
        if (c >= '0' && c <= '9')
            out.push_back(c);
    return out;
}

// Looks only at the length and the first three characters, so it expects input already reduced by
// phone_digits.
bool is_mobile_digits(std::string_view d)
{
    // The length test comes first so that d[2] below exists.
    if (d.size() < 10 || d.size() > 11 || d.substr(0, 2) != "01")
        return false;
    const char third = d[2];
    if (third == '0')
        return d.size() == 11;
    return third == '1' || third == '6' || third == '7' || third == '8' || third == '9';
}

std::string format_phone(std::string_view d)
{
    // Cuts after a characters and again after b more; whatever is left forms the last group.
    auto join = [&](size_t a, size_t b) {
        return std::string(d.substr(0, a)) + "-" + std::string(d.substr(a, b)) + "-" + std::string(d.substr(a + b));
    };
    if (d.substr(0, 2) == "02") {
        if (d.size() == 9)
            return join(2, 3);
        if (d.size() == 10)
            return join(2, 4);
    } else if (d.size() == 10 || d.size() == 11) {
        // The last group is always four digits and the prefix three, so the middle takes the rest:
        // 3 of 10 digits, 4 of 11.
        return join(3, d.size() - 7);
    } else if (d.size() == 8) {
        return std::string(d.substr(0, 4)) + "-" + std::string(d.substr(4));
    }
    // A length that fits no grouping, including other lengths starting with 02, comes back
    // unchanged.
    return std::string(d);
}

// "8.7" gives 870, "-8.756" gives -875 and "5." gives 500; ".5" is refused because a digit must
// come before the point.
std::optional<int64_t> parse_won(std::string_view text)
{
    const std::string t = trim(text);
    if (t.empty())
        return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (t[0] == '-') {
        negative = true;
        i = 1;
    }
    int64_t whole = 0;
    size_t digits = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) {
        // Tested before each multiplication, this keeps whole near 10^15 at most, so the later
        // factor of 100 still fits in 64 bits.
        if (whole > 100000000000000LL)
            return std::nullopt;
        whole = whole * 10 + (t[i] - '0');
    }
    int64_t fraction = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        int places = 0;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
            // Digits past the second are consumed but dropped, which cuts rather than rounds.
            if (places < 2) {
                fraction = fraction * 10 + (t[i] - '0');
                ++places;
            }
        }
        // A single decimal counts tenths: the 7 of "8.7" must become 70 hundredths.
        if (places == 1)
            fraction *= 10;
    }
    // Stopping short of the end means a stray character, such as a grouping comma or a second
    // point.
    if (digits == 0 || i != t.size())
        return std::nullopt;
    const int64_t v = whole * 100 + fraction;
    return negative ? -v : v;
}

std::string format_won(int64_t hundredths)
{
    const bool negative = hundredths < 0;
    const uint64_t v = negative ? static_cast<uint64_t>(-hundredths) : static_cast<uint64_t>(hundredths);
    std::string out = (negative ? "-" : "") + std::to_string(v / 100);
    const uint64_t cents = v % 100;
    if (cents != 0) {
        // The tens digit is written even when zero, so 805 gives "8.05"; a trailing zero is
        // dropped, so 870 gives "8.7".
        out += "." + std::to_string(cents / 10);
        if (cents % 10)
            out += std::to_string(cents % 10);
    }
    return out;
}

std::string format_won_grouped(int64_t hundredths)
{
    const std::string whole = std::to_string((hundredths < 0 ? -hundredths : hundredths) / 100);
    std::string out;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: for "1234567" at
        // i = 1 and i = 4.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(whole[i]);
    }
    return hundredths < 0 ? "-" + out : out;
}

std::optional<int64_t> parse_int(std::string_view text)
{
    const std::string t = trim(text);
    // Eighteen characters, sign included, stay below 10^18, so the loop cannot overflow.
    if (t.empty() || t.size() > 18)
        return std::nullopt;
    int64_t v = 0;
    size_t i = (t[0] == '-') ? 1 : 0;
    if (i == t.size())
        return std::nullopt;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
        v = v * 10 + (t[i] - '0');
    }
    return t[0] == '-' ? -v : v;
}

// Text that parse_int refuses gives page 1, just as zero and negative numbers do.
int64_t page_number(std::string_view text)
{
    const int64_t page = parse_int(text).value_or(1);
    return page < 1 ? 1 : page > 1000000000 ? 1000000000 : page;
}

std::string trim(std::string_view text)
{
    const char* ws = " \t\r\n\v\f";
    const size_t b = text.find_first_not_of(ws);
    if (b == std::string_view::npos)
        return {};
    const size_t e = text.find_last_not_of(ws);
    return std::string(text.substr(b, e - b + 1));
}

// Both quote characters are escaped too, so the result fits in an attribute quoted either way.
std::string html_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string url_decode(std::string_view text, bool plus_is_space)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both hex digits must lie inside the text; a cut-off or malformed escape falls through
        // and is kept literally.
        if (c == '%' && i + 2 < text.size()) {
            const int h = hex(text[i + 1]);
            const int l = hex(text[i + 2]);
            if (h >= 0 && l >= 0) {
                // Decoded bytes skip the plus rule below, so "%2B" stays a plus sign even when
                // plus_is_space is set.
                out.push_back(static_cast<char>(h * 16 + l));
                i += 2;
                continue;
            }
        }
        out.push_back(plus_is_space && c == '+' ? ' ' : c);
    }
    return out;
}

std::string url_encode(std::string_view text)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char would give a negative index into digits for bytes above
    // 127.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

// Splits before decoding, so an escaped & or = stays inside its value. Only the first = separates:
// "a=b=c" gives a with "b=c". Empty parts are skipped, and a part without = gets an empty value.
FieldList parse_urlencoded(std::string_view text)
{
    FieldList out;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos)
            amp = text.size();
        const std::string_view part = text.substr(pos, amp - pos);
        if (!part.empty()) {
            const size_t eq = part.find('=');
            if (eq == std::string_view::npos)
                out.emplace_back(url_decode(part, true), std::string());
            else
                out.emplace_back(url_decode(part.substr(0, eq), true), url_decode(part.substr(eq + 1), true));
        }
        pos = amp + 1;
    }
    return out;
}

// The first match wins when a name repeats. A missing field and an empty one look the same here;
// has_field tells them apart.
std::string field_value(const FieldList& fields, std::string_view name)
{
    for (const auto& [k, v] : fields)
        if (k == name)
            return v;
    return {};
}

bool has_field(const FieldList& fields, std::string_view name)
{
    for (const auto& kv : fields)
        if (kv.first == name)
            return true;
    return false;
}

// The result has two characters per byte, so 16 bytes give 32 characters.
std::string random_hex(size_t bytes)
{
    std::string raw(bytes, '\0');
    // Without this check a failure would pass off the zero-filled buffer as random.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("RAND_bytes failed");
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

static std::tm local_tm()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's struct, whereas localtime shares one buffer between threads.
    localtime_r(&t, &tm);
    return tm;
}

std::string local_timestamp()
{
    const std::tm tm = local_tm();
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string local_date_compact()
{
    const std::tm tm = local_tm();
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}

// Unlike the two functions above, this does not depend on the time zone.
int64_t unix_now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
