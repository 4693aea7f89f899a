/*
 * Sets FFmpeg's log level to errors, once per process.
 */
#include "platform/media/FfmpegSetup.h"

extern "C" {
#include <libavutil/log.h>
}

void ffmpegSetup()
{
    static const bool done = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)done;
}
