// libFuzzer target: any bytes either fail to decode or give a text whose encoding decodes to the same
// text; the limit check of that text agrees with its byte count.

#include "lib/euckr.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const std::optional<QString> text = euckr_decode(bytes);
    if (!text)
        return 0;
    const std::optional<QByteArray> again = euckr_encode(*text);
    if (!again || euckr_decode(*again) != text)
        std::abort();
    const int limit = size > 0 ? data[0] : 0;
    const ByteLimitResult result = check_byte_limit(*text, limit);
    if (!result.measurable || result.cut != (again->size() > limit) || result.byte_count > limit ||
        !again->startsWith(*euckr_encode(result.text)))
        std::abort();
    return 0;
}
