/*
 * Takes the RMS of channel 0, turns it into decibels and maps -60...0 dB onto 0...1, holding the
 * lock only for the store.
 */
#include "audio/LevelMeter.h"

#include "audio/AudioBuffer.h"

#include <algorithm>
#include <cmath>

void LevelMeter::update(const AudioBuffer &buffer)
{
    const float *samples = buffer.channelData(0);
    const qsizetype n = buffer.frameLength();
    if (!samples || n == 0)
        return;
    float sum = 0.0f;
    for (qsizetype i = 0; i < n; ++i)
        sum += samples[i] * samples[i];
    const float rms = std::sqrt(sum / float(n));
    // The floor keeps log10 finite for a silent buffer, which then reads as level 0. An RMS of 0.1
    // gives -20 dB and a level of about 0.67.
    const float db = 20.0f * std::log10(std::max(rms, 0.000001f));
    const float level = std::max(std::min((db + 60.0f) / 60.0f, 1.0f), 0.0f);
    std::lock_guard guard(m_lock);
    m_level = level;
}

float LevelMeter::level() const
{
    std::lock_guard guard(m_lock);
    return m_level;
}
