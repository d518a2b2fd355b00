#include "lib/sheets/xml_stream.h"

#include <cctype>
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
            // One whole UTF-8 sequence, shortest form, no surrogates.
            int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            if (n == 0 || c > 0xF4 || e - b < n)
                return false;
            char32_t v = c & (0x3F >> (n - 1));
            for (int k = 1; k < n; ++k) {
                const auto t = uchar(b[k]);
                if ((t & 0xC0) != 0x80)
                    return false;
                v = (v << 6) | (t & 0x3F);
            }
            if ((n == 3 && v < 0x800) || (n == 4 && v < 0x10000) || !xml_char(v))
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
    const char* const e = data + size;
    auto skip_space = [&]() {
        while (p < e && (space(*p) || *p == '\r'))
            ++p;
    };
    const std::string_view all(data, size);
    if (all.substr(0, 5) == "<?xml") {
        const std::size_t close = all.find("?>");
        if (close == std::string_view::npos)
            return false;
        std::string decl(all.substr(0, close));
        for (char& c : decl)
            c = char(std::tolower(uchar(c)));
        const std::size_t enc = decl.find("encoding");
        if (enc != std::string::npos && decl.find("utf-8", enc) == std::string::npos)
            return false;
        p = data + close + 2;
    }
    skip_space();
    // The root element's start tag, where the namespace declarations are.
    if (p >= e || *p != '<')
        return false;
    const char* gt = static_cast<const char*>(std::memchr(p, '>', std::size_t(e - p)));
    if (!gt || gt[-1] == '/')
        return false;
    const char* n1 = p + 1;
    while (n1 < gt && name_char(*n1))
        ++n1;
    const std::string root_name(p + 1, std::size_t(n1 - p - 1));
    if (root_name.empty() || (*n1 != ' ' && *n1 != '>'))
        return false;
    std::string rest(n1, std::size_t(gt - n1));
    // Declarations: the default one must be the part's own; prefixed ones only matter to prefixed names,
    // which the tokenizer does not take.
    for (std::size_t at = rest.find("xmlns"); at != std::string::npos; at = rest.find("xmlns", at)) {
        const std::size_t eq = rest.find('=', at);
        if (eq == std::string::npos || eq + 1 >= rest.size())
            return false;
        const char quote = rest[eq + 1];
        const std::size_t end = rest.find(quote, eq + 2);
        if ((quote != '"' && quote != '\'') || end == std::string::npos)
            return false;
        if (rest.compare(at, eq - at, "xmlns") == 0) {
            const std::string uri = rest.substr(eq + 2, end - eq - 2);
            bool own = false;
            for (const char* const* u = own_; *u && !own; ++u)
                own = uri == *u;
            if (!own)
                return false;
        }
        rest.erase(at, end + 1 - at);
    }
    const std::string root_tag = "<" + root_name + rest + ">";
    // The content up to the root's end tag, which only white space may follow.
    const std::string end_tag = "</" + root_name + ">";
    const char* tail = e;
    while (tail > gt && (space(tail[-1]) || tail[-1] == '\r'))
        --tail;
    if (std::size_t(tail - gt) < end_tag.size() + 1 ||
        std::string_view(tail - end_tag.size(), end_tag.size()) != end_tag)
        return false;
    std::string whole = root_tag;
    whole.append(gt + 1, std::size_t(tail - (gt + 1)));
    return feed_plain(whole.data(), whole.size());
}

bool XmlStream::feed_plain(const char* data, std::size_t size)
{
    const char* p = data;
    const char* const e = data + size;
    std::vector<std::string> open;
    std::string name;
    std::string text;
    std::string arena;            // attribute names and values, each ending in a NUL
    std::vector<std::size_t> at;  // their offsets in `arena`
    const char* attrs[65];
    while (p < e) {
        if (*p != '<') {
            const char* lt = static_cast<const char*>(std::memchr(p, '<', std::size_t(e - p)));
            if (!lt)
                lt = e;
            text.clear();
            if (!decode(p, lt, text, false) || std::string_view(p, std::size_t(lt - p)).find("]]>") != std::string_view::npos)
                return false;
            if (open.empty() && text.find_first_not_of(" \t\n") != std::string::npos)
                return false; // text between rows
            if (want_text && !text.empty())
                this->text(text.data(), int(text.size()));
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
        name.assign(n0, std::size_t(p - n0));
        if (closing) {
            while (p < e && space(*p))
                ++p;
            if (p >= e || *p != '>' || open.empty() || open.back() != name)
                return false;
            ++p;
            open.pop_back();
            end(name.c_str());
            if (failed())
                return false;
            continue;
        }
        arena.clear();
        at.clear();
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
            if (p == before || at.size() >= 64)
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
            if (std::string_view(a0, std::size_t(a1 - a0)).substr(0, 5) == "xmlns")
                return false; // a namespace declaration changes what the names mean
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
            at.push_back(arena.size());
            arena.append(local, std::size_t(a1 - local));
            arena += '\0';
            at.push_back(arena.size());
            if (!decode(v0, v1, arena, true))
                return false;
            arena += '\0';
            p = v1 + 1;
        }
        for (std::size_t i = 0; i < at.size(); i += 2) {
            // Two attributes of one name: expat refuses the document.
            for (std::size_t k = 0; k < i; k += 2) {
                if (std::strcmp(arena.c_str() + at[i], arena.c_str() + at[k]) == 0)
                    return false;
            }
        }
        for (std::size_t i = 0; i < at.size(); ++i)
            attrs[i] = arena.c_str() + at[i];
        attrs[at.size()] = nullptr;
        start(name.c_str(), attrs);
        if (failed())
            return false;
        if (self_closing) {
            end(name.c_str());
            if (failed())
                return false;
        } else {
            open.push_back(name);
        }
    }
    return open.empty();
}
