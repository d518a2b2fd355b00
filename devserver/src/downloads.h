#pragma once

#include <string>

class Db;

// The SHA-256 (lower-case hex) the version reply announces for the installer: the one set-update gave,
// else the digest of the configured file; empty when there is none to announce.
std::string installer_sha256(Db& db);
