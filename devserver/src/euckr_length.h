#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// The length of UTF-8 text in EUC-KR as the carriers bill it: ASCII 1 byte, a KS X 1001 character 2,
// any other modern Hangul syllable 8 (the make-up sequence of KS X 1001:1998 Annex 3). nullopt when the
// text holds a character EUC-KR cannot carry, or is not UTF-8.
std::optional<size_t> euckr_length(std::string_view utf8);
