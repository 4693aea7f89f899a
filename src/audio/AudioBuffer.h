#pragma once

#include <QtGlobal>

#include <vector>

// One block of float samples, one run per channel (not interleaved), as the microphone tap
// hands it on: frameLength() frames are valid out of frameCapacity(). A default-constructed
// buffer holds no float samples at all.
class AudioBuffer
{
public:
    AudioBuffer() = default;
    AudioBuffer(int channelCount, qsizetype frameCapacity);

    int channelCount() const { return m_channels; }
    qsizetype frameCapacity() const { return m_capacity; }
    qsizetype frameLength() const { return m_length; }
    // Clamped to 0..frameCapacity().
    void setFrameLength(qsizetype frames);

    bool hasFloatData() const { return m_channels > 0 && m_capacity > 0; }
    // The samples of one channel; nullptr without float data or for a channel that is not there.
    float *channelData(int channel);
    const float *channelData(int channel) const;

private:
    int m_channels = 0;
    qsizetype m_capacity = 0;
    qsizetype m_length = 0;
    std::vector<float> m_samples;
};
