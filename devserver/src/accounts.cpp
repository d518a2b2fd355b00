/*
 * Keeps accounts and their sessions in the database. Account look-ups go through find_by, which
 * joins one shared column list to a WHERE clause and hands the row to read_account, so the column
 * order there is a contract. create_account writes the account row first, because the flags,
 * senders and deny list that follow refer to its id. At login, check_login proves the password and
 * create_session then issues the sid that session_account later turns back into an account id.
 * Money and prices are handled in hundredths of a won.
 */
#include "accounts.h"

#include "db.h"
#include "password.h"

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

namespace {

// A session unused for a day is gone; the client logs out after an idle hour anyway.
constexpr int64_t session_lifetime = 24 * 3600;

// The order here fixes the indexes in read_account, so a new column needs a change in both. The
// trailing space matters, as find_by appends its clause directly.
const char* account_columns =
    "SELECT id, userid, usercode, company, money, pay_sms, pay_lms, pay_mms, email, hp, disabled, regdate, lastlogin "
    "FROM accounts ";

Account read_account(const Stmt& st)
{
    Account a;
    a.id = st.int64(0);
    a.userid = st.text(1);
    a.usercode = st.text(2);
    a.company = st.text(3);
    a.money = st.int64(4);
    a.pay_sms = st.int64(5);
    a.pay_lms = st.int64(6);
    a.pay_mms = st.int64(7);
    a.email = st.text(8);
    a.hp = st.text(9);
    a.disabled = st.int64(10) != 0;
    a.regdate = st.text(11);
    a.lastlogin = st.text(12);
    return a;
}

// The where text becomes part of the SQL, so it must be a fixed clause with one placeholder; the
// caller's value is bound and never joined in. No matching row gives nullopt.
std::optional<Account> find_by(Db& db, const std::string& where, const std::string& value)
{
    auto st = db.prepare(std::string(account_columns) + where);
    st.bind(1, value);
    if (!st.step())
        return std::nullopt;
    return read_account(st);
}

std::string new_usercode(Db& db)
{
    for (;;) {
        unsigned char raw[4];
        RAND_bytes(raw, sizeof raw);
        // The remainder is 0 to 89999999, so adding 10000000 always gives eight digits. Bytes 05
        // F5 E1 01 make 100000001, the remainder is 10000001 and the code is 20000001.
        const uint32_t n =
            (uint32_t(raw[0]) << 24 | uint32_t(raw[1]) << 16 | uint32_t(raw[2]) << 8 | raw[3]) % 90000000;
        const std::string code = std::to_string(10000000 + n);
        // A code already in use is dropped and a new one drawn.
        if (!find_by(db, "WHERE usercode = ?", code))
            return code;
    }
}

} // namespace

FieldList default_dealerinfo()
{
    return {{"dealercode", "TEVANO"}, {"dealername", "테바노"}, {"view_sms", "Y"},      {"view_lms", "Y"},
            {"view_mms", "Y"},        {"use_split", "Y"},       {"cs_tel", "1588-0000"}};
}

Account create_account(Db& db, const NewAccount& wanted)
{
    if (wanted.userid.empty())
        throw std::invalid_argument("an account needs an ID");
    if (wanted.password.empty())
        throw std::invalid_argument("an account needs a password");
    if (find_account_by_userid(db, wanted.userid))
        throw std::invalid_argument("the ID " + wanted.userid + " is taken");

    // The account and its dependent rows belong to one transaction. A bad sender number throws
    // after the account row is inserted, and the commit is then never reached.
    Transaction tx(db);
    const std::string usercode = new_usercode(db);
    db.prepare("INSERT INTO accounts(userid, usercode, pw_hash, company, money, pay_sms, pay_lms, pay_mms, email, hp, "
               "disabled, regdate) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, wanted.userid)
        .bind(2, usercode)
        .bind(3, hash_password(wanted.password))
        .bind(4, wanted.company)
        .bind(5, wanted.money)
        .bind(6, wanted.pay_sms)
        .bind(7, wanted.pay_lms)
        .bind(8, wanted.pay_mms)
        .bind(9, wanted.userid + "@example.com")
        .bind(10, "010-0000-0000")
        .bind(11, wanted.disabled ? 1 : 0)
        .bind(12, local_timestamp())
        .run();
    // Read at once, because the inserts below would change the last insert id.
    const int64_t id = db.last_insert_id();

    // Start from the defaults and lay the wanted flags over them. A known key, say view_mms set to
    // N, changes in place and keeps its position; a new key goes to the end. When a key is wanted
    // twice, the later value wins.
    FieldList flags = default_dealerinfo();
    for (const auto& [k, v] : wanted.dealerinfo) {
        bool replaced = false;
        for (auto& kv : flags)
            if (kv.first == k) {
                kv.second = v;
                replaced = true;
            }
        if (!replaced)
            flags.emplace_back(k, v);
    }
    for (const auto& [k, v] : flags)
        db.prepare("INSERT INTO dealerinfo(account_id, key, value) VALUES(?, ?, ?)")
            .bind(1, id)
            .bind(2, k)
            .bind(3, v)
            .run();

    // The explicit default comes first, then the first sender, then nothing. Both sides of the
    // comparison below pass through phone_digits, so the spelling the caller used does not decide
    // the match.
    const std::string default_digits = phone_digits(
        wanted.default_sender.empty() ? (wanted.senders.empty() ? "" : wanted.senders.front()) : wanted.default_sender);
    std::vector<std::string> more_defaults;
    for (const auto& s : wanted.more_default_senders)
        more_defaults.push_back(phone_digits(s));
    // Just the numbers in wanted.senders get a row; a default that is not among them marks
    // nothing. Empty digits are refused before the comparison, so an empty default_digits cannot
    // match a sender.
    for (const auto& s : wanted.senders) {
        const std::string digits = phone_digits(s);
        if (digits.empty())
            throw std::invalid_argument("bad sender number " + s);
        db.prepare("INSERT OR IGNORE INTO senders(account_id, phone, is_default) VALUES(?, ?, ?)")
            .bind(1, id)
            .bind(2, digits)
            .bind(3, digits == default_digits ||
                             std::find(more_defaults.begin(), more_defaults.end(), digits) != more_defaults.end()
                         ? 1
                         : 0)
            .run();
    }
    for (const auto& d : wanted.deny)
        db.prepare("INSERT OR IGNORE INTO denylist(account_id, phone, created) VALUES(?, ?, ?)")
            .bind(1, id)
            .bind(2, phone_digits(d))
            .bind(3, local_timestamp())
            .run();
    tx.commit();
    return *find_account_by_id(db, id);
}

std::optional<Account> find_account_by_userid(Db& db, const std::string& userid)
{
    return find_by(db, "WHERE userid = ?", userid);
}

std::optional<Account> find_account_by_usercode(Db& db, const std::string& usercode)
{
    return find_by(db, "WHERE usercode = ?", usercode);
}

std::optional<Account> find_account_by_id(Db& db, int64_t id)
{
    return find_by(db, "WHERE id = ?", std::to_string(id));
}

// Does not look at the disabled flag; login in api_account.cpp tests it after the password has
// matched.
std::optional<Account> check_login(Db& db, const std::string& userid, const std::string& password)
{
    auto st = db.prepare("SELECT id, pw_hash FROM accounts WHERE userid = ?");
    st.bind(1, userid);
    if (!st.step()) {
        // Spend the same time on unknown IDs, so timing does not tell which IDs exist.
        verify_password(password, hash_password("x"));
        return std::nullopt;
    }
    // Both values are copied out before the reset, which ends the read before the password check
    // and the next query.
    const int64_t id = st.int64(0);
    const std::string stored = st.text(1);
    st.reset();
    if (!verify_password(password, stored))
        return std::nullopt;
    return find_account_by_id(db, id);
}

void set_password(Db& db, int64_t account_id, const std::string& password)
{
    db.prepare("UPDATE accounts SET pw_hash = ? WHERE id = ?")
        .bind(1, hash_password(password))
        .bind(2, account_id)
        .run();
}

// Replaces the balance instead of adding to it; the amount is in hundredths, so 2000 means 20 won.
void set_money(Db& db, int64_t account_id, int64_t money)
{
    db.prepare("UPDATE accounts SET money = ? WHERE id = ?").bind(1, money).bind(2, account_id).run();
}

void touch_lastlogin(Db& db, int64_t account_id)
{
    db.prepare("UPDATE accounts SET lastlogin = ? WHERE id = ?").bind(1, local_timestamp()).bind(2, account_id).run();
}

FieldList dealerinfo_of(Db& db, int64_t account_id)
{
    FieldList out;
    // Row order is insertion order, so the flags come back as create_account laid them out.
    auto st = db.prepare("SELECT key, value FROM dealerinfo WHERE account_id = ? ORDER BY rowid");
    st.bind(1, account_id);
    while (st.step())
        out.emplace_back(st.text(0), st.text(1));
    return out;
}

std::vector<Sender> senders_of(Db& db, int64_t account_id)
{
    std::vector<Sender> out;
    auto st = db.prepare("SELECT phone, is_default FROM senders WHERE account_id = ? ORDER BY id");
    st.bind(1, account_id);
    while (st.step())
        out.push_back({st.text(0), st.int64(1) != 0});
    return out;
}

// Compares with the stored text exactly, so the caller must pass the number in phone_digits form.
bool is_registered_sender(Db& db, int64_t account_id, const std::string& digits)
{
    auto st = db.prepare("SELECT 1 FROM senders WHERE account_id = ? AND phone = ?");
    st.bind(1, account_id).bind(2, digits);
    return st.step();
}

std::string create_session(Db& db, int64_t account_id)
{
    const std::string sid = random_hex(16);
    const int64_t now = unix_now();
    // Clears out expired sessions of all accounts at each login. The test is the exact opposite of
    // the one in session_account: at time 200000 the limit is 113600, so a session last seen at
    // 113600 lives and one at 113599 goes.
    db.prepare("DELETE FROM sessions WHERE last_seen < ?").bind(1, now - session_lifetime).run();
    db.prepare("INSERT INTO sessions(sid, account_id, created, last_seen) VALUES(?, ?, ?, ?)")
        .bind(1, sid)
        .bind(2, account_id)
        .bind(3, now)
        .bind(4, now)
        .run();
    return sid;
}

std::optional<int64_t> session_account(Db& db, const std::string& sid)
{
    if (sid.empty())
        return std::nullopt;
    const int64_t now = unix_now();
    auto st = db.prepare("SELECT account_id FROM sessions WHERE sid = ? AND last_seen >= ?");
    st.bind(1, sid).bind(2, now - session_lifetime);
    if (!st.step())
        return std::nullopt;
    const int64_t id = st.int64(0);
    st.reset();
    // Moves the expiry forward, so the lifetime counts from the last use and not from the login.
    db.prepare("UPDATE sessions SET last_seen = ? WHERE sid = ?").bind(1, now).bind(2, sid).run();
    return id;
}

std::optional<std::string> session_userid(Db& db, const std::string& sid)
{
    if (sid.empty())
        return std::nullopt;
    // The join also means that a session whose account row is gone gives no userid.
    auto st = db.prepare("SELECT a.userid FROM sessions s JOIN accounts a ON a.id = s.account_id "
                         "WHERE s.sid = ? AND s.last_seen >= ?");
    st.bind(1, sid).bind(2, unix_now() - session_lifetime);
    if (!st.step())
        return std::nullopt;
    return st.text(0);
}
