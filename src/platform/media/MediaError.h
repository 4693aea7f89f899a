#pragma once

#include <stdexcept>
#include <string>

// A failure of FFmpeg; what() is FFmpeg's own text for the error.
class MediaError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    // The text of an FFmpeg error code (a negative AVERROR).
    static MediaError fromCode(int code);
};
