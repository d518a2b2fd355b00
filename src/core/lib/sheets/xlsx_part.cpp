/*
 * Turns the raw UTF-8 of a workbook's strings into QStrings. start() and end() follow the tags of
 * an item, so that text is wanted only inside <t> and outside phonetic runs; in_item and the bytes
 * in buffer come from the caller. take() then decodes the whole buffer at once, resolves the
 * escapes and empties it for the next item.
 */
#include "lib/sheets/xlsx_part.h"

#include "lib/sheets/xml_stream.h"

#include <QStringView>

#include <utility>

namespace xlsx {

QString utf8_text(const char* data, std::size_t size)
{
    const auto* b = reinterpret_cast<const uchar*>(data);
    const auto* const e = b + size;
    std::size_t units = 0;
    bool ascii = true;
    for (const uchar* p = b; p < e; ++p) {
        // Counts UTF-16 units: one for each byte that is not a continuation byte, one more for a
        // four-byte lead, which needs a surrogate pair. EA B0 80 gives 1, F0 9F 98 80 gives 2.
        units += (*p & 0xC0) != 0x80;
        units += *p >= 0xF0;
        ascii = ascii && *p < 0x80;
    }
    if (size == 0)
        return QString::fromUtf8(data, 0);
    if (ascii)
        return QString::fromLatin1(data, int(size));
    QString out(int(units), Qt::Uninitialized);
    auto* o = reinterpret_cast<char16_t*>(out.data());
    auto* const o_end = o + units;
    // Well-formed text only; the rest (and a leading byte order mark, which fromUtf8 drops) is fromUtf8's.
    for (const uchar* p = b; p < e;) {
        const uchar c = *p;
        if (c < 0x80) {
            *o++ = c;
            ++p;
            continue;
        }
        // Continuation bytes and the leads C0 and C1 give 0, as none of them can start a
        // character.
        const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (n == 0 || c > 0xF4 || e - p < n)
            return QString::fromUtf8(data, int(size));
        char32_t v = c & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return QString::fromUtf8(data, int(size));
            v = (v << 6) | (p[k] & 0x3F);
        }
        const bool noncharacter = (v >= 0xFDD0 && v <= 0xFDEF) || (v & 0xFFFE) == 0xFFFE;
        if ((n == 3 && v < 0x800) || (n == 4 && v < 0x10000) || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF) ||
            noncharacter || (v == 0xFEFF && p == b) || o + (v >= 0x10000 ? 2 : 1) > o_end)
            return QString::fromUtf8(data, int(size));
        // U+1F600 becomes D7C0 + 7D = D83D and DC00 | 200 = DE00.
        if (v >= 0x10000) {
            *o++ = char16_t(0xD7C0 + (v >> 10));
            *o++ = char16_t(0xDC00 | (v & 0x3FF));
        } else {
            *o++ = char16_t(v);
        }
        p += n;
    }
    // The string was allocated uninitialized, so a short fill would leave garbage at its end.
    if (o != o_end)
        return QString::fromUtf8(data, int(size));
    return out;
}

QString unescape_xstring(QString s)
{
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    const int n = s.size();
    // Decoded characters are not scanned again: "_x005F_x000D_" gives "_" and then the plain text
    // "x000D_", which is how a literal "_x000D_" is stored.
    for (int i = 0; i < n; ++i) {
        if (s.at(i) == QLatin1Char('_') && i + 6 < n && s.at(i + 1) == QLatin1Char('x') &&
            s.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const uint code = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(ushort(code));
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

bool StringCollector::start(const char* name)
{
    if (XmlStream::is(name, "rPh"))
        ++phonetic_depth;
    else if (XmlStream::is(name, "t") && in_item && phonetic_depth == 0)
        in_t = true;
    return in_t;
}

void StringCollector::end(const char* name)
{
    if (XmlStream::is(name, "rPh") && phonetic_depth > 0)
        --phonetic_depth;
    else if (XmlStream::is(name, "t"))
        in_t = false;
}

QString StringCollector::take()
{
    // Looked for in the bytes: most strings have no escape, and a search of each QString shows.
    QString s = utf8_text(buffer.data(), buffer.size());
    if (buffer.find("_x") != std::string::npos)
        s = unescape_xstring(std::move(s));
    buffer.clear();
    return s;
}

} // namespace xlsx
