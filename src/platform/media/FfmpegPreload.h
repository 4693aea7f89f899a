#pragma once

// Loads FFmpeg's libraries (media/FfmpegLibraries.h) ahead of their first use, so the first
// recording does not wait for them; without pulling FFmpeg's headers into the caller. A failure
// is kept for that first use to report. Blocks while loading (about 100 ms): call it off the
// window's thread.
void preloadFfmpeg() noexcept;
