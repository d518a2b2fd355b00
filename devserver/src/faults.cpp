/*
 * Stores faults in the `faults` table and picks the one that applies to a request. set_fault turns
 * an account into a userid and usercode pair, and clear_faults and match_fault compare against
 * those two columns. A row with both columns empty applies to every account.
 */
#include "faults.h"

#include "accounts.h"
#include "db.h"
#include "json_writer.h"

bool is_fault_kind(const std::string& kind)
{
    return kind == "http500" || kind == "delay" || kind == "notjson" || kind == "codetext" || kind == "trickle" ||
           kind == "drop-after";
}

std::string set_fault(Db& db, const std::string& path, const std::string& kind, int64_t ms, const std::string& account)
{
    // The checks come before any write, so a rejected call leaves the stored faults as they were.
    if (path.empty() || path[0] != '/')
        return "the path must start with /";
    if (!is_fault_kind(kind))
        return "unknown fault kind " + kind + " (http500, delay, notjson, codetext, trickle, drop-after)";
    if (kind == "delay" && (ms <= 0 || ms > 600000))
        return "a delay needs --ms between 1 and 600000";
    if (kind == "trickle" && (ms <= 0 || ms > 60000))
        return "a trickle needs --ms between 1 and 60000 (the wait before each byte)";
    // Both start as the given text, so an account that is not found can still match by either
    // identifier. An empty account leaves both empty, which makes the fault unscoped.
    std::string userid = account;
    std::string usercode = account;
    if (!account.empty()) {
        if (auto a = find_account_by_userid(db, account)) {
            usercode = a->usercode;
        } else if (auto b = find_account_by_usercode(db, account)) {
            userid = b->userid;
        }
    }
    // The delete and the insert together replace one fault, so they share a transaction. A new
    // fault takes the place of the old one for the same path and account even when the kind
    // differs.
    Transaction tx(db);
    db.prepare("DELETE FROM faults WHERE path = ? AND userid = ? AND usercode = ?")
        .bind(1, path)
        .bind(2, userid)
        .bind(3, usercode)
        .run();
    db.prepare("INSERT INTO faults(path, kind, ms, userid, usercode) VALUES(?, ?, ?, ?, ?)")
        .bind(1, path)
        .bind(2, kind)
        .bind(3, ms)
        .bind(4, userid)
        .bind(5, usercode)
        .run();
    tx.commit();
    return {};
}

int clear_faults(Db& db, const std::string& path, const std::string& account)
{
    // An empty argument makes its own condition true for each row, so two empty arguments remove
    // everything. The account needs no lookup here, as it is compared with both columns.
    db.prepare("DELETE FROM faults WHERE (? = '' OR path = ?) AND (? = '' OR userid = ? OR usercode = ?)")
        .bind(1, path)
        .bind(2, path)
        .bind(3, account)
        .bind(4, account)
        .bind(5, account)
        .run();
    return db.changes();
}

std::vector<Fault> list_faults(Db& db)
{
    std::vector<Fault> out;
    // The columns are read by position and must stay in the order of Fault's members; match_fault
    // depends on the same order.
    auto st = db.prepare("SELECT id, path, kind, ms, userid, usercode FROM faults ORDER BY id");
    while (st.step())
        out.push_back({st.int64(0), st.text(1), st.text(2), st.int64(3), st.text(4), st.text(5)});
    return out;
}

std::optional<Fault> match_fault(Db& db, const std::string& path, const std::string& userid,
                                 const std::string& usercode)
{
    // The first sort key is false for scoped rows and so puts them first; the highest id then
    // wins. With an unscoped row 5 and a matching scoped row 3, row 3 is returned. The tests for a
    // non-empty argument keep a request without a userid from matching a row whose userid is empty
    // but whose usercode is set.
    auto st = db.prepare("SELECT id, path, kind, ms, userid, usercode FROM faults WHERE path = ? AND ("
                         "(userid = '' AND usercode = '') OR (? <> '' AND userid = ?) OR (? <> '' AND usercode = ?)) "
                         "ORDER BY (userid = '' AND usercode = '') ASC, id DESC LIMIT 1");
    st.bind(1, path).bind(2, userid).bind(3, userid).bind(4, usercode).bind(5, usercode);
    if (!st.step())
        return std::nullopt;
    return Fault{st.int64(0), st.text(1), st.text(2), st.int64(3), st.text(4), st.text(5)};
}

void write_fault(JsonWriter& w, const Fault& f)
{
    w.begin_object()
        .field("path", f.path)
        .field("kind", f.kind)
        .field("ms", f.ms)
        .field("userid", f.userid)
        .field("usercode", f.usercode)
        .end_object();
}
