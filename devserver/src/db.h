#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A failed SQLite call; the message carries SQLite's own text.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Db;

// A cached prepared statement, reset and unbound when the handle goes away.
class Stmt {
public:
    Stmt(Db& db, sqlite3_stmt* stmt) : db_(&db), stmt_(stmt) {}
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt(Stmt&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }
    ~Stmt();

    Stmt& bind(int index, std::string_view text);
    Stmt& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Stmt& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Stmt& bind(int index, int64_t value);
    Stmt& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    Stmt& bind_null(int index);
    Stmt& bind_optional(int index, const std::optional<int64_t>& value);
    Stmt& bind_optional(int index, const std::optional<std::string>& value);

    // Steps once; true while a row is available.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    int64_t int64(int column) const;
    std::string text(int column) const;
    // The column's text without a copy, valid until the next step or reset.
    std::string_view view(int column) const;
    bool is_null(int column) const;

private:
    Db* db_;
    sqlite3_stmt* stmt_;
};

// One SQLite connection with a statement cache. Not shared between threads.
class Db {
public:
    explicit Db(const std::string& path);
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db();

    Stmt prepare(const std::string& sql);
    void exec(const std::string& sql);
    int64_t last_insert_id() const;
    int changes() const;
    sqlite3* handle() const { return db_; }
    [[noreturn]] void fail(const std::string& what) const;

private:
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> cache_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception.
class Transaction {
public:
    explicit Transaction(Db& db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();

private:
    Db& db_;
    bool done_ = false;
};

// Hands each thread its own connection to the one database file.
class DbPool {
public:
    explicit DbPool(std::string path) : path_(std::move(path)) {}
    Db& get();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
