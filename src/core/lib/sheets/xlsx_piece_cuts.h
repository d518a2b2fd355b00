#pragma once

// Where the XML of a big sheet may be cut into pieces of rows, found on the raw bytes.

#include <QByteArray>

#include <cstddef>
#include <string_view>
#include <utility>

namespace xlsx {

constexpr std::size_t not_found = std::size_t(-1);

// The first start (or end) tag of `local` in d[from, n); a tag cut off at n is not found.
std::size_t find_tag(const char* d, std::size_t n, std::size_t from, std::string_view local, bool closing);
// The last start tag of `local` in d[from, n), looked for from the end; not_found when there is none.
std::size_t find_last_tag(const char* d, std::size_t n, std::size_t from, std::string_view local);
// The prolog before <sheetData> allows cutting: no DTD, UTF-8.
bool plain_prolog(const QByteArray& head);
// The root element's start tag and its end tag, so that a piece of rows parses with the root's namespace
// declarations in scope. Empty when the prolog has no plain root start tag.
std::pair<QByteArray, QByteArray> root_tags(const QByteArray& head);
// Whether unprefixed names in the rows are of the sheet's own namespace (or of none).
bool default_namespace_is_own(const QByteArray& root_tag);

} // namespace xlsx
