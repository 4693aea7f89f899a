#pragma once

#include <stdexcept>
#include <string>

// A failure of FFmpeg; what() is FFmpeg's own text for the error, or says that FFmpeg itself
// could not be loaded.
class MediaError : public std::runtime_error
{
public:
    explicit MediaError(const std::string &text, int code = 0) : std::runtime_error(text), m_code(code) {}
    // The text of an FFmpeg error code (a negative AVERROR).
    static MediaError fromCode(int code);
    // FFmpeg's libraries could not be loaded; `reason` names the library or function. The code
    // is AVERROR(ELIBACC).
    static MediaError librariesUnavailable(const std::string &reason);
    // The FFmpeg error code, or 0 when the error did not come with one.
    int code() const { return m_code; }
    // The system's error number behind the code (FFmpeg negates those), or 0 for FFmpeg's own.
    int errorNumber() const;
    // A write found no room: the disk, or the user's quota on it, is full.
    bool isDiskFull() const;
    // The file opened but holds no audio that can be read: damaged, empty or not audio at all.
    bool isUnreadableMedia() const;

private:
    int m_code;
};
