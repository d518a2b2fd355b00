#pragma once

#include "text_util.h"

#include <httplib.h>

#include <string>
#include <vector>

struct UploadedFile {
    std::string name;
    std::string filename;
    std::string content_type;
    std::string content;
};

// The fields and file parts of one request body.
struct RequestForm {
    FieldList fields;
    std::vector<UploadedFile> files;
    std::string raw_body; // kept only for bodies that are neither form nor multipart
    std::string error;    // set when the body could not be read
    const UploadedFile* file(std::string_view name) const;
};

struct FormLimits {
    size_t max_field = 1 << 20; // one text field
    size_t max_file = 64 << 20; // one file part
    size_t max_parts = 200;
    size_t max_urlencoded = 16 << 20; // a whole URL-encoded body
};

// Reads the body through httplib's streaming reader, so every size is bounded by us.
RequestForm read_form(const httplib::Request& req, const httplib::ContentReader& reader, const FormLimits& limits);
// The query string of the request target, in order.
FieldList query_fields(const httplib::Request& req);
// Names of the cookies in the Cookie header, and the value of one of them.
std::vector<std::string> cookie_names(const httplib::Request& req);
std::string cookie_value(const httplib::Request& req, const std::string& name);
