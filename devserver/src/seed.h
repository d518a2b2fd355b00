#pragma once

#include <cstdint>
#include <string>

class Db;

constexpr const char* demo_userid = "demo";

// Fills a fresh database with the demo account and its data; does nothing when it exists.
// Returns true when it seeded.
bool seed_demo(Db& db, const std::string& password);
// Adds `count` generated contacts to the account, spread over its groups and "no group";
// makes a few groups first when the account has none. One transaction.
void load_contacts(Db& db, int64_t account_id, int64_t count);
// Adds one contact as the account's owner would type it on the web page (the phone kept as written),
// filed under the named top group and sub group, each made when the account has none of that name.
// An empty top name files it under "no group"; a sub group needs a top group.
void add_contact(Db& db, int64_t account_id, const std::string& top, const std::string& mid, const std::string& name,
                 const std::string& phone, const std::string& memo1, const std::string& memo2);
// Adds `count` saved messages with varied Korean titles and texts.
void add_saved_messages(Db& db, int64_t account_id, int count);
// Adds a handful of charge orders and sub-users so the account pages have content.
void add_sample_history(Db& db, int64_t account_id);
