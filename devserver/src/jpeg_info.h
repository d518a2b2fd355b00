#pragma once

#include <optional>
#include <string_view>

struct JpegSize {
    int width = 0;
    int height = 0;
};

// Walks the JPEG markers up to the frame header; nothing when the bytes are not a JPEG image.
std::optional<JpegSize> jpeg_size(std::string_view data);
