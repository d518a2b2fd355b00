#pragma once

#include "accounts.h"

#include <cstdint>
#include <string>
#include <string_view>

class Db;

// Result of one send request as the reply reports it.
struct SendOutcome {
    int code = 200;
    std::string msg;
    int64_t total = 0;
    int64_t sent = 0;
    int64_t fail = 0;
    int64_t samenumber = 0;
    int64_t notnumber = 0;
    int64_t denyphone = 0;
    int64_t other = 0;
    int64_t cost = 0;
    int64_t money_after = 0;
    int64_t job_id = 0;
    bool reserved = false;
};

// Per-recipient result kept with each stored message.
enum class RecipientStatus { ok = 0, samenumber = 1, notnumber = 2, denyphone = 3, other = 4 };

// Validates `send_data` (JSON text), counts the recipients, charges the account and stores
// the job with its messages in one transaction. A refusal stores and charges nothing.
SendOutcome process_send(Db& db, const Account& account, const std::string& json_text, const std::string& user_agent);

// What one recipient of a typed (not merged) job receives: the text with every "[이름]" replaced by the
// recipient's name; an empty name removes the placeholder.
std::string text_for_recipient(std::string_view content, std::string_view name);
