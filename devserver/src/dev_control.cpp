// /__dev/fault: the fault switch for tests, answered only on loopback.
#include "faults.h"
#include "json_writer.h"
#include "server.h"

namespace {

// Compares the text exactly, so other 127.x addresses don't count. The last form is how an IPv4
// client appears on a socket that serves IPv6 as well.
bool is_loopback(const std::string& addr)
{
    return addr == "127.0.0.1" || addr == "::1" || addr == "::ffff:127.0.0.1";
}

void fault(Call& call)
{
    // Tested before any field is read, so a remote caller can neither change nor list the faults.
    if (!is_loopback(call.req.remote_addr)) {
        call.res.status = 403;
        return reply(call, 403, "forbidden");
    }
    const std::string action = call.field("action");
    const std::string path = trim(call.field("path"));
    const std::string account = trim(call.field("account"));
    if (action == "set") {
        std::string kind = trim(call.field("kind"));
        // Accepts a second spelling; the fault is stored under "codetext".
        if (kind == "code-as-text")
            kind = "codetext";
        // An empty string means success; otherwise the text is the reason and goes back to the
        // caller. Without a usable number ms is 0.
        const std::string error = set_fault(call.db, path, kind, parse_int(call.field("ms")).value_or(0), account);
        if (!error.empty())
            return reply(call, 400, error);
        return reply(call, 200, "fault set");
    }
    if (action == "clear") {
        const int removed = clear_faults(call.db, path, account);
        return reply(call, 200, "faults cleared", [&](JsonWriter& w) { w.field("removed", removed); });
    }
    if (action == "list") {
        const auto faults = list_faults(call.db);
        return reply(call, 200, "", [&](JsonWriter& w) {
            w.key("faults").begin_array();
            // A list without faults still gives an empty array.
            for (const auto& f : faults)
                write_fault(w, f);
            w.end_array();
        });
    }
    reply(call, 400, "action must be set, clear or list");
}

} // namespace

void register_dev_control(DevServer& server)
{
    server.post("/__dev/fault", fault);
}
