/*
 * Appends JSON to a single string as the calls arrive, with no tree in between. Each key or value
 * first passes through separate, which decides on a comma from a stack with one flag per open
 * object or array. Callers must keep the order right: every begin needs its matching end, and
 * every key needs exactly one value.
 */
#include "json_writer.h"

#include <algorithm>
#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one.
size_t utf8_sequence_length(std::string_view s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        // Stray continuation bytes (80 to BF) and lead bytes from F8 up end here.
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8. C0 AF, for one,
    // decodes to 0x2F, which fits in one byte.
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

void append_json_string(std::string& out, std::string_view text)
{
    out.push_back('"');
    // Bytes that need no escape go out in runs: a whole address book is 13 MB of them.
    size_t run = 0;
    // `run` is the start of the text not yet copied. For a"b the quote at index 1 flushes a, its
    // escape is written, `run` becomes 2, and the last flush adds b.
    auto flush = [&](size_t end) { out.append(text.substr(run, end - run)); };
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t len = utf8_sequence_length(text, i);
            if (len != 0) {
                i += len;
                continue;
            }
            flush(i);
            out += "\xEF\xBF\xBD";
            // Skips just one byte, so valid text right after a bad byte is kept. Text ending in
            // the cut sequence E2 82 gets two replacement characters.
            run = ++i;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        flush(i);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
        }
        run = ++i;
    }
    flush(text.size());
    out.push_back('"');
}

// A value after a key needs no comma, because the key already dealt with it. For {"a":1,"b":2},
// key a finds the flag true and clears it, value 1 only resets `after_key_`, and key b finds the
// flag false and writes the comma. At the top level the stack is empty and nothing is written.
void JsonWriter::separate()
{
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back())
            out_.push_back(',');
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::begin_object()
{
    // Must come before the push, since the comma belongs to the enclosing container and not to the
    // new one.
    separate();
    out_.push_back('{');
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::end_object()
{
    out_.push_back('}');
    // Uncovers the parent's flag, which the matching begin already cleared, so the next sibling
    // gets its comma. The stack must not be empty here.
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::begin_array()
{
    separate();
    out_.push_back('[');
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::end_array()
{
    out_.push_back(']');
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    separate();
    // Our keys are plain ASCII words: they need no scan for escapes.
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    // Only a to z takes the short way; a name such as user_agent goes through the escaping scan
    // and comes out the same.
    if (plain) {
        out_.push_back('"');
        out_.append(name);
        out_.push_back('"');
    } else {
        append_json_string(out_, name);
    }
    out_.push_back(':');
    // Tells the next separate call that a value is due, so no comma lands after the colon.
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text)
{
    separate();
    append_json_string(out_, text);
    return *this;
}

JsonWriter& JsonWriter::value(int64_t number)
{
    separate();
    out_ += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(uint64_t number)
{
    separate();
    out_ += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag)
{
    separate();
    out_ += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null()
{
    separate();
    out_ += "null";
    return *this;
}

void JsonWriter::reserve(size_t bytes)
{
    out_.reserve(bytes);
}

// The text goes in unchanged and counts as one value for the commas, so it must be exactly one
// complete JSON value.
JsonWriter& JsonWriter::raw(std::string_view json)
{
    separate();
    out_.append(json);
    return *this;
}
