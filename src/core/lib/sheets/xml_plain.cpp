#include "lib/sheets/xml_stream.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// The tokenizer behind XmlStream::feed_plain. It is several times faster than expat on sheet XML because
// it knows only the little that such XML uses, and gives up on the rest.

namespace {

bool name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

bool name_start(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool space(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

void put_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool xml_char(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the one whole UTF-8 sequence at b (shortest form, an XML character), 0 if there is none.
int utf8_length(const char* b, const char* e)
{
    const auto c = uchar(*b);
    const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || e - b < n)
        return 0;
    char32_t v = c & (0x3F >> (n - 1));
    for (int k = 1; k < n; ++k) {
        const auto t = uchar(b[k]);
        if ((t & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (t & 0x3F);
    }
    if ((n == 3 && v < 0x800) || (n == 4 && v < 0x10000) || !xml_char(v))
        return 0;
    return n;
}

// Tag names are short: a loop beats a call to memcmp.
bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

enum class TextRun { Refused, Verbatim, References };

// Whether decode() would take the text b..e, and whether it would change it: most text has no reference,
// and is passed on as it stands. "]]>" is refused too, as expat does outside CDATA.
TextRun scan_text(const char* b, const char* e)
{
    const char* const begin = b;
    TextRun run = TextRun::Verbatim;
    while (b < e) {
        const auto c = uchar(*b);
        if (c >= 0x20 && c < 0x80) {
            if (c == '&')
                run = TextRun::References;
            else if (c == '>' && b - begin >= 2 && b[-1] == ']' && b[-2] == ']')
                return TextRun::Refused;
            ++b;
        } else if (c == '\t' || c == '\n') {
            ++b;
        } else if (c >= 0x80) {
            const int n = utf8_length(b, e);
            if (n == 0)
                return TextRun::Refused;
            b += n;
        } else {
            return TextRun::Refused; // a control character or a carriage return
        }
    }
    return run;
}

// Appends b..e to `out` with its references resolved; false for anything expat would refuse or change:
// '<', a control character, a carriage return, and in an attribute value a tab or line feed (expat
// turns them into spaces).
bool decode(const char* b, const char* e, std::string& out, bool attribute)
{
    while (b < e) {
        const auto c = uchar(*b);
        if (c >= 0x20 && c < 0x80 && c != '&' && c != '<') {
            const char* run = b;
            while (b < e && uchar(*b) >= 0x20 && uchar(*b) < 0x80 && *b != '&' && *b != '<')
                ++b;
            out.append(run, std::size_t(b - run));
            continue;
        }
        if ((c == '\t' || c == '\n') && !attribute) {
            out += char(c);
            ++b;
        } else if (c == '&') {
            const char* semi = b + 1;
            while (semi < e && *semi != ';' && semi - b < 12)
                ++semi;
            if (semi >= e || *semi != ';')
                return false;
            const std::string_view ref(b + 1, std::size_t(semi - b - 1));
            if (ref == "amp")
                out += '&';
            else if (ref == "lt")
                out += '<';
            else if (ref == "gt")
                out += '>';
            else if (ref == "quot")
                out += '"';
            else if (ref == "apos")
                out += '\'';
            else if (ref.size() >= 2 && ref[0] == '#') {
                const bool hex = ref[1] == 'x';
                char32_t v = 0;
                std::size_t i = hex ? 2 : 1;
                if (i >= ref.size())
                    return false;
                for (; i < ref.size(); ++i) {
                    const char d = ref[i];
                    int digit;
                    if (d >= '0' && d <= '9')
                        digit = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        digit = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        digit = d - 'A' + 10;
                    else
                        return false;
                    v = v * (hex ? 16 : 10) + char32_t(digit);
                    if (v > 0x10FFFF)
                        return false;
                }
                if (!xml_char(v))
                    return false;
                put_utf8(out, v);
            } else {
                return false;
            }
            b = semi + 1;
        } else if (c >= 0x80) {
            const int n = utf8_length(b, e);
            if (n == 0)
                return false;
            out.append(b, std::size_t(n));
            b += n;
        } else {
            return false; // a control character, '<' in a value, or a carriage return
        }
    }
    return true;
}

} // namespace

bool XmlStream::feed_plain_document(const char* data, std::size_t size)
{
    const char* p = data;
    const char* e = data + size;
    // Only the declaration writers put there; anything else in the prolog is for expat.
    const QRegularExpression declaration(
        QStringLiteral("^<\\?xml[ \t\r\n]+version[ \t\r\n]*=[ \t\r\n]*([\"'])1\\.0\\1"
                       "([ \t\r\n]+encoding[ \t\r\n]*=[ \t\r\n]*([\"'])[Uu][Tt][Ff]-8\\3)?"
                       "([ \t\r\n]+standalone[ \t\r\n]*=[ \t\r\n]*([\"'])(yes|no)\\5)?[ \t\r\n]*\\?>"));
    if (size >= 5 && std::memcmp(p, "<?xml", 5) == 0) {
        const std::string_view all(data, std::min<std::size_t>(size, 200));
        const std::size_t close = all.find("?>");
        if (close == std::string_view::npos)
            return false;
        const QRegularExpressionMatch m =
            declaration.match(QString::fromLatin1(data, int(close + 2)), 0, QRegularExpression::NormalMatch,
                              QRegularExpression::AnchoredMatchOption);
        if (!m.hasMatch() || m.capturedLength() != int(close + 2))
            return false;
        p += close + 2;
    }
    auto blank = [](char c) { return space(c) || c == '\r'; };
    while (p < e && blank(*p))
        ++p;
    while (e > p && blank(e[-1]))
        --e;
    return feed_plain_elements(p, std::size_t(e - p), true);
}

bool XmlStream::feed_plain(const char* data, std::size_t size)
{
    return feed_plain_elements(data, size, false);
}

bool XmlStream::feed_plain_elements(const char* data, std::size_t size, bool one_root)
{
    bool had_root = false;
    const char* p = data;
    const char* const e = data + size;
    std::vector<std::string_view> open; // into `data`, which outlives the parse
    char name[40];                      // the handlers take names ending in a NUL
    std::string text;
    std::string arena;     // attribute names and values, each ending in a NUL
    std::size_t at[64];    // their offsets in `arena`
    std::size_t names[32]; // the names' lengths
    std::size_t at_count = 0;
    const char* attrs[65];
    std::string_view declared[64];
    while (p < e) {
        if (*p != '<') {
            const char* lt = static_cast<const char*>(std::memchr(p, '<', std::size_t(e - p)));
            if (!lt)
                lt = e;
            const TextRun run = scan_text(p, lt);
            if (run == TextRun::Refused)
                return false;
            std::string_view t(p, std::size_t(lt - p));
            if (run == TextRun::References) {
                text.clear();
                if (!decode(p, lt, text, false))
                    return false;
                t = text;
            }
            if (open.empty() && t.find_first_not_of(" \t\n") != std::string_view::npos)
                return false; // text between rows
            if (want_text && !t.empty())
                this->text(t.data(), int(t.size()));
            if (failed())
                return false;
            p = lt;
            continue;
        }
        ++p;
        if (p >= e || *p == '!' || *p == '?')
            return false;
        const bool closing = *p == '/';
        if (closing)
            ++p;
        const char* n0 = p;
        if (p >= e || !name_start(*p))
            return false;
        while (p < e && name_char(*p))
            ++p;
        if (p == n0 || p >= e || p - n0 > 32)
            return false;
        const std::string_view tag(n0, std::size_t(p - n0));
        std::memcpy(name, n0, tag.size());
        name[tag.size()] = '\0';
        if (closing) {
            while (p < e && space(*p))
                ++p;
            if (p >= e || *p != '>' || open.empty() || !same_name(open.back(), tag))
                return false;
            ++p;
            open.pop_back();
            end(name);
            if (failed())
                return false;
            continue;
        }
        if (open.empty() && had_root && one_root)
            return false; // a document has one root element
        arena.clear();
        at_count = 0;
        int declarations = 0;
        bool self_closing = false;
        for (;;) {
            const char* before = p;
            while (p < e && space(*p))
                ++p;
            if (p >= e)
                return false;
            if (*p == '>') {
                ++p;
                break;
            }
            if (*p == '/') {
                if (p + 1 >= e || p[1] != '>')
                    return false;
                p += 2;
                self_closing = true;
                break;
            }
            // XmlStream hands expat's first 31 attributes of a tag on: one with more is left to expat.
            if (p == before || at_count >= 62)
                return false; // attributes are set apart by white space
            const char* a0 = p;
            const char* local = p;
            if (!name_start(*p))
                return false;
            while (p < e && (name_char(*p) || *p == ':')) {
                if (*p == ':')
                    local = p + 1;
                ++p;
            }
            const char* a1 = p;
            if (a1 == a0 || local == a1 || !name_start(*local))
                return false;
            const std::string_view qualified(a0, std::size_t(a1 - a0));
            // A namespace declaration changes what the names mean: only the root's are taken, the
            // default one if it is the part's own, prefixed ones because prefixed names go to expat.
            const bool declaration = qualified.substr(0, 5) == "xmlns";
            if (declaration && (!one_root || !open.empty() || had_root ||
                                (qualified.size() > 5 && (qualified[5] != ':' || local != a0 + 6)) ||
                                qualified == "xmlns:xml" || qualified == "xmlns:xmlns"))
                return false;
            while (p < e && space(*p))
                ++p;
            if (p >= e || *p != '=')
                return false;
            ++p;
            while (p < e && space(*p))
                ++p;
            if (p >= e || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            const char* v0 = p;
            const char* v1 = static_cast<const char*>(std::memchr(p, quote, std::size_t(e - p)));
            if (!v1)
                return false;
            if (declaration) {
                // A prefix declared twice in one tag: expat refuses the document.
                if (std::find(declared, declared + declarations, qualified) != declared + declarations ||
                    declarations == 64)
                    return false;
                declared[declarations++] = qualified;
                std::string uri;
                if (!decode(v0, v1, uri, true))
                    return false;
                bool own = false;
                for (const char* const* u = own_; *u && !own; ++u)
                    own = uri == *u;
                if ((qualified.size() == 5 && !own) || (qualified.size() > 5 && uri.empty()))
                    return false;
                p = v1 + 1;
                continue;
            }
            names[at_count / 2] = std::size_t(a1 - local);
            at[at_count++] = arena.size();
            arena.append(local, std::size_t(a1 - local));
            arena += '\0';
            at[at_count++] = arena.size();
            if (!decode(v0, v1, arena, true))
                return false;
            arena += '\0';
            p = v1 + 1;
        }
        had_root = true;
        for (std::size_t i = 0; i < at_count; i += 2) {
            // Two attributes of one name: expat refuses the document.
            const std::string_view a(arena.data() + at[i], names[i / 2]);
            for (std::size_t k = 0; k < i; k += 2) {
                if (same_name(a, std::string_view(arena.data() + at[k], names[k / 2])))
                    return false;
            }
        }
        for (std::size_t i = 0; i < at_count; ++i)
            attrs[i] = arena.c_str() + at[i];
        attrs[at_count] = nullptr;
        start(name, attrs);
        if (failed())
            return false;
        if (self_closing) {
            end(name);
            if (failed())
                return false;
        } else {
            open.push_back(tag);
        }
    }
    return open.empty() && (had_root || !one_root);
}
