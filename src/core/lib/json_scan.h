#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The pieces of JSON text that a reader taking a reply as it arrives needs, each read at a position in what
// has arrived so far. The scan is strict and narrow: whatever it does not take for certain (an escape of a
// lone surrogate, a fraction, a deep nesting) it refuses, and the caller then reads the whole text with a
// full parser, so taking a text here never gives an answer the full parser would not.
namespace json_scan {

enum class Step {
    Done,    // read; the position is past it
    More,    // the text so far ends inside it: try again from the same place with more
    Refused, // not taken here
};

// Past JSON's blanks from p (space, tab, line feed, carriage return).
inline const char* skip_blanks(const char* p, const char* end)
{
    while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
        ++p;
    return p;
}

// The string at p (its opening quote): its text as view into the input when it holds no escape, else
// decoded into scratch. Its bytes must be valid UTF-8 and hold no control character.
Step string(const char*& p, const char* end, std::string_view* text, std::string& scratch);

// A whole number of at most 15 digits at p, without sign, fraction or exponent: exact as a double.
Step whole_number(const char*& p, const char* end, int64_t* value);

// Any value at p, its containers nested at most a few levels deep, checked and passed over.
Step skip_value(const char*& p, const char* end);

} // namespace json_scan
