#include "lib/json_scan.h"

#include <cstring>

namespace json_scan {

namespace {

// Containers within a skipped value; a reply nests two.
constexpr int kMaxDepth = 16;

int hex_value(char c)
{
    static const char digits[] = "0123456789abcdef";
    const char* at = c == '\0' ? nullptr : std::strchr(digits, c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    return at ? int(at - digits) : -1;
}

// Bytes a string holds as they are: printable ASCII but the quote and the backslash.
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes()
    {
        for (int c = 0x20; c < 0x80; ++c)
            plain[c] = c != '"' && c != '\\';
    }
};
constexpr PlainBytes kPlain;

bool is_continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The four hex digits at p (after "\u"), or -1 (More when they have not all arrived).
Step hex4(const char* p, const char* end, unsigned* out)
{
    if (end - p < 4)
        return Step::More;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hex_value(p[i]);
        if (h < 0)
            return Step::Refused;
        v = (v << 4) | unsigned(h);
    }
    *out = v;
    return Step::Done;
}

void append_utf8(std::string& out, unsigned cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// The escape at p (its backslash) decoded onto out.
Step escape(const char*& p, const char* end, std::string& out)
{
    if (end - p < 2)
        return Step::More;
    const char c = p[1];
    const char* simple = std::strchr("\"\\/bfnrt", c);
    if (c != '\0' && simple) {
        static const char decoded[] = "\"\\/\b\f\n\r\t";
        out.push_back(decoded[simple - "\"\\/bfnrt"]);
        p += 2;
        return Step::Done;
    }
    if (c != 'u')
        return Step::Refused;
    unsigned cp = 0;
    Step s = hex4(p + 2, end, &cp);
    if (s != Step::Done)
        return s;
    if (cp >= 0xDC00 && cp <= 0xDFFF)
        return Step::Refused;
    if (cp < 0xD800 || cp > 0xDBFF) {
        append_utf8(out, cp);
        p += 6;
        return Step::Done;
    }
    // A high surrogate counts only with its low one; a lone one is left to the full parser.
    if (end - p < 8)
        return Step::More;
    if (p[6] != '\\' || p[7] != 'u')
        return Step::Refused;
    unsigned low = 0;
    s = hex4(p + 8, end, &low);
    if (s != Step::Done)
        return s;
    if (low < 0xDC00 || low > 0xDFFF)
        return Step::Refused;
    append_utf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
    p += 12;
    return Step::Done;
}

// The length of the valid UTF-8 sequence at p, whose first byte is 0x80 or above: 0 when it is not one,
// -1 when the text so far ends inside it.
int utf8_length(const unsigned char* p, const unsigned char* end)
{
    const unsigned c = p[0];
    int len = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            low = 0xA0; // no overlong form
        else if (c == 0xED)
            high = 0x9F; // no surrogate
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < len; ++i) {
        if (p + i >= end)
            return -1;
        const unsigned cc = p[i];
        if (cc < (i == 1 ? low : 0x80) || cc > (i == 1 ? high : 0xBF))
            return 0;
    }
    return len;
}

Step skip_nested(const char*& p, const char* end, int depth);

// The members or elements of the container whose opening bracket is at p.
Step skip_container(const char*& p, const char* end, int depth)
{
    const bool object = *p == '{';
    const char close = object ? '}' : ']';
    const char* q = skip_blanks(p + 1, end);
    if (q == end)
        return Step::More;
    std::string scratch;
    std::string_view text;
    if (*q != close) {
        for (;;) {
            if (object) {
                // After a comma the next key may not have arrived yet.
                if (q == end)
                    return Step::More;
                if (*q != '"')
                    return Step::Refused;
                const Step s = string(q, end, &text, scratch);
                if (s != Step::Done)
                    return s;
                q = skip_blanks(q, end);
                if (q == end)
                    return Step::More;
                if (*q != ':')
                    return Step::Refused;
                q = skip_blanks(q + 1, end);
            }
            const Step s = skip_nested(q, end, depth + 1);
            if (s != Step::Done)
                return s;
            q = skip_blanks(q, end);
            if (q == end)
                return Step::More;
            if (*q == close)
                break;
            if (*q != ',')
                return Step::Refused;
            q = skip_blanks(q + 1, end);
        }
    }
    p = q + 1;
    return Step::Done;
}

// true, false or null at p.
Step literal(const char*& p, const char* end)
{
    for (const std::string_view word :
         {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
        if (*p != word[0])
            continue;
        const size_t have = size_t(end - p);
        if (std::string_view(p, have < word.size() ? have : word.size()) != word.substr(0, have))
            return Step::Refused;
        if (have < word.size())
            return Step::More;
        p += word.size();
        return Step::Done;
    }
    return Step::Refused;
}

Step skip_nested(const char*& p, const char* end, int depth)
{
    if (p == end)
        return Step::More;
    switch (*p) {
    case '"': {
        std::string scratch;
        std::string_view text;
        return string(p, end, &text, scratch);
    }
    case '{':
    case '[':
        if (depth >= kMaxDepth)
            return Step::Refused;
        return skip_container(p, end, depth);
    default:
        break;
    }
    if (*p >= '0' && *p <= '9') {
        int64_t value = 0;
        return whole_number(p, end, &value);
    }
    return literal(p, end);
}

} // namespace

Step string(const char*& p, const char* end, std::string_view* text, std::string& scratch)
{
    const char* q = p + 1;
    const char* run = q;
    bool escaped = false;
    for (;;) {
        // Plain ASCII runs and Hangul syllables are the bulk of a reply.
        while (q != end && kPlain.plain[static_cast<unsigned char>(*q)])
            ++q;
        if (q == end)
            return Step::More;
        const auto c = static_cast<unsigned char>(*q);
        // A three-byte sequence whose lead byte allows any continuation (not E0 or ED).
        if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && end - q >= 3 &&
            is_continuation(static_cast<unsigned char>(q[1])) && is_continuation(static_cast<unsigned char>(q[2]))) {
            q += 3;
            continue;
        }
        if (c == '"')
            break;
        if (c < 0x20)
            return Step::Refused;
        if (c == '\\') {
            if (!escaped) {
                scratch.clear();
                escaped = true;
            }
            scratch.append(run, size_t(q - run));
            const Step s = escape(q, end, scratch);
            if (s != Step::Done)
                return s;
            run = q;
            continue;
        }
        const int len =
            utf8_length(reinterpret_cast<const unsigned char*>(q), reinterpret_cast<const unsigned char*>(end));
        if (len < 0)
            return Step::More;
        if (len == 0)
            return Step::Refused;
        q += len;
    }
    if (escaped) {
        scratch.append(run, size_t(q - run));
        *text = scratch;
    } else {
        *text = std::string_view(p + 1, size_t(q - (p + 1)));
    }
    p = q + 1;
    return Step::Done;
}

Step whole_number(const char*& p, const char* end, int64_t* value)
{
    const char* q = p;
    int64_t v = 0;
    while (q != end && *q >= '0' && *q <= '9') {
        if (q - p == 15)
            return Step::Refused;
        v = v * 10 + (*q - '0');
        ++q;
    }
    if (q == p || (*p == '0' && q - p > 1))
        return Step::Refused;
    // A number ends only at what cannot belong to it.
    if (q == end)
        return Step::More;
    if (*q == '.' || *q == 'e' || *q == 'E' || *q == '-' || *q == '+')
        return Step::Refused;
    *value = v;
    p = q;
    return Step::Done;
}

Step skip_value(const char*& p, const char* end)
{
    return skip_nested(p, end, 0);
}

} // namespace json_scan
