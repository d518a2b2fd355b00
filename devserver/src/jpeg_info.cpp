/*
 * Finds the width and height of a JPEG without decoding it, stepping from segment to segment by
 * their stored lengths until a frame header appears.
 */
#include "jpeg_info.h"

std::optional<JpegSize> jpeg_size(std::string_view d)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(d[i]); };
    if (d.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return std::nullopt;
    size_t pos = 2;
    while (pos + 4 <= d.size()) {
        if (byte(pos) != 0xFF)
            return std::nullopt;
        const unsigned char marker = byte(pos + 1);
        if (marker == 0xFF) {
            ++pos; // fill byte
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            return std::nullopt; // no frame header before the image ends
        // The length is big-endian and counts its own two bytes but not the marker: 00 10 means
        // 16, so the next marker is 18 bytes on.
        const size_t len = (size_t(byte(pos + 2)) << 8) | byte(pos + 3);
        if (len < 2 || pos + 2 + len > d.size())
            return std::nullopt;
        // C4, C8 and CC lie in the same range but are not frame headers.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // A length of 7 covers the bytes up to pos + 8, the last one read below.
            if (len < 7)
                return std::nullopt;
            JpegSize s;
            s.height = (int(byte(pos + 5)) << 8) | byte(pos + 6);
            s.width = (int(byte(pos + 7)) << 8) | byte(pos + 8);
            if (s.width == 0 || s.height == 0)
                return std::nullopt;
            return s;
        }
        pos += 2 + len;
    }
    return std::nullopt;
}
