// group.php and diary.php: the account's address book.
#include "json_writer.h"
#include "server.h"

#include <unordered_map>

namespace {

// Upper end of the page size diary accepts; a larger request is lowered to it instead of being
// refused.
constexpr int64_t max_scale = 1000000;
// Rows of a long reply written before they are sent, about 70 KB.
constexpr int kRowsPerPiece = 512;

// Finds a group's row id from its code within one account. The level is part of the search, so a
// code used both for a top group and for a subgroup gives the row of the level asked for. The
// subgroup search doesn't look at which parent the group has. No match gives nullopt, which each
// caller turns into an empty result, not an error.
std::optional<int64_t> group_id(Db& db, int64_t account_id, const std::string& code, bool top)
{
    auto st = db.prepare(top ? "SELECT id FROM groups WHERE account_id = ? AND code = ? AND parent_id IS NULL"
                             : "SELECT id FROM groups WHERE account_id = ? AND code = ? AND parent_id IS NOT NULL");
    st.bind(1, account_id).bind(2, code);
    if (!st.step())
        return std::nullopt;
    return st.int64(0);
}

// Rows of (code, name, count) as the group list's entries.
void write_group_rows(JsonWriter& w, Stmt& st)
{
    // The caller has bound the statement and opened the array; this reads it to the end, so no
    // rows simply leaves the array as it was. Counts go out as JSON strings, "12" rather than 12.
    while (st.step())
        w.begin_object()
            .field("groupcode", st.text(0))
            .field("groupname", st.text(1))
            .field("usercount", std::to_string(st.int64(2)))
            .end_object();
}

// Type 1 lists the top groups, type 2 the subgroups of the top group in groupcode; other types get
// a 400.
void group(Call& call)
{
    if (call.field("mode") != "list")
        return reply(call, 400, "잘못된 요청입니다.");
    const auto account = api_account_of(call);
    if (!account)
        return;
    const std::string type = trim(call.field("type"));
    Db& db = call.db;

    if (type == "1") {
        // A contact counts here by its own top_id, so one that sits in a subgroup is included only
        // because its row names the top group as well.
        auto st = db.prepare("SELECT g.code, g.name, (SELECT COUNT(*) FROM contacts c WHERE c.account_id = "
                             "g.account_id AND c.top_id = g.id) "
                             "FROM groups g WHERE g.account_id = ? AND g.parent_id IS NULL ORDER BY g.id");
        st.bind(1, account->id);
        auto none = db.prepare("SELECT COUNT(*) FROM contacts WHERE account_id = ? AND top_id IS NULL");
        none.bind(1, account->id);
        none.step();
        const int64_t ungrouped = none.int64(0);
        // COUNT has been stepped once and not run to its end, so it would keep its read open; the
        // reset ends that before the reply is written.
        none.reset();
        // The lambda holds st and ungrouped by reference, so it has to run before group returns.
        return reply(call, 200, "", [&](JsonWriter& w) {
            w.key("info").begin_array();
            write_group_rows(w, st);
            // This entry is added even when its count is 0. Its code is the one that type 2 and
            // diary recognise as "no top group", so the spelling must stay the same in all three
            // places.
            w.begin_object()
                .field("groupcode", "nogroup")
                .field("groupname", "그룹없음")
                .field("usercount", std::to_string(ungrouped))
                .end_object();
            w.end_array();
        });
    }
    if (type == "2") {
        const std::string code = trim(call.field("groupcode"));
        const auto top = code == "nogroup" ? std::nullopt : group_id(db, account->id, code, true);
        auto st = db.prepare("SELECT g.code, g.name, (SELECT COUNT(*) FROM contacts c WHERE c.account_id = "
                             "g.account_id AND c.mid_id = g.id) "
                             "FROM groups g WHERE g.account_id = ? AND g.parent_id = ? ORDER BY g.id");
        // Both "nogroup" and an unknown code arrive as nullopt and are searched as parent -1. That
        // relies on no group having the id -1, and gives a 200 with an empty list.
        st.bind(1, account->id).bind(2, top.value_or(-1));
        return reply(call, 200, "", [&](JsonWriter& w) {
            w.key("info").begin_array();
            write_group_rows(w, st);
            w.end_array();
        });
    }
    reply(call, 400, "잘못된 그룹 구분입니다.");
}

// Turns typed text into a "contains" pattern in which LIKE's wildcards count as plain characters:
// 50%_a becomes %50\%\_a%. The backslash has a meaning only because the queries say ESCAPE '\', so
// the two must change together. Empty text would give %%, which matches any text; diary keeps that
// case out.
std::string like_pattern(const std::string& text)
{
    std::string out = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "%";
}

// Builds one WHERE clause from the filters, counts the matches with it, then streams the asked
// page with the same clause, so total and rows follow the same conditions.
void diary(Call& call)
{
    if (call.field("mode") != "list")
        return reply(call, 400, "잘못된 요청입니다.");
    const auto account = api_account_of(call);
    if (!account)
        return;
    Db& db = call.db;
    const int64_t page = page_number(call.field("page"));
    // With no usable number the page size is 15; otherwise it is held within 1 and max_scale, so 0
    // becomes 1 and 5000000 becomes 1000000. A size of at least 1 also keeps the offset below
    // meaningful.
    const int64_t scale =
        std::min<int64_t>(max_scale, std::max<int64_t>(1, parse_int(call.field("scale")).value_or(15)));
    const std::string toptree = trim(call.field("toptree"));
    const std::string midtree = trim(call.field("midtree"));
    const std::string keyword = trim(call.field("keyword"));
    const std::string field = call.field("field");

    // Only fixed fragments go into the SQL text; every value is bound.
    std::string where = " WHERE c.account_id = ?1";
    std::optional<int64_t> top_id, mid_id;
    // Set when a filter was given that can't match, such as an unknown group code or a phone
    // keyword without digits. The clause may then hold a parameter with no value, so neither query
    // is run.
    bool nothing = false;
    if (toptree == "nogroup") {
        where += " AND c.top_id IS NULL";
    } else if (!toptree.empty()) {
        top_id = group_id(db, account->id, toptree, true);
        nothing = !top_id;
        where += " AND c.top_id = ?2";
    }
    if (!midtree.empty()) {
        mid_id = group_id(db, account->id, midtree, false);
        nothing = nothing || !mid_id;
        where += " AND c.mid_id = ?3";
    }
    std::string pattern;
    if (!keyword.empty()) {
        if (field == "phone") {
            const std::string digits = phone_digits(keyword);
            nothing = nothing || digits.empty();
            pattern = like_pattern(digits);
            // Owners type numbers with or without hyphens; the search goes by digits.
            where += " AND REPLACE(c.phone, '-', '') LIKE ?4 ESCAPE '\\'";
        } else {
            pattern = like_pattern(keyword);
            where += " AND c.name LIKE ?4 ESCAPE '\\'";
        }
    }
    // Numbered parameters let the count and the row query share this. A value is bound only if its
    // condition was added: in the count query an index above the highest one used is a range error
    // in SQLite, which Stmt::bind throws.
    auto bind_filters = [&](Stmt& st) {
        st.bind(1, account->id);
        if (top_id)
            st.bind(2, *top_id);
        if (mid_id)
            st.bind(3, *mid_id);
        if (!pattern.empty())
            st.bind(4, pattern);
    };

    int64_t total = 0;
    if (!nothing) {
        // The handle ends with this block, which resets the count query before the rows are read.
        auto count = db.prepare("SELECT COUNT(*) FROM contacts c" + where);
        bind_filters(count);
        count.step();
        total = count.int64(0);
    }
    // Leaves the info array open on purpose. The empty reply closes it at once, the streamed one
    // in its last piece. It reads its values by reference, so it must run before diary returns.
    auto head = [&](JsonWriter& out) {
        out.field("total", total).field("page", page).field("scale", scale);
        out.key("info").begin_array();
    };
    if (nothing || total == 0) {
        return reply(call, 200, "", [&](JsonWriter& out) {
            head(out);
            out.end_array();
        });
    }
    // The rows leave as they are read, a few hundred at a time, so the client has the head and the first
    // rows while the rest are still being read.
    struct Rows {
        std::unordered_map<int64_t, std::string> names; // as JSON strings
        Stmt st;
        // Reused for each row, so its memory is kept from one to the next.
        std::string row;
    };
    // The account's few groups are named once rather than joined into each of 100,000 rows.
    std::unordered_map<int64_t, std::string> names;
    auto groups = db.prepare("SELECT id, name FROM groups WHERE account_id = ?");
    groups.bind(1, account->id);
    while (groups.step()) {
        std::string name;
        // The encoded name includes its quotes, since rows are put together from raw text. It is
        // also a copy, which it must be, as the view ends with the next step.
        append_json_string(name, groups.view(1));
        names.emplace(groups.int64(0), std::move(name));
    }
    auto rows = std::make_shared<Rows>(Rows{std::move(names),
                                            db.prepare("SELECT c.id, c.top_id, c.mid_id, c.name, c.phone, c.memo1, "
                                                       "c.memo2 FROM contacts c" +
                                                       where + " ORDER BY c.id DESC LIMIT ?5 OFFSET ?6"),
                                            std::string()});
    bind_filters(rows->st);
    // Page 3 at 15 rows skips 30. Ordering by the unique id keeps the pages from overlapping while
    // the table is unchanged.
    rows->st.bind(5, scale).bind(6, (page - 1) * scale);
    // Each call writes one piece and returns true if there may be more. With 1024 rows two calls
    // write 512 each and a third finds the end, closes the array and returns false. It must not be
    // called after that, as stepping a finished statement starts the query again.
    reply_streamed(call, 200, "", head, [rows](JsonWriter& out) {
        Stmt& st = rows->st;
        // Each row's text is written straight, its keys as fixed text and its group names as JSON once.
        auto group_name = [&](int column) {
            // A contact without a group, or with an id not among the account's groups, gets an
            // empty JSON string, so the key is still present.
            const auto found = st.is_null(column) ? rows->names.end() : rows->names.find(st.int64(column));
            return found == rows->names.end() ? std::string_view("\"\"") : std::string_view(found->second);
        };
        std::string& row = rows->row;
        for (int n = 0; n < kRowsPerPiece; ++n) {
            if (!st.step()) {
                out.end_array();
                return false;
            }
            row.assign("{\"diarycode\":\"");
            row += std::to_string(st.int64(0));
            row += "\",\"parentname\":";
            row += group_name(1);
            row += ",\"midname\":";
            row += group_name(2);
            row += ",\"name\":";
            append_json_string(row, st.view(3));
            row += ",\"phone\":";
            append_json_string(row, st.view(4));
            row += ",\"memo1\":";
            append_json_string(row, st.view(5));
            row += ",\"memo2\":";
            append_json_string(row, st.view(6));
            row += '}';
            out.raw(row);
        }
        return true;
    });
}

} // namespace

void register_addressbook_api(DevServer& server)
{
    server.post("/flatformconn/group.php", group);
    server.post("/flatformconn/diary.php", diary);
}
