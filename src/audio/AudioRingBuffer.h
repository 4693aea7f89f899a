#pragma once

#include <QtGlobal>

#include <mutex>
#include <span>
#include <vector>

// A first-in-first-out queue of mono float samples with a fixed capacity of ten seconds at
// 48 kHz. The system-audio reader writes, the microphone tap reads, the main thread resets; a
// full ring drops its oldest samples. Allocates only at construction.
class AudioRingBuffer
{
public:
    static constexpr qsizetype capacity = 480000;

    AudioRingBuffer();

    void write(std::span<const float> samples);
    // Takes up to `count` of the oldest samples into out[0...] and sets the rest of the first
    // `count` places to 0. `out` must hold at least `count` floats.
    void read(float *out, qsizetype count);
    void reset();
    qsizetype availableFrames() const;

private:
    mutable std::mutex m_lock;
    std::vector<float> m_buf;
    qsizetype m_wPos = 0;
    qsizetype m_rPos = 0;
    qsizetype m_cnt = 0;
};
