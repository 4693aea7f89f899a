#pragma once

#include <QtGlobal>

#include <memory>

class AudioRingBuffer;

// Receives the system-audio stream's data on its reader thread, turns it into mono samples and
// queues them in the capture service's ring for the tap to mix.
class SystemAudioHandler
{
public:
    struct Format
    {
        double sampleRate = 0;
        int channelsPerFrame = 0;
    };

    explicit SystemAudioHandler(std::shared_ptr<AudioRingBuffer> ringBuffer);

    // `data` holds 32-bit float samples interleaved by frame. Data without a whole frame is
    // dropped unseen; bytes after the last whole frame are ignored. Several channels are
    // averaged.
    void didOutputSamples(const void *data, qsizetype byteCount, Format format);
    qint64 sysCallCount() const { return m_sysCallCount; }

private:
    std::shared_ptr<AudioRingBuffer> m_ringBuffer;
    qint64 m_sysCallCount = 0;
};
