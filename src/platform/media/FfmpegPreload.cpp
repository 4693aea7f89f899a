#include "platform/media/FfmpegPreload.h"

#include "platform/media/FfmpegLibraries.h"
#include "platform/media/MediaError.h"

void preloadFfmpeg() noexcept
{
    try {
        ff::load();
    } catch (const MediaError &) {
        // Reported where FFmpeg is used.
    }
}
