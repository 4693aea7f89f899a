/*
 * Keeps every channel in one vector of channelCount × frameCapacity floats, with each channel as a
 * contiguous run that starts at channel × capacity. Negative counts clamp to zero, which leaves a
 * buffer with no float data.
 */
#include "audio/AudioBuffer.h"

#include <algorithm>

AudioBuffer::AudioBuffer(int channelCount, qsizetype frameCapacity)
    : m_channels(std::max(channelCount, 0)),
      m_capacity(std::max<qsizetype>(frameCapacity, 0)),
      m_samples(size_t(m_channels) * size_t(m_capacity), 0.0f)
{}

void AudioBuffer::setFrameLength(qsizetype frames)
{
    m_length = std::clamp<qsizetype>(frames, 0, m_capacity);
}

float *AudioBuffer::channelData(int channel)
{
    if (!hasFloatData() || channel < 0 || channel >= m_channels)
        return nullptr;
    // With 2 channels and a capacity of 4096, channel 1 starts at float 4096.
    return m_samples.data() + size_t(channel) * size_t(m_capacity);
}

const float *AudioBuffer::channelData(int channel) const
{
    // The const overload reuses the non-const lookup, so the two share their checks.
    return const_cast<AudioBuffer *>(this)->channelData(channel);
}
