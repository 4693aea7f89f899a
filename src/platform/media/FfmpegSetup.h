#pragma once

// Quiets FFmpeg's chatter on standard error (the encoder reports statistics at every close);
// errors still show. Idempotent and thread-safe.
void ffmpegSetup();
