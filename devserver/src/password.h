#pragma once

#include <string>

// PBKDF2-HMAC-SHA256 with a random salt, stored as "pbkdf2-sha256$ITER$SALT$HASH".
std::string hash_password(const std::string& password);
bool verify_password(const std::string& password, const std::string& stored);
