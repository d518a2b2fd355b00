/*
 * Turns each request into one line of JSON and appends it to a file. record builds the line before
 * it takes the mutex, which then covers just the write and the flush, so threads wait little and
 * their lines do not mix. Query and form fields share one writer that blanks secret values, while
 * uploads are noted by size and cookies by name.
 */
#include "journal.h"

#include "json_writer.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <stdexcept>

namespace {

std::string iso_time()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Taken from the same instant as the seconds, so the two parts agree: 1700000000007 ms leaves
    // 7, printed as .007.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // Fills a local struct instead of localtime's shared one, which matters because lines are
    // built outside the lock. The result is local time without a zone offset.
    localtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03d", buf, static_cast<int>(ms));
    return out;
}

// Fields as an object of name to value; a secret field keeps its name with a null value.
void write_fields(JsonWriter& w, const FieldList& fields)
{
    w.begin_object();
    for (const auto& [name, value] : fields) {
        if (is_secret_field(name))
            w.key(name).null();
        else
            w.field(name, value);
    }
    w.end_object();
}

} // namespace

// Compares a lower-cased copy, so PW counts too. `pw` and `passwd` must be the whole name, while
// `password` and `userpw` match anywhere, as in new_password2. The lambda takes unsigned char
// because tolower is undefined for negative values other than EOF.
bool is_secret_field(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "userpw" || lower == "pw" || lower == "passwd" || lower.find("password") != std::string::npos ||
           lower.find("userpw") != std::string::npos;
}

Journal::Journal(const std::string& path)
{
    // Append mode keeps the lines of earlier runs. Throwing on failure means that a constructed
    // Journal has an open file, which record relies on.
    file_ = std::fopen(path.c_str(), "ab");
    if (!file_)
        throw std::runtime_error("cannot open journal " + path);
}

Journal::~Journal()
{
    if (file_)
        std::fclose(file_);
}

std::string Journal::line(const httplib::Request& req, const RequestForm* form, const JournalExtra& extra)
{
    JsonWriter w;
    w.begin_object();
    w.field("time", iso_time());
    w.field("method", req.method);
    w.field("path", req.path);
    w.key("query");
    write_fields(w, query_fields(req));
    w.key("form");
    // Without a parsed form this writes an empty object, and `files` becomes an empty array, so
    // readers find both keys on every line.
    write_fields(w, form ? form->fields : FieldList{});
    w.key("files").begin_array();
    if (form)
        for (const auto& f : form->files)
            w.begin_object()
                .field("name", f.name)
                .field("filename", f.filename)
                .field("content_type", f.content_type)
                .field("size", static_cast<uint64_t>(f.content.size()))
                .end_object();
    w.end_array();
    w.key("cookies").begin_array();
    for (const auto& name : cookie_names(req))
        w.value(name);
    w.end_array();
    w.field("user_agent", req.get_header_value("User-Agent"));
    w.field("content_type", req.get_header_value("Content-Type"));
    w.field("status", extra.status);
    // The fault, session user and body error are left out when empty; a missing key means there
    // was none.
    if (!extra.fault.empty())
        w.field("fault", extra.fault);
    if (!extra.session_user.empty())
        w.field("session_user", extra.session_user);
    if (form && !form->error.empty())
        w.field("body_error", form->error);
    w.end_object();
    return w.take();
}

void Journal::record(const httplib::Request& req, const RequestForm* form, const JournalExtra& extra)
{
    std::string text = line(req, form, extra);
    // The line break joins the text before the write, so both go out in one call. Breaks inside
    // values are escaped, so this is the only one in the line.
    text.push_back('\n');
    std::lock_guard<std::mutex> lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), file_);
    // Hands the buffered line to the system, so another process can read it once record returns.
    std::fflush(file_);
}
