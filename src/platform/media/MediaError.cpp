#include "platform/media/MediaError.h"

#include "platform/media/FfmpegLibraries.h"

MediaError MediaError::fromCode(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    try {
        ff::av_strerror(code, text, sizeof text);
    } catch (const MediaError &) {
        // Only reached when FFmpeg is missing, and then its calls fail with that error first.
        return MediaError("FFmpeg error " + std::to_string(code), code);
    }
    return MediaError(text, code);
}

MediaError MediaError::librariesUnavailable(const std::string &reason)
{
    return MediaError("FFmpeg could not be loaded: " + reason, AVERROR(ELIBACC));
}

int MediaError::errorNumber() const
{
    // FFmpeg's own codes are negated four-letter tags, far beyond any error number.
    return m_code < 0 && m_code > -4096 ? -m_code : 0;
}

bool MediaError::isDiskFull() const
{
    return m_code == AVERROR(ENOSPC) || m_code == AVERROR(EDQUOT);
}

bool MediaError::isUnreadableMedia() const
{
    return m_code == AVERROR_INVALIDDATA || m_code == AVERROR_STREAM_NOT_FOUND || m_code == AVERROR_DECODER_NOT_FOUND
        || m_code == AVERROR_EOF;
}
