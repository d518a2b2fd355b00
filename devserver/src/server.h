#pragma once

#include "accounts.h"
#include "db.h"
#include "journal.h"
#include "request_form.h"

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>

class DevServer;
class JsonWriter;

// One request as a handler sees it.
struct Call {
    const httplib::Request& req;
    httplib::Response& res;
    RequestForm form;
    FieldList query;
    Db& db;
    DevServer& server;
    bool code_as_text = false;
    // False when a fault needs the whole reply in hand (trickle).
    bool may_stream = true;

    // A form field of the body, surrounding blanks kept.
    std::string field(std::string_view name) const { return field_value(form.fields, name); }
    std::string query_value(std::string_view name) const { return field_value(query, name); }
};

using Handler = std::function<void(Call&)>;

// Writes the JSON envelope {"code": ..., "msg": ..., ...}; `more` adds the remaining members.
void reply(Call& call, int code, const std::string& msg, const std::function<void(JsonWriter&)>& more = {});
// The same for a long reply that leaves as it is made, as a real service's flushed output does: `head` writes
// the first members, then each call of `more` writes some more and returns false once it has closed what head
// left open. The bytes are those reply would send.
void reply_streamed(Call& call, int code, const std::string& msg, const std::function<void(JsonWriter&)>& head,
                    std::function<bool(JsonWriter&)> more);
void reply_html(Call& call, int status, const std::string& html);

struct ServerOptions {
    std::string data_dir;
    int port = 0;
};

// The HTTPS stand-in: routes, faults and journal around the handlers.
class DevServer {
public:
    explicit DevServer(ServerOptions options);
    ~DevServer();

    // Binds 127.0.0.1; returns the port, or -1.
    int bind();
    // Serves until stop(); returns false when serving failed.
    bool serve();
    void stop();

    int port() const { return port_; }
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::string& data_dir() const { return options_.data_dir; }
    DbPool& pool() { return pool_; }

    void post(const std::string& pattern, Handler handler);
    void get(const std::string& pattern, Handler handler);

private:
    void dispatch(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader,
                  const Handler& handler);
    // Ends the request's connection without a reply, as a proxy or a server that dies after the work would.
    static void drop_connection(const httplib::Request& req);

    ServerOptions options_;
    DbPool pool_;
    Journal journal_;
    std::unique_ptr<httplib::SSLServer> http_;
    int port_ = 0;
};

// Route groups, each in its own file.
void register_account_api(DevServer& server);
void register_message_api(DevServer& server);
void register_addressbook_api(DevServer& server);
void register_pages(DevServer& server);
void register_downloads(DevServer& server);
void register_dev_control(DevServer& server);

// The account named by the request's `usercode` field; on failure it has already replied.
std::optional<Account> api_account_of(Call& call);
// The signed-in account of a page request (PHPSESSID cookie); on failure it has already replied.
std::optional<Account> page_account_of(Call& call);
