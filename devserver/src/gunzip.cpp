/*
 * Decompresses gzip data through zlib in pieces of up to 64 KB, checking the total before it keeps
 * each piece. Once the stream is set up, the ways out of the loop meet at one cleanup point, which
 * drops partial output unless the status is ok.
 */
#include "gunzip.h"

#include <zlib.h>

GunzipResult gunzip_bounded(std::string_view compressed, size_t max_output)
{
    GunzipResult result;
    // A gzip member has at least a 10-byte header and an 8-byte trailer, so input under 18 bytes
    // cannot be one.
    if (compressed.size() < 18 || static_cast<unsigned char>(compressed[0]) != 0x1f ||
        static_cast<unsigned char>(compressed[1]) != 0x8b) {
        result.status = GunzipStatus::not_gzip;
        return result;
    }

    z_stream zs{};
    // Adding 16 to the window bits makes zlib expect a gzip wrapper instead of a zlib one.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) {
        result.status = GunzipStatus::corrupt;
        return result;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());

    char buffer[65536];
    int rc = Z_OK;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        // inflate returns Z_BUF_ERROR when it can make no progress, so truncated input can also
        // end here as corrupt.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            result.status = GunzipStatus::corrupt;
            break;
        }
        const size_t produced = sizeof buffer - zs.avail_out;
        // Checked before the append, so the result never grows past the limit; output of exactly
        // `max_output` bytes is accepted.
        if (result.data.size() + produced > max_output) {
            result.status = GunzipStatus::too_large;
            break;
        }
        result.data.append(buffer, produced);
        if (rc == Z_STREAM_END) {
            if (zs.avail_in == 0)
                break;
            // Another gzip member follows (concatenated streams are valid gzip).
            if (inflateReset(&zs) != Z_OK) {
                result.status = GunzipStatus::corrupt;
                break;
            }
            continue;
        }
        if (zs.avail_in == 0 && produced == 0) {
            // Input ended before the stream did.
            result.status = GunzipStatus::corrupt;
            break;
        }
    }
    inflateEnd(&zs);
    if (result.status != GunzipStatus::ok)
        result.data.clear();
    return result;
}
