/*
 * Keeps string settings as key/value rows in the settings table of the database passed in; writing
 * an existing key replaces its value, and reading a missing one yields the caller's fallback.
 */
#include "settings.h"

#include "db.h"

std::string get_setting(Db& db, const std::string& key, const std::string& fallback)
{
    auto st = db.prepare("SELECT value FROM settings WHERE key = ?");
    st.bind(1, key);
    return st.step() ? st.text(0) : fallback;
}

void set_setting(Db& db, const std::string& key, const std::string& value)
{
    db.prepare("INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .bind(1, key)
        .bind(2, value)
        .run();
}

void clear_setting(Db& db, const std::string& key)
{
    db.prepare("DELETE FROM settings WHERE key = ?").bind(1, key).run();
}
