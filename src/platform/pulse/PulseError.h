#pragma once

#include <stdexcept>
#include <string>

// A failure of the sound server or of the connection to it; what() is libpulse's own text.
class PulseError : public std::runtime_error
{
public:
    // `code`: libpulse's error code, or 0 when the failure came without one.
    explicit PulseError(const std::string &text, int code = 0) : std::runtime_error(text), m_code(code) {}
    // The text of a libpulse error code (pa_context_errno, negative results).
    static PulseError fromCode(int code);
    int code() const { return m_code; }
    // No sound server answered the connection: none is running (for this user).
    bool isServerNotRunning() const;
    // The connection to the server went away (the server ended or was killed).
    bool isConnectionLost() const;

private:
    int m_code;
};
