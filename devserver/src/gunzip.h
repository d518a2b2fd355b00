#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class GunzipStatus { ok, not_gzip, corrupt, too_large };

struct GunzipResult {
    GunzipStatus status = GunzipStatus::ok;
    std::string data;
};

// Inflates a gzip stream (one or more members), giving up as soon as the output would
// pass `max_output` bytes, so a small upload cannot make the server hold gigabytes.
GunzipResult gunzip_bounded(std::string_view compressed, size_t max_output);
