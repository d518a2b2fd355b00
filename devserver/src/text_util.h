#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using FieldList = std::vector<std::pair<std::string, std::string>>;

// ASCII digits of a phone number as typed ("010-1234-5678" -> "01012345678").
std::string phone_digits(std::string_view phone);
// True for a Korean mobile number: 010 with 8 more digits, or 011/016/017/018/019 with 7 or 8.
bool is_mobile_digits(std::string_view digits);
// "01012345678" -> "010-1234-5678"; other lengths are grouped as the service prints them.
std::string format_phone(std::string_view digits);

// Money is kept in hundredths of a won so prices like 8.7 stay exact.
std::optional<int64_t> parse_won(std::string_view text);
std::string format_won(int64_t hundredths);
// "1234567" -> "1,234,567" (whole won, cut toward zero).
std::string format_won_grouped(int64_t hundredths);

std::optional<int64_t> parse_int(std::string_view text);
// A page number from 1 to 1,000,000,000, so page times page size stays far from overflow.
int64_t page_number(std::string_view text);
std::string trim(std::string_view text);
std::string html_escape(std::string_view text);
std::string url_decode(std::string_view text, bool plus_is_space);
std::string url_encode(std::string_view text);
// Splits "a=1&b=2" keeping order and repeats.
FieldList parse_urlencoded(std::string_view text);
std::string field_value(const FieldList& fields, std::string_view name);
bool has_field(const FieldList& fields, std::string_view name);

std::string random_hex(size_t bytes);
// Local time as "YYYY-MM-DD HH:MM:SS".
std::string local_timestamp();
std::string local_date_compact();
int64_t unix_now();
