#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Db;
class JsonWriter;

// A test-controlled misbehaviour of one endpoint, optionally only for one account.
struct Fault {
    int64_t id = 0;
    std::string path;
    std::string kind; // "http500", "delay", "notjson", "codetext", "trickle", "drop-after"
    int64_t ms = 0;   // for "delay"; for "trickle" the wait before each byte of the reply
    std::string userid;
    std::string usercode;
};

bool is_fault_kind(const std::string& kind);

// Stores a fault; `account` is a userid or usercode, resolved to both when the account exists.
// Returns an error text, or empty on success.
std::string set_fault(Db& db, const std::string& path, const std::string& kind, int64_t ms, const std::string& account);
// Removes the faults of `path` (all paths when empty), of `account` (all when empty).
int clear_faults(Db& db, const std::string& path, const std::string& account);
std::vector<Fault> list_faults(Db& db);
// Writes one fault as a JSON object, the same for the admin command and the HTTPS switch.
void write_fault(JsonWriter& w, const Fault& f);
// The fault for a request: one scoped to the request's account wins over an unscoped one.
std::optional<Fault> match_fault(Db& db, const std::string& path, const std::string& userid,
                                 const std::string& usercode);
