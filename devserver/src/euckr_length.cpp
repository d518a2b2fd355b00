/*
 * Computes the billed length of UTF-8 text by decoding one character at a time and looking its
 * code point up in a table of KS X 1001 characters. The table is built on the first call and kept,
 * so later calls only read it. The first character that fails to decode or has no EUC-KR form ends
 * the count, so a caller gets the length of the whole text or nothing.
 */
#include "euckr_length.h"

#include <iconv.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

// Which BMP code points KS X 1001 holds, read once from the C library's own EUC-KR table.
const std::vector<bool>& ksx1001_chars()
{
    // A local static is initialised once even when threads race to it. If the lambda throws, the
    // next call tries again.
    static const std::vector<bool> table = [] {
        std::vector<bool> out(0x10000, false);
        iconv_t cd = iconv_open("UTF-32LE", "EUC-KR");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv has no EUC-KR");
        for (int lead = 0xA1; lead <= 0xFE; ++lead) {
            for (int trail = 0xA1; trail <= 0xFE; ++trail) {
                char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                unsigned char decoded[8] = {};
                char* in_p = in;
                char* out_p = reinterpret_cast<char*>(decoded);
                size_t in_left = 2, out_left = sizeof decoded;
                // Puts the converter back in its initial state, so a pair rejected earlier cannot
                // affect this one.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // A pair counts only if it yields exactly one UTF-32 unit: 4 of the 8 output bytes
                // must be left. Unassigned pairs are skipped.
                if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1) || out_left != 4)
                    continue;
                const uint32_t cp = decoded[0] | decoded[1] << 8 | decoded[2] << 16 | uint32_t(decoded[3]) << 24;
                if (cp < out.size())
                    out[cp] = true;
            }
        }
        iconv_close(cd);
        return out;
    }();
    return table;
}

} // namespace

std::optional<size_t> euckr_length(std::string_view s)
{
    const std::vector<bool>& ksx = ksx1001_chars();
    size_t bytes = 0;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++bytes;
            ++i;
            continue;
        }
        // Only two- and three-byte sequences can be in the BMP; four-byte ones (emoji) never fit.
        uint32_t cp;
        size_t len;
        if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else {
            return std::nullopt;
        }
        if (i + len > s.size())
            return std::nullopt;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return std::nullopt;
            cp = cp << 6 | (cc & 0x3F);
        }
        // Rejects overlong forms: C1 81 would decode to 0x41, which must be written as one byte.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800))
            return std::nullopt;
        // Three bytes give at most 0xFFFF, so the index stays inside the table. 가 (U+AC00) is in
        // it and adds 2; 똠 (U+B620) is not, but is a Hangul syllable and adds 8.
        if (ksx[cp])
            bytes += 2;
        else if (cp >= 0xAC00 && cp <= 0xD7A3)
            bytes += 8;
        else
            return std::nullopt;
        i += len;
    }
    return bytes;
}
