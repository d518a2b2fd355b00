/*
 * Turns request bodies, query strings and Cookie headers into plain values. read_form streams the
 * body under limits and reports trouble in form.error instead of throwing. Whatever arrived before
 * a failure stays in the form, so callers must check error before using the contents.
 */
#include "request_form.h"

// Returns the first match or null. The pointer refers into files, so it lasts as long as the form
// and that vector stay unchanged.
const UploadedFile* RequestForm::file(std::string_view name) const
{
    for (const auto& f : files)
        if (f.name == name)
            return &f;
    return nullptr;
}

RequestForm read_form(const httplib::Request& req, const httplib::ContentReader& reader, const FormLimits& limits)
{
    RequestForm form;
    const std::string type = req.get_header_value("Content-Type");
    if (req.is_multipart_form_data()) {
        struct Part {
            bool is_file;
            std::string name, filename, content_type, data;
        };
        // The header callback opens a part and the data callback appends to the last one, possibly
        // in several chunks.
        std::vector<Part> parts;
        const bool ok = reader(
            [&](const httplib::MultipartFormData& header) {
                if (parts.size() >= limits.max_parts) {
                    form.error = "too many parts";
                    return false;
                }
                // A part without a filename counts as a field, so it falls under max_field instead
                // of max_file.
                parts.push_back({!header.filename.empty(), header.name, header.filename, header.content_type, {}});
                return true;
            },
            [&](const char* data, size_t len) {
                if (parts.empty())
                    return false;
                Part& p = parts.back();
                const size_t limit = p.is_file ? limits.max_file : limits.max_field;
                // Checked before appending, so a part never grows past its limit; exactly the
                // limit is accepted.
                if (p.data.size() + len > limit) {
                    form.error = "part " + p.name + " too large";
                    return false;
                }
                p.data.append(data, len);
                return true;
            });
        if (!ok) {
            // Keeps the more precise message a callback may have set.
            if (form.error.empty())
                form.error = "malformed multipart body";
        }
        for (auto& p : parts) {
            if (p.is_file)
                form.files.push_back({p.name, p.filename, p.content_type, std::move(p.data)});
            else
                form.fields.emplace_back(p.name, std::move(p.data));
        }
        return form;
    }

    std::string body;
    const bool ok = reader([&](const char* data, size_t len) {
        if (body.size() + len > limits.max_urlencoded) {
            form.error = "body too large";
            return false;
        }
        body.append(data, len);
        return true;
    });
    if (!ok && form.error.empty())
        form.error = "body could not be read";
    // Compares the prefix because parameters such as "; charset=UTF-8" may follow. Other types
    // keep their bytes in raw_body.
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0)
        form.fields = parse_urlencoded(body);
    else
        form.raw_body = std::move(body);
    return form;
}

FieldList query_fields(const httplib::Request& req)
{
    const size_t q = req.target.find('?');
    if (q == std::string::npos)
        return {};
    return parse_urlencoded(std::string_view(req.target).substr(q + 1));
}

namespace {

// Calls f for each non-empty pair across all Cookie headers. "a=1; b; t=x=y" yields a with 1, b
// with an empty value, and t with x=y, since the first '=' splits.
template <typename F> void each_cookie(const httplib::Request& req, F&& f)
{
    const size_t n = req.get_header_value_count("Cookie");
    for (size_t i = 0; i < n; ++i) {
        const std::string header = req.get_header_value("Cookie", i);
        size_t pos = 0;
        while (pos < header.size()) {
            size_t end = header.find(';', pos);
            if (end == std::string::npos)
                end = header.size();
            const std::string pair = trim(std::string_view(header).substr(pos, end - pos));
            const size_t eq = pair.find('=');
            if (!pair.empty())
                f(trim(pair.substr(0, eq)), eq == std::string::npos ? std::string() : trim(pair.substr(eq + 1)));
            pos = end + 1;
        }
    }
}

} // namespace

std::vector<std::string> cookie_names(const httplib::Request& req)
{
    std::vector<std::string> names;
    each_cookie(req, [&](const std::string& name, const std::string&) { names.push_back(name); });
    return names;
}

std::string cookie_value(const httplib::Request& req, const std::string& name)
{
    std::string value;
    // The first non-empty value wins: "s=; s=5" gives 5. An absent cookie and an empty one both
    // return an empty string.
    each_cookie(req, [&](const std::string& n, const std::string& v) {
        if (n == name && value.empty())
            value = v;
    });
    return value;
}
