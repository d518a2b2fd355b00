/*
 * Converts text to and from EUC-KR and measures its encoded length. One table of 94 rows by 94
 * columns serves both directions: decoding indexes it directly, while tables() inverts it once
 * into a lookup by character. unit_length gives the size of one UTF-16 unit, and both
 * euckr_byte_count and check_byte_limit add those sizes up. euckr_encode measures first, so its
 * write loop can rely on the exact buffer size and on each character having a form.
 */
#include "lib/euckr.h"

#include <array>
#include <cstdint>

namespace {

#include "lib/euckr_table.inc"

constexpr int kFirst = 0xA1;
constexpr int kLast = 0xFE;
constexpr int kSpan = kLast - kFirst + 1;
constexpr unsigned char kJamoLead = 0xA4;
constexpr unsigned char kFillTrail = 0xD4; // 0xA4D4, the Hangul fill code
constexpr ushort kSyllableFirst = 0xAC00;
constexpr ushort kSyllableLast = 0xD7A3;

// Trail bytes (after 0xA4) of the compatibility jamo that stand for each initial and final of a
// syllable, in the order of the Unicode syllable formula; the medial vowels run 0xBF-0xD3 in order.
constexpr std::array<unsigned char, 19> kInitialTrail = {0xA1, 0xA2, 0xA4, 0xA7, 0xA8, 0xA9, 0xB1, 0xB2, 0xB3, 0xB5,
                                                         0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE};
// Entry i stands for final i + 1, because final 0 means the syllable has none and is written with
// kFillTrail.
constexpr std::array<unsigned char, 27> kFinalTrail = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA9, 0xAA,
                                                       0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB4,
                                                       0xB5, 0xB6, 0xB7, 0xB8, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE};
constexpr unsigned char kMedialFirst = 0xBF;
constexpr int kMedialCount = 21;

struct Tables {
    std::array<std::uint16_t, 0x10000> encode{}; // KS X 1001 code of each BMP character, 0 for none
    std::array<signed char, 256> initial_of_trail{};
    // 0 is a missing final, 1 to 27 a position in kFinalTrail plus one, and -1 a byte that is no
    // final.
    std::array<signed char, 256> final_of_trail{};

    Tables()
    {
        for (int i = 0; i < kSpan * kSpan; ++i) {
            // The table runs row by row, so code 0xB0A1 sits at index 15 * 94 + 0 = 1410. A cell
            // of 0 has no character and must not give U+0000 a code.
            const char16_t u = kKsx1001ToUnicode[i];
            if (u != 0)
                encode[u] = static_cast<std::uint16_t>(((kFirst + i / kSpan) << 8) | (kFirst + i % kSpan));
        }
        // The -1 marks go in before the real entries, because 0 is itself a valid initial and the
        // valid value for a missing final.
        initial_of_trail.fill(-1);
        final_of_trail.fill(-1);
        for (int i = 0; i < int(kInitialTrail.size()); ++i)
            initial_of_trail[kInitialTrail[i]] = static_cast<signed char>(i);
        for (int i = 0; i < int(kFinalTrail.size()); ++i)
            final_of_trail[kFinalTrail[i]] = static_cast<signed char>(i + 1);
        final_of_trail[kFillTrail] = 0;
    }
};

// Built once from the committed table; every later call only reads it.
const Tables& tables()
{
    static const Tables t;
    return t;
}

// Bytes of one UTF-16 unit in EUC-KR: 1, 2 or 8, or 0 when it has none (surrogates included, so every
// character outside the BMP has none).
inline int unit_length(ushort c, const Tables& t)
{
    if (c < 0x80)
        return 1;
    // The table is asked before the syllable range: syllables with a 2-byte code lie in that range
    // too, and only the others need 8 bytes.
    if (t.encode[c] != 0)
        return 2;
    if (c >= kSyllableFirst && c <= kSyllableLast)
        return 8;
    return 0;
}

inline char* put_code(char* out, unsigned char lead, unsigned char trail)
{
    out[0] = static_cast<char>(lead);
    out[1] = static_cast<char>(trail);
    return out + 2;
}

inline bool is_code_byte(unsigned char b)
{
    return b >= kFirst && b <= kLast;
}

} // namespace

// An empty text measures 0, which is not nullopt, so callers have to test the optional and not the
// number.
std::optional<int> euckr_byte_count(const QString& text)
{
    const Tables& t = tables();
    const ushort* p = text.utf16();
    const int n = text.size();
    int total = 0;
    for (int i = 0; i < n; ++i) {
        const int len = unit_length(p[i], t);
        if (len == 0)
            return std::nullopt;
        total += len;
    }
    return total;
}

std::optional<QByteArray> euckr_encode(const QString& text)
{
    const std::optional<int> size = euckr_byte_count(text);
    if (!size)
        return std::nullopt;
    const Tables& t = tables();
    QByteArray out(*size, Qt::Uninitialized);
    char* o = out.data();
    const ushort* p = text.utf16();
    for (int i = 0, n = text.size(); i < n; ++i) {
        const ushort c = p[i];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (const std::uint16_t code = t.encode[c]) {
            o = put_code(o, static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code & 0xFF));
        } else {
            // Only syllables without a 2-byte code get here, as euckr_byte_count has turned away
            // everything else. 588 is 21 medials times 28 finals. U+AC02 has index 2, hence
            // initial 0, medial 0 and final 2, written as A4D4 A4A1 A4BF A4A2.
            const int index = c - kSyllableFirst;
            const int final = index % 28;
            o = put_code(o, kJamoLead, kFillTrail);
            o = put_code(o, kJamoLead, kInitialTrail[index / 588]);
            o = put_code(o, kJamoLead, static_cast<unsigned char>(kMedialFirst + (index % 588) / 28));
            o = put_code(o, kJamoLead, final == 0 ? kFillTrail : kFinalTrail[final - 1]);
        }
    }
    return out;
}

std::optional<QString> euckr_decode(const QByteArray& bytes)
{
    const Tables& t = tables();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int n = bytes.size();
    // Each character uses up at least one byte, so n units are enough; truncate drops the surplus
    // at the end.
    QString out(n, Qt::Uninitialized);
    QChar* const start = out.data();
    QChar* o = start;
    int i = 0;
    while (i < n) {
        const unsigned char lead = b[i];
        if (lead < 0x80) {
            *o++ = QChar(ushort(lead));
            ++i;
            continue;
        }
        // The length test stands before the trail test, so a lead byte at the very end is refused
        // without reading past the data.
        if (!is_code_byte(lead) || i + 1 >= n || !is_code_byte(b[i + 1]))
            return std::nullopt;
        const unsigned char trail = b[i + 1];
        if (lead == kJamoLead && trail == kFillTrail) {
            // The fill code always opens a make-up sequence; anything shorter is a cut syllable.
            if (i + 8 > n || b[i + 2] != kJamoLead || b[i + 4] != kJamoLead || b[i + 6] != kJamoLead)
                return std::nullopt;
            const int initial = t.initial_of_trail[b[i + 3]];
            const int medial = b[i + 5] - kMedialFirst;
            const int final = t.final_of_trail[b[i + 7]];
            // Any byte can stand in the jamo places, so each result is checked before the formula
            // uses it: a trail byte of 0xA1 in the medial place gives -30.
            if (initial < 0 || medial < 0 || medial >= kMedialCount || final < 0)
                return std::nullopt;
            *o++ = QChar(static_cast<ushort>(kSyllableFirst + initial * 588 + medial * 28 + final));
            i += 8;
            continue;
        }
        const char16_t u = kKsx1001ToUnicode[(lead - kFirst) * kSpan + (trail - kFirst)];
        if (u == 0)
            return std::nullopt;
        *o++ = QChar(static_cast<ushort>(u));
        i += 2;
    }
    out.truncate(int(o - start));
    return out;
}

ByteLimitResult check_byte_limit(const QString& text, int limit)
{
    ByteLimitResult result;
    result.text = text;
    const Tables& t = tables();
    const ushort* p = text.utf16();
    const int n = text.size();
    int total = 0;
    int keep_units = -1; // first unit that no longer fits
    int keep_bytes = 0;
    for (int i = 0; i < n; ++i) {
        const int len = unit_length(p[i], t);
        if (len == 0)
            return result;
        // The loop goes on after the cut point is found, since a later character without EUC-KR
        // form still makes the whole text unmeasurable. With limit 8, "a" and an 8-byte syllable
        // reach 1 + 8 = 9, so one unit and one byte are kept.
        if (keep_units < 0 && total + len > limit) {
            keep_units = i;
            keep_bytes = total;
        }
        total += len;
    }
    result.measurable = true;
    if (keep_units < 0) {
        result.byte_count = total;
        return result;
    }
    result.cut = true;
    // This cannot split a surrogate pair: surrogates measure 0, so a text holding one has already
    // returned.
    result.text = text.left(keep_units);
    result.byte_count = keep_bytes;
    return result;
}
