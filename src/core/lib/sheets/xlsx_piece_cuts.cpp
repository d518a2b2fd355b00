/*
 * Finds tags in raw XML bytes without parsing them, and decides from the prolog whether such a
 * search can be relied on. find_tag() and find_last_tag() share tag_at(), which compares names
 * without their prefix. The other functions look at the bytes ahead of the rows: their encoding,
 * the root element and its default namespace.
 */
#include "lib/sheets/xlsx_piece_cuts.h"

#include <cstring>

namespace xlsx {

namespace {

bool name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':';
}

// Whether a start tag (with `closing` an end tag) of the local name `local` begins at d[lt] == '<'.
bool tag_at(const char* d, std::size_t n, std::size_t lt, std::string_view local, bool closing)
{
    std::size_t i = lt + 1;
    if (closing) {
        if (i >= n || d[i] != '/')
            return false;
        ++i;
    }
    const std::size_t begin = i;
    while (i < n && name_char(d[i]))
        ++i;
    // The byte after the name must be inside the range, or "<row" at the end could be the start of
    // "<rowBreaks".
    if (i >= n)
        return false;
    std::size_t name_begin = begin;
    // Drops a namespace prefix: "x:row" is compared as "row".
    for (std::size_t k = begin; k < i; ++k) {
        if (d[k] == ':')
            name_begin = k + 1;
    }
    if (i - name_begin != local.size() || std::memcmp(d + name_begin, local.data(), local.size()) != 0)
        return false;
    const char next = d[i];
    return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\n' || next == '\r';
}

} // namespace

std::size_t find_tag(const char* d, std::size_t n, std::size_t from, std::string_view local, bool closing)
{
    for (std::size_t i = from; i < n; ++i) {
        const void* lt = std::memchr(d + i, '<', n - i);
        if (!lt)
            break;
        i = std::size_t(static_cast<const char*>(lt) - d);
        if (tag_at(d, n, i, local, closing))
            return i;
    }
    return not_found;
}

std::size_t find_last_tag(const char* d, std::size_t n, std::size_t from, std::string_view local)
{
    // The test comes before the decrement, so `from` itself is looked at and the unsigned index
    // cannot wrap, even when `from` is 0.
    for (std::size_t i = n; i-- > from;) {
        if (d[i] == '<' && tag_at(d, n, i, local, false))
            return i;
    }
    return not_found;
}

bool plain_prolog(const QByteArray& head)
{
    if (head.contains("<!DOCTYPE") || head.contains("<!ENTITY") || head.startsWith("\xFF\xFE") ||
        head.startsWith("\xFE\xFF"))
        return false;
    // The declaration counts only at the very start or right after a UTF-8 byte order mark;
    // without one, XML is UTF-8 by default.
    const int decl_end = head.startsWith("<?xml") || head.startsWith("\xEF\xBB\xBF<?xml") ? head.indexOf("?>") : -1;
    if (decl_end < 0)
        return true;
    const QByteArray decl = head.left(decl_end).toLower();
    const int enc = decl.indexOf("encoding");
    return enc < 0 || decl.indexOf("utf-8", enc) > 0;
}

std::pair<QByteArray, QByteArray> root_tags(const QByteArray& head)
{
    int lt = -1;
    for (int i = head.indexOf('<'); i >= 0; i = head.indexOf('<', i + 1)) {
        // Passes over the declaration, other processing instructions and comments to the first
        // element.
        if (i + 1 < head.size() && head.at(i + 1) != '?' && head.at(i + 1) != '!') {
            lt = i;
            break;
        }
    }
    if (lt < 0)
        return {};
    const int gt = head.indexOf('>', lt);
    if (gt < 0 || head.at(gt - 1) == '/')
        return {};
    int name_end = lt + 1;
    while (name_end < gt && name_char(head.at(name_end)))
        ++name_end;
    // The end tag repeats the name with its prefix: <x:worksheet a="b"> gives </x:worksheet>.
    return {head.mid(lt, gt + 1 - lt), "</" + head.mid(lt + 1, name_end - lt - 1) + '>'};
}

bool default_namespace_is_own(const QByteArray& root_tag)
{
    const int at = root_tag.indexOf(" xmlns=");
    // An xmlns= after a line break or tab is not read here, so the answer is then no.
    if (at < 0)
        return !root_tag.contains("xmlns=");
    const int q = at + 7;
    if (q >= root_tag.size())
        return false;
    // The value ends at the same kind of quote that opened it; without one the URI stays empty and
    // matches neither namespace.
    const int end = root_tag.indexOf(root_tag.at(q), q + 1);
    const QByteArray uri = end < 0 ? QByteArray() : root_tag.mid(q + 1, end - q - 1);
    return uri == "http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
           uri == "http://purl.oclc.org/ooxml/spreadsheetml/main";
}

} // namespace xlsx
