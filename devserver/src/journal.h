#pragma once

#include "request_form.h"

#include <cstdio>
#include <mutex>
#include <string>

// What the journal records of one request besides the request itself.
struct JournalExtra {
    int status = 0;
    std::string fault;
    // The userid of the live session the request's PHPSESSID names; empty without one.
    std::string session_user;
};

// DIR/journal.jsonl: one JSON object per request, written whole and flushed, so tests can
// read what the client sent. Password fields and cookie values never reach it.
class Journal {
public:
    explicit Journal(const std::string& path);
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    ~Journal();

    void record(const httplib::Request& req, const RequestForm* form, const JournalExtra& extra);
    // Builds the line without writing it; used by record and by tests.
    static std::string line(const httplib::Request& req, const RequestForm* form, const JournalExtra& extra);

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

// True for field names whose values must not be stored anywhere (userpw, password, ...).
bool is_secret_field(const std::string& name);
