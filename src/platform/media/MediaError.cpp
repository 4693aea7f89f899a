#include "platform/media/MediaError.h"

extern "C" {
#include <libavutil/error.h>
}

MediaError MediaError::fromCode(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return MediaError(text, code);
}

bool MediaError::isDiskFull() const
{
    return m_code == AVERROR(ENOSPC) || m_code == AVERROR(EDQUOT);
}
