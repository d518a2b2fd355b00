#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Streams compact JSON with keys in the order written. Text that is not valid UTF-8
// is written with U+FFFD in place of the bad bytes, so every line stays parseable.
class JsonWriter {
public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    JsonWriter& key(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(int64_t number);
    JsonWriter& value(int number) { return value(static_cast<int64_t>(number)); }
    JsonWriter& value(uint64_t number);
    JsonWriter& value(bool flag);
    JsonWriter& null();
    // Room for a reply of about this size, so a large one is not copied as it grows.
    void reserve(size_t bytes);
    // A value that is already JSON text.
    JsonWriter& raw(std::string_view json);

    template <typename T> JsonWriter& field(std::string_view name, const T& v) { return key(name).value(v); }

    const std::string& str() const { return out_; }
    std::string take() { return std::move(out_); }
    // Drops the text written so far but not where the writer stands: a streamed reply's part that went out.
    void clear_text() { out_.clear(); }

private:
    void separate();
    std::string out_;
    std::vector<bool> first_;
    bool after_key_ = false;
};

// Appends `text` as a quoted JSON string.
void append_json_string(std::string& out, std::string_view text);
