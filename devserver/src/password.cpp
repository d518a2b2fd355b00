/*
 * Turns passwords into self-describing strings and checks candidates against them. hash_password
 * joins scheme, iteration count, salt and derived hash with '$'; verify_password splits that
 * string and derives again with the count stored in it, so changing the constant leaves existing
 * strings verifiable.
 */
#include "password.h"

#include "text_util.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

namespace {

constexpr int iterations = 60000;

std::string derive(const std::string& password, const std::string& salt, int iter)
{
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iter,
                          EVP_sha256(), sizeof out, out) != 1)
        throw std::runtime_error("PBKDF2 failed");
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : out) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        const size_t next = s.find(sep, pos);
        // For the last part next is npos, and the oversized length makes substr take the rest.
        parts.push_back(s.substr(pos, next - pos));
        if (next == std::string::npos)
            return parts;
        pos = next + 1;
    }
}

} // namespace

std::string hash_password(const std::string& password)
{
    const std::string salt = random_hex(16);
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + salt + "$" + derive(password, salt, iterations);
}

bool verify_password(const std::string& password, const std::string& stored)
{
    const auto parts = split(stored, '$');
    if (parts.size() != 4 || parts[0] != "pbkdf2-sha256")
        return false;
    // The bounds keep the cast to int valid and limit the time a damaged record can cost.
    const auto iter = parse_int(parts[1]);
    if (!iter || *iter < 1 || *iter > 10000000)
        return false;
    const std::string actual = derive(password, parts[2], static_cast<int>(*iter));
    // Sizes are compared first because CRYPTO_memcmp reads that many bytes from both; its time
    // does not depend on where they differ.
    return actual.size() == parts[3].size() && CRYPTO_memcmp(actual.data(), parts[3].data(), actual.size()) == 0;
}
