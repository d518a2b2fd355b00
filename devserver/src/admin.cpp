/*
 * Runs one admin subcommand against the database in the data directory and turns the outcome into
 * an exit code. run_admin_command opens the database, creates the schema and picks the handler;
 * Options parses the arguments, and need_account turns an --id into an account. Handlers print
 * results to stdout and report failure by throwing: UsageError for a bad command line, other
 * exceptions for work that could not be done. The catch blocks at the end turn these into stderr
 * text and exit code 2 or 1.
 */
#include "admin.h"

#include "accounts.h"
#include "db.h"
#include "faults.h"
#include "json_writer.h"
#include "schema.h"
#include "seed.h"
#include "send_job.h"
#include "settings.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>

namespace {

// A separate type lets run_admin_command tell a mistyped command line, which also gets the usage
// text, from a failure such as a missing account.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Options of one subcommand: "--name value" pairs, repeatable, and bare flags.
class Options {
public:
    // Names listed in flags take no value and are stored as "1"; other names consume the next
    // argument. With disabled as a flag, "--id demo --disabled" gives id the list [demo] and
    // disabled the list [1].
    Options(const std::vector<std::string>& args, const std::vector<std::string>& flags)
    {
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            if (a.rfind("--", 0) != 0)
                throw UsageError("unexpected argument " + a);
            const std::string name = a.substr(2);
            bool is_flag = false;
            for (const auto& f : flags)
                is_flag = is_flag || f == name;
            if (is_flag) {
                values_[name].push_back("1");
                continue;
            }
            if (i + 1 >= args.size())
                throw UsageError(a + " needs a value");
            // The next argument is taken as it stands, even if it begins with two dashes, and the
            // increment keeps the loop from reading it again as an option.
            values_[name].push_back(args[++i]);
        }
    }
    bool has(const std::string& name) const { return values_.count(name) > 0; }
    // When an option is repeated, the last value wins; all() gives the whole list in command-line
    // order.
    std::string get(const std::string& name, const std::string& fallback = {}) const
    {
        auto it = values_.find(name);
        return it == values_.end() ? fallback : it->second.back();
    }
    std::string required(const std::string& name) const
    {
        if (!has(name))
            throw UsageError("--" + name + " is required");
        return get(name);
    }
    std::vector<std::string> all(const std::string& name) const
    {
        auto it = values_.find(name);
        return it == values_.end() ? std::vector<std::string>{} : it->second;
    }
    // The fallback covers just an absent option. One that is present but does not parse is an
    // error, so a typing mistake does not quietly become the default.
    int64_t number(const std::string& name, int64_t fallback) const
    {
        if (!has(name))
            return fallback;
        const auto v = parse_int(get(name));
        if (!v)
            throw UsageError("--" + name + " needs a whole number");
        return *v;
    }
    // The fallback is in the stored unit, hundredths of a won, not in the won the user types: a
    // fallback of 2000 stands for 20 won. Negative amounts are refused.
    int64_t won(const std::string& name, int64_t fallback) const
    {
        if (!has(name))
            return fallback;
        const auto v = parse_won(get(name));
        if (!v || *v < 0)
            throw UsageError("--" + name + " needs an amount in won");
        return *v;
    }

private:
    std::map<std::string, std::vector<std::string>> values_;
};

// The userid is tried first, so if a text is one account's userid and another's usercode, the
// userid decides. A miss is a plain runtime_error, giving exit code 1 without the usage text.
Account need_account(Db& db, const std::string& id)
{
    auto a = find_account_by_userid(db, id);
    if (!a)
        a = find_account_by_usercode(db, id);
    if (!a)
        throw std::runtime_error("no account " + id);
    return *a;
}

int add_account(Db& db, const Options& o)
{
    NewAccount wanted;
    wanted.userid = o.required("id");
    wanted.password = o.required("password");
    // The fallbacks are the values NewAccount already holds, so its defaults are kept in one
    // place.
    wanted.company = o.get("company", wanted.company);
    wanted.money = o.won("balance", wanted.money);
    wanted.pay_sms = o.won("pay-sms", wanted.pay_sms);
    wanted.pay_lms = o.won("pay-lms", wanted.pay_lms);
    wanted.pay_mms = o.won("pay-mms", wanted.pay_mms);
    for (const auto& kv : o.all("dealerinfo")) {
        // Splits at the first equals sign, so "a=b=c" gives key a and value "b=c". An empty value
        // is allowed, an empty key is not.
        const size_t eq = kv.find('=');
        if (eq == std::string::npos || eq == 0)
            throw UsageError("--dealerinfo takes key=value");
        wanted.dealerinfo.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    }
    wanted.senders = o.all("sender");
    const auto defaults = o.all("default-sender");
    // The first --default-sender becomes default_sender and the others go to more_default_senders;
    // create_account marks both kinds as default. Without the option default_sender stays empty,
    // and create_account falls back to the first --sender.
    if (!defaults.empty()) {
        wanted.default_sender = defaults.front();
        wanted.more_default_senders.assign(defaults.begin() + 1, defaults.end());
    }
    wanted.deny = o.all("deny");
    wanted.disabled = o.has("disabled");
    // create_account has committed when it returns, so the saved messages and contacts below can
    // refer to a.id. They are extras outside its transaction.
    const Account a = create_account(db, wanted);
    const int64_t mymsgs = o.number("mymsgs", 0);
    if (mymsgs > 0)
        add_saved_messages(db, a.id, static_cast<int>(mymsgs));
    const int64_t contacts = o.number("contacts", 0);
    if (contacts > 0)
        load_contacts(db, a.id, contacts);
    // Printed after the extras are in place, and alone on stdout, so a script can take the output
    // as the usercode.
    std::cout << a.usercode << std::endl;
    return 0;
}

int show_account(Db& db, const Options& o)
{
    const Account a = need_account(db, o.required("id"));
    // Each query passed in must have one placeholder, for the account id. The result of step is
    // not tested because COUNT(*) without grouping always yields a row, with 0 when nothing
    // matches.
    auto count = [&](const char* sql) {
        auto st = db.prepare(sql);
        st.bind(1, a.id);
        st.step();
        return st.int64(0);
    };
    JsonWriter w;
    w.begin_object()
        .field("userid", a.userid)
        .field("usercode", a.usercode)
        .field("company", a.company)
        .field("money", format_won(a.money))
        .field("jobs", count("SELECT COUNT(*) FROM jobs WHERE account_id = ?"))
        .field("contacts", count("SELECT COUNT(*) FROM contacts WHERE account_id = ?"))
        .field("mymsgs", count("SELECT COUNT(*) FROM mymsgs WHERE account_id = ?"))
        .field("images", count("SELECT COUNT(*) FROM images WHERE account_id = ?"))
        .end_object();
    std::cout << w.str() << std::endl;
    return 0;
}

const char* type_name(int64_t msgtype)
{
    return msgtype == 1 ? "SMS" : msgtype == 2 ? "LMS" : msgtype == 3 ? "MMS" : "?";
}

// A send job as stored, with what each recipient receives; amounts in won. `show-job [JOBCODE] [--id ID]`: the
// job JOBCODE (of the account ID, when given), or the account's latest.
int show_job(Db& db, const std::vector<std::string>& args)
{
    std::optional<int64_t> jobcode;
    std::vector<std::string> rest = args;
    // The job number is accepted only as the first argument, since Options rejects bare words. It
    // is removed here before the rest is parsed: "12 --id demo" leaves "--id demo".
    if (!rest.empty() && rest.front().rfind("--", 0) != 0) {
        jobcode = parse_int(rest.front());
        if (!jobcode || *jobcode < 1)
            throw UsageError("show-job takes a job number, not " + rest.front());
        rest.erase(rest.begin());
    }
    const Options o(rest, {});
    // From here on a job number or an owner is present; the bind below relies on that when it
    // reads owner->id.
    if (!jobcode && !o.has("id"))
        throw UsageError("show-job needs a job number or --id");
    std::optional<Account> owner;
    if (o.has("id"))
        owner = need_account(db, o.get("id"));
    const std::string columns = "SELECT id, account_id, msgtype, sender, title, content, merged, reserv, split_min, "
                                "split_man, images, total, sent, samenumber, notnumber, denyphone, other, cost, "
                                "user_agent, created FROM jobs ";
    // Both forms share the column list and have a single placeholder, so one bind serves either.
    // Descending id with LIMIT 1 picks the latest job.
    auto job = jobcode ? db.prepare(columns + "WHERE id = ?")
                       : db.prepare(columns + "WHERE account_id = ? ORDER BY id DESC LIMIT 1");
    job.bind(1, jobcode ? *jobcode : owner->id);
    // A job that belongs to another account is reported just like one that does not exist.
    if (!job.step() || (owner && job.int64(1) != owner->id)) {
        const std::string which = jobcode ? "no job " + std::to_string(*jobcode) : "no job";
        throw std::runtime_error(owner ? which + " for " + owner->userid : which);
    }
    const int64_t id = job.int64(0);
    // With a bare job number the owner comes from the job row. If that account is not found,
    // userid is written as empty text.
    if (!owner)
        owner = find_account_by_id(db, job.int64(1));
    // Both are copied now, because the message loop needs them after the job statement has been
    // reset.
    const std::string content = job.text(5);
    const bool merged = job.int64(6) != 0;
    JsonWriter w;
    w.begin_object().field("jobcode", std::to_string(id)).field("userid", owner ? owner->userid : std::string());
    w.field("msgtype", job.int64(2)).field("sender", job.text(3)).field("title", job.text(4));
    w.field("content", content).field("merged", merged);
    w.key("reserv");
    // NULL columns are written as JSON null, which keeps "not set" apart from zero or empty text.
    job.is_null(7) ? w.null() : w.value(job.text(7));
    w.key("split_min");
    job.is_null(8) ? w.null() : w.value(job.int64(8));
    w.key("split_man");
    job.is_null(9) ? w.null() : w.value(job.int64(9));
    w.field("images", job.text(10));
    // These names follow the SELECT columns from index 11 on, so the two lists must change
    // together: i = 3 is notnumber, read from column 14.
    const char* counts[] = {"total", "sent", "samenumber", "notnumber", "denyphone", "other"};
    for (int i = 0; i < 6; ++i)
        w.field(counts[i], job.int64(11 + i));
    w.key("cost").raw(format_won(job.int64(17)));
    w.field("user_agent", job.text(18)).field("created", job.text(19));
    // The last read of the job row is above; its columns must not be read after this.
    job.reset();
    auto messages = db.prepare("SELECT phone, name, content, status FROM messages WHERE job_id = ? ORDER BY seq");
    messages.bind(1, id);
    w.key("messages").begin_array();
    while (messages.step()) {
        const std::string name = messages.text(1);
        w.begin_object().field("phone", messages.text(0)).field("name", name);
        // A merged job has its own text stored with each message. Otherwise the job's one text is
        // worked out for this recipient's name by text_for_recipient.
        w.field("content", merged ? messages.text(2) : text_for_recipient(content, name));
        w.field("status", messages.int64(3)).end_object();
    }
    w.end_array().end_object();
    std::cout << w.str() << std::endl;
    return 0;
}

// The account's jobs, oldest first, one line each: number, time, type, recipients and cost in won.
int list_jobs(Db& db, const Options& o)
{
    const Account a = need_account(db, o.required("id"));
    auto jobs = db.prepare("SELECT id, created, msgtype, total, cost FROM jobs WHERE account_id = ? ORDER BY id");
    jobs.bind(1, a.id);
    // The widths add up to about 60 characters, and snprintf cuts a longer line to the buffer
    // instead of running past it.
    char line[160];
    std::snprintf(line, sizeof line, "%8s  %-19s  %-4s  %8s  %12s\n", "jobcode", "created", "type", "count",
                  "cost (won)");
    std::cout << line;
    while (jobs.step()) {
        std::snprintf(line, sizeof line, "%8lld  %-19s  %-4s  %8lld  %12s\n", static_cast<long long>(jobs.int64(0)),
                      jobs.text(1).c_str(), type_name(jobs.int64(2)), static_cast<long long>(jobs.int64(3)),
                      format_won(jobs.int64(4)).c_str());
        std::cout << line;
    }
    // The rows end in a plain newline, so the output is flushed once here and not per row.
    std::cout.flush();
    return 0;
}

// The first word is the action and the rest are its options, so the action has to come before
// them.
int fault_command(Db& db, const std::vector<std::string>& args)
{
    if (args.empty())
        throw UsageError("fault needs set, clear or list");
    const std::string action = args[0];
    const Options o(std::vector<std::string>(args.begin() + 1, args.end()), {});
    if (action == "set") {
        std::string kind = o.required("kind");
        // Accepts a second spelling of the kind; the name handed to set_fault is codetext.
        if (kind == "code-as-text")
            kind = "codetext";
        // set_fault reports a problem as text, and empty text means success. Its message is passed
        // on as a usage error.
        const std::string error = set_fault(db, o.required("path"), kind, o.number("ms", 0), o.get("account"));
        if (!error.empty())
            throw UsageError(error);
        return 0;
    }
    if (action == "clear") {
        std::cout << clear_faults(db, o.get("path"), o.get("account")) << std::endl;
        return 0;
    }
    if (action == "list") {
        // One JSON object per line, so the output can be read line by line.
        for (const auto& f : list_faults(db)) {
            JsonWriter w;
            write_fault(w, f);
            std::cout << w.str() << "\n";
        }
        std::cout.flush();
        return 0;
    }
    throw UsageError("fault needs set, clear or list");
}

// Describes the offered update afresh on each call: options left out go back to their defaults, so
// an earlier --cut-after does not linger. The file is the exception and keeps its earlier setting
// unless --file is given.
int set_update(Db& db, const Options& o)
{
    // The required option is read before the first write, so a call without --latest changes
    // nothing.
    set_setting(db, "update.latest_ver", o.required("latest"));
    if (o.has("file"))
        set_setting(db, "update.file", o.get("file"));
    // An omitted --url is stored as empty text, and version in api_account.cpp then builds the
    // address from the latest version.
    set_setting(db, "update.url", o.get("url"));
    set_setting(db, "update.no_length", o.has("no-length") ? "1" : "0");
    set_setting(db, "update.chunk_delay_ms", std::to_string(o.number("chunk-delay-ms", 0)));
    set_setting(db, "update.cut_after", std::to_string(o.number("cut-after", 0)));
    set_setting(db, "update.sha256", o.get("sha256"));
    return 0;
}

} // namespace

// Goes to stderr, so that stdout carries nothing but command results.
void print_admin_usage()
{
    std::cerr
        << "usage: tevano-devserver --data DIR [--port N] [--demo-password PW] [--lifetime SECONDS]\n"
           "       tevano-devserver --data DIR add-account --id ID --password PW [--company NAME] [--balance WON]\n"
           "            [--pay-sms WON --pay-lms WON --pay-mms WON] [--dealerinfo key=value ...]\n"
           "            [--sender NUMBER ...] [--default-sender NUMBER ...] [--deny NUMBER ...] [--disabled]\n"
           "            [--mymsgs N] [--contacts N]                         prints the usercode\n"
           "       tevano-devserver --data DIR load-contacts --id ID --count N\n"
           "       tevano-devserver --data DIR add-contact --id ID --phone PHONE [--name NAME] [--top GROUP]\n"
           "            [--mid GROUP] [--memo1 TEXT] [--memo2 TEXT]\n"
           "       tevano-devserver --data DIR set-balance --id ID --balance WON\n"
           "       tevano-devserver --data DIR show-account --id ID\n"
           "       tevano-devserver --data DIR show-job [JOBCODE] [--id ID]     a job, or the account's latest\n"
           "       tevano-devserver --data DIR list-jobs --id ID                the account's jobs\n"
           "       tevano-devserver --data DIR fault set --path PATH\n"
           "            --kind http500|delay|notjson|codetext|trickle|drop-after [--ms N] [--account ID]\n"
           "       tevano-devserver --data DIR fault clear [--path PATH] [--account ID]\n"
           "       tevano-devserver --data DIR fault list\n"
           "       tevano-devserver --data DIR set-update --latest VERSION [--file PATH] [--url URL]\n"
           "            [--no-length] [--chunk-delay-ms N] [--cut-after BYTES] [--sha256 HEX|none]\n";
}

// Options are parsed inside the try block, so their errors reach the handlers below too. The flag
// names are given per command: a valueless option missing from that list would swallow the
// argument after it.
int run_admin_command(const std::string& data_dir, const std::string& command, const std::vector<std::string>& args)
{
    try {
        Db db(data_dir + "/devserver.sqlite");
        create_schema(db);
        if (command == "add-account")
            return add_account(db, Options(args, {"disabled"}));
        if (command == "load-contacts") {
            const Options o(args, {});
            const Account a = need_account(db, o.required("id"));
            const int64_t count = o.number("count", 0);
            // A missing --count arrives as 0 and fails the same range test.
            if (count <= 0 || count > 2000000)
                throw UsageError("--count must be between 1 and 2000000");
            load_contacts(db, a.id, count);
            std::cout << count << std::endl;
            return 0;
        }
        if (command == "add-contact") {
            const Options o(args, {});
            const Account a = need_account(db, o.required("id"));
            // A mid group exists only under a top group, so an empty --top is refused as well as a
            // missing one.
            if (o.has("mid") && o.get("top").empty())
                throw UsageError("--mid needs --top");
            add_contact(db, a.id, o.get("top"), o.get("mid"), o.get("name"), o.required("phone"), o.get("memo1"),
                        o.get("memo2"));
            return 0;
        }
        if (command == "set-balance") {
            const Options o(args, {});
            // The account and the amount are both resolved before set_money runs, so an error in
            // either leaves the balance alone.
            set_money(db, need_account(db, o.required("id")).id, o.won("balance", 0));
            return 0;
        }
        if (command == "show-account")
            return show_account(db, Options(args, {}));
        if (command == "show-job")
            return show_job(db, args);
        if (command == "list-jobs")
            return list_jobs(db, Options(args, {}));
        if (command == "fault")
            return fault_command(db, args);
        if (command == "set-update")
            return set_update(db, Options(args, {"no-length"}));
        // Each handled command returns above, so only an unknown name gets here.
        throw UsageError("unknown command " + command);
    } catch (const UsageError& e) {
        std::cerr << "tevano-devserver: " << e.what() << "\n";
        print_admin_usage();
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "tevano-devserver: " << e.what() << "\n";
        return 1;
    }
}
