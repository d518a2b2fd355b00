/*
 * Wraps SQLite so that failed calls surface as DbError and prepared statements are reused. Db owns
 * the connection and one statement for each SQL text; a Stmt only borrows one, resetting it at the
 * end, so it must not outlive its Db. Transaction rolls back unless committed. DbPool gives each
 * thread its own connection, which the connection's missing mutex requires.
 */
#include "db.h"

#include <map>
#include <mutex>

// A handle that was moved from holds null and does nothing. For the others the reset ends an
// unfinished read, and clearing the bindings keeps old values from reaching the next user of the
// cached statement.
Stmt::~Stmt()
{
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

Stmt& Stmt::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so callers may bind temporaries.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        db_->fail("bind");
    return *this;
}

Stmt& Stmt::bind(int index, int64_t value)
{
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        db_->fail("bind");
    return *this;
}

Stmt& Stmt::bind_null(int index)
{
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        db_->fail("bind");
    return *this;
}

Stmt& Stmt::bind_optional(int index, const std::optional<int64_t>& value)
{
    return value ? bind(index, *value) : bind_null(index);
}

Stmt& Stmt::bind_optional(int index, const std::optional<std::string>& value)
{
    return value ? bind(index, std::string_view(*value)) : bind_null(index);
}

bool Stmt::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any other code throws, including a lock still held when the busy timeout runs out.
    db_->fail("step");
}

void Stmt::run()
{
    while (step()) {
    }
    reset();
}

void Stmt::reset()
{
    sqlite3_reset(stmt_);
}

int64_t Stmt::int64(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

std::string Stmt::text(int column) const
{
    // The text is fetched before its length, as the fetch may convert the value and change its
    // size. NULL reads as an empty string, so is_null is needed to tell them apart.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::string_view Stmt::view(int column) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}

bool Stmt::is_null(int column) const
{
    // Ask this before reading the column as another type; SQLite leaves the answer undefined after
    // a conversion.
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Db::Db(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the message, so it is read before
        // closing. The destructor doesn't run when a constructor throws, hence the close here.
        const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError("cannot open " + path + ": " + msg);
    }
    // The admin commands write while the server runs: wait for locks instead of failing.
    sqlite3_busy_timeout(db_, 10000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // SQLite keeps this setting per connection, so each one has to turn it on.
    exec("PRAGMA foreign_keys=ON");
}

Db::~Db()
{
    // SQLite refuses to close a connection that still has statements, so they go first.
    for (auto& [sql, stmt] : cache_)
        sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

// Two live handles for the same SQL text would share one cursor and one set of bindings, so finish
// one before preparing the same text again. Entries stay until the Db ends; values belong in
// parameters, not in the text, or the cache grows with each new value.
Stmt Db::prepare(const std::string& sql)
{
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
            fail("prepare: " + sql);
        it = cache_.emplace(sql, stmt).first;
    }
    return Stmt(*this, it->second);
}

void Db::exec(const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw DbError(msg);
    }
}

int64_t Db::last_insert_id() const
{
    return sqlite3_last_insert_rowid(db_);
}

int Db::changes() const
{
    return sqlite3_changes(db_);
}

void Db::fail(const std::string& what) const
{
    throw DbError(what + ": " + sqlite3_errmsg(db_));
}

Transaction::Transaction(Db& db) : db_(db)
{
    // IMMEDIATE takes the write lock at the start, so the wait for another writer happens here and
    // not halfway through.
    db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (!done_) {
        // A destructor must not throw, least of all while another exception is on its way, so a
        // failed rollback is dropped.
        try {
            db_.exec("ROLLBACK");
        } catch (const DbError&) {
        }
    }
}

void Transaction::commit()
{
    db_.exec("COMMIT");
    // Set only after COMMIT worked; if it throws, the destructor still rolls back.
    done_ = true;
}

Db& DbPool::get()
{
    // One connection per (thread, database file); server threads live as long as the server.
    thread_local std::map<std::string, std::unique_ptr<Db>> connections;
    auto& slot = connections[path_];
    // If opening throws, the slot stays empty and the next call tries again.
    if (!slot)
        slot = std::make_unique<Db>(path_);
    return *slot;
}
