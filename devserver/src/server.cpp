#include "server.h"

#include "certs.h"
#include "faults.h"
#include "json_writer.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// Set by dispatch so the logger journals only what no handler has journaled.
thread_local bool request_journaled = false;

// The "trickle" fault: the reply the handler made, sent one byte at a time with a wait before each, as a
// server that keeps a connection busy long after any sensible limit. Content-Length is announced whole.
void trickle_body(httplib::Response& res, int64_t ms)
{
    auto body = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const std::string type = res.get_header_value("Content-Type");
    res.headers.erase("Content-Type");
    res.set_content_provider(body->size(), type, [body, ms](size_t offset, size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // A client that gave up makes the write fail, which ends the reply.
        return sink.write(body->data() + offset, 1);
    });
}

} // namespace

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

void begin_envelope(const Call& call, JsonWriter& w, int code, const std::string& msg)
{
    w.begin_object().key("code");
    if (call.code_as_text)
        w.value(std::to_string(code));
    else
        w.value(code);
    w.field("msg", msg);
}

} // namespace

void reply(Call& call, int code, const std::string& msg, const std::function<void(JsonWriter&)>& more)
{
    JsonWriter w;
    begin_envelope(call, w, code, msg);
    if (more)
        more(w);
    w.end_object();
    call.res.status = 200;
    call.res.set_content(w.take(), kJsonType);
}

void reply_streamed(Call& call, int code, const std::string& msg, const std::function<void(JsonWriter&)>& head,
                    std::function<bool(JsonWriter&)> more)
{
    auto w = std::make_shared<JsonWriter>();
    begin_envelope(call, *w, code, msg);
    head(*w);
    call.res.status = 200;
    if (!call.may_stream) {
        while (more(*w)) {
        }
        w->end_object();
        call.res.set_content(w->take(), kJsonType);
        return;
    }
    // Runs after the handler, on the same thread, as httplib writes the reply; a failure now can only cut
    // the reply short, which the client sees as a broken transfer.
    call.res.set_chunked_content_provider(kJsonType, [w, more = std::move(more)](size_t, httplib::DataSink& sink) {
        bool whole = false;
        try {
            whole = !more(*w);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "streamed reply failed: %s\n", e.what());
            return false;
        }
        if (whole)
            w->end_object();
        if (!w->str().empty() && !sink.write(w->str().data(), w->str().size()))
            return false;
        w->clear_text();
        if (whole)
            sink.done();
        return true;
    });
}

void reply_html(Call& call, int status, const std::string& html)
{
    call.res.status = status;
    call.res.set_content(html, "text/html; charset=utf-8");
}

DevServer::DevServer(ServerOptions options)
    : options_(std::move(options)), pool_(options_.data_dir + "/devserver.sqlite"),
      journal_(options_.data_dir + "/journal.jsonl")
{
    const CertPaths certs = ensure_certificates(options_.data_dir);
    http_ = std::make_unique<httplib::SSLServer>(certs.server_cert.c_str(), certs.server_key.c_str());
    if (!http_->is_valid())
        throw std::runtime_error("TLS setup failed");

    // Idle keep-alive connections hold a worker each; leave room for parallel tests.
    http_->new_task_queue = [] { return new httplib::ThreadPool(48); };
    http_->set_payload_max_length(96u << 20);
    http_->set_read_timeout(60, 0);
    http_->set_write_timeout(60, 0);
    http_->set_keep_alive_timeout(5);
    // As production web servers do: a reply's last small segment is not held back for the client's
    // delayed acknowledgement (40 ms a request).
    http_->set_tcp_nodelay(true);

    http_->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        request_journaled = false;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        if (!request_journaled)
            journal_.record(req, nullptr, JournalExtra{res.status, {}, {}});
        request_journaled = false;
    });
    http_->set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            if (req.method == "POST") {
                JsonWriter w;
                w.begin_object().field("code", res.status).field("msg", "잘못된 요청입니다.").end_object();
                res.set_content(w.take(), "application/json; charset=utf-8");
            } else {
                res.set_content(
                    "<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>Tevano</title></head>"
                    "<body><h1>" +
                        std::to_string(res.status) + "</h1><p>요청하신 페이지를 찾을 수 없습니다.</p></body></html>",
                    "text/html; charset=utf-8");
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    http_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "request failed: %s\n", e.what());
        } catch (...) {
        }
        res.status = 500;
        res.set_content("{\"code\":500,\"msg\":\"서버 오류가 발생했습니다.\"}", "application/json; charset=utf-8");
    });

    register_account_api(*this);
    register_message_api(*this);
    register_addressbook_api(*this);
    register_pages(*this);
    register_downloads(*this);
    register_dev_control(*this);
}

DevServer::~DevServer() = default;

int DevServer::bind()
{
    if (options_.port > 0)
        port_ = http_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1;
    else
        port_ = http_->bind_to_any_port("127.0.0.1");
    return port_;
}

bool DevServer::serve()
{
    return http_->listen_after_bind();
}

void DevServer::stop()
{
    http_->stop();
}

void DevServer::post(const std::string& pattern, Handler handler)
{
    http_->Post(pattern,
                [this, handler](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) { dispatch(req, res, &reader, handler); });
}

void DevServer::get(const std::string& pattern, Handler handler)
{
    http_->Get(pattern, [this, handler](const httplib::Request& req, httplib::Response& res) {
        dispatch(req, res, nullptr, handler);
    });
}

void DevServer::dispatch(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader,
                         const Handler& handler)
{
    request_journaled = true;
    Db& db = pool_.get();
    Call call{req, res, reader ? read_form(req, *reader, FormLimits{}) : RequestForm{}, query_fields(req), db, *this};
    JournalExtra extra;
    // Before the handler, which may start or end the session.
    extra.session_user = session_userid(db, cookie_value(req, "PHPSESSID")).value_or(std::string());

    auto account_field = [&](const char* name) {
        const std::string v = call.field(name);
        return v.empty() ? call.query_value(name) : v;
    };
    // The control endpoint itself cannot be broken, or a test could lock itself out.
    const auto fault = req.path.rfind("/__dev/", 0) == 0
                           ? std::nullopt
                           : match_fault(db, req.path, trim(account_field("userid")), trim(account_field("usercode")));
    bool handled = false;
    if (fault) {
        extra.fault = fault->kind;
        if (fault->kind == "http500") {
            res.status = 500;
            res.set_content("<html><head><title>500 Internal Server Error</title></head><body><h1>Internal Server "
                            "Error</h1></body></html>",
                            "text/html");
            handled = true;
        } else if (fault->kind == "notjson") {
            res.status = 200;
            res.set_content("<br />\n<b>Warning</b>:  mysqli_connect(): (HY000/2002): Connection refused in "
                            "<b>/var/www/html/flatformconn/db.php</b> on line <b>12</b><br />\n",
                            "text/html; charset=UTF-8");
            handled = true;
        } else if (fault->kind == "delay") {
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->ms));
        } else if (fault->kind == "codetext") {
            call.code_as_text = true;
        } else if (fault->kind == "trickle") {
            call.may_stream = false;
        }
    }

    if (!handled) {
        if (!call.form.error.empty() && reader) {
            reply(call, 400, "요청 형식이 올바르지 않습니다.");
            res.status = 400;
        } else {
            try {
                handler(call);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
                reply(call, 500, "일시적인 서버 오류가 발생했습니다.\r\n잠시 후 다시 시도해주세요.");
                res.status = 500;
            }
        }
    }
    if (fault && fault->kind == "trickle")
        trickle_body(res, fault->ms);
    extra.status = res.status < 0 ? 200 : res.status;
    journal_.record(req, &call.form, extra);
    if (fault && fault->kind == "drop-after")
        drop_connection(req);
}

void DevServer::drop_connection(const httplib::Request& req)
{
    // The work is done and journaled; the reply never leaves. Shutting the socket down (not closing it)
    // leaves the descriptor to httplib, whose write of the reply then fails and which closes it itself.
    const int fd = req.ssl ? SSL_get_fd(req.ssl) : -1;
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}
