#pragma once

#include <stdexcept>
#include <string>

// A failure of the sound server or of the connection to it; what() is libpulse's own text.
class PulseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    // The text of a libpulse error code (pa_context_errno, negative results).
    static PulseError fromCode(int code);
};
