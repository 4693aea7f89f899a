#pragma once

#include <mutex>

class AudioBuffer;

// Turns each mixed buffer into one loudness value between 0 and 1, linear in decibels from
// -60 dB (0) to 0 dB (1). The tap thread updates it, the main thread polls it.
class LevelMeter
{
public:
    // Replaces the level with this buffer's; a buffer without float samples or without frames
    // keeps the previous level. Only channel 0 is measured.
    void update(const AudioBuffer &buffer);
    float level() const;

private:
    mutable std::mutex m_lock; // held only for the store and the load of one float
    float m_level = 0.0f;
};
