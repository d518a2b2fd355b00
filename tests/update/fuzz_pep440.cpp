// libFuzzer target: the input split at its first zero byte gives two texts. Validity agrees between
// comparing and normalising, the order is antisymmetric and reflexive, and a normalised version is valid,
// equal to its source and its own normal form.

#include "lib/pep440.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const auto* zero = static_cast<const char*>(std::memchr(bytes, 0, size));
    const std::size_t first = zero ? std::size_t(zero - bytes) : size;
    const QString a = QString::fromUtf8(bytes, int(first));
    const QString b = zero ? QString::fromUtf8(zero + 1, int(size - first - 1)) : QString();

    const std::optional<QString> na = normalize_pep440(a);
    const std::optional<QString> nb = normalize_pep440(b);
    const std::optional<int> ab = compare_pep440(a, b);
    const std::optional<int> ba = compare_pep440(b, a);
    if (ab.has_value() != (na && nb) || ba.has_value() != ab.has_value())
        std::abort();
    if (ab && (*ab != -*ba || *ab < -1 || *ab > 1))
        std::abort();
    if (na) {
        if (compare_pep440(a, a) != 0 || compare_pep440(*na, a) != 0 || normalize_pep440(*na) != na)
            std::abort();
    }
    if (ab && nb && compare_pep440(*na, *nb) != ab)
        std::abort();
    return 0;
}
