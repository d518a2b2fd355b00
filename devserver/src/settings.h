/*
 * Declares the read, upsert and delete of string settings in a Db.
 */
#pragma once

#include <string>

class Db;

std::string get_setting(Db& db, const std::string& key, const std::string& fallback = {});
void set_setting(Db& db, const std::string& key, const std::string& value);
void clear_setting(Db& db, const std::string& key);
