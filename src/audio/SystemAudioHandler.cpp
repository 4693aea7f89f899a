/*
 * Turns each block of interleaved 32-bit float frames into mono samples and writes them to the
 * shared ring buffer. Single-channel data goes in as it came; wider data is averaged frame by
 * frame into a new buffer first.
 */
#include "audio/SystemAudioHandler.h"

#include "audio/AudioCaptureLog.h"
#include "audio/AudioRingBuffer.h"

#include <algorithm>
#include <vector>

SystemAudioHandler::SystemAudioHandler(std::shared_ptr<AudioRingBuffer> ringBuffer)
    : m_ringBuffer(std::move(ringBuffer))
{}

void SystemAudioHandler::didOutputSamples(const void *data, qsizetype byteCount, Format format)
{
    if (!data || byteCount < 1)
        return;
    const int c = format.channelsPerFrame;
    // Only whole frames count. For example, 100 bytes of stereo are 25 floats, giving 12 frames,
    // and the trailing float is ignored. A channel count of zero or less divides by one and is
    // written as mono.
    const qsizetype n = (byteCount / qsizetype(sizeof(float))) / std::max(c, 1);
    if (n < 1)
        return;
    ++m_sysCallCount;
    // Only the first three calls are logged, so a steady stream does not flood the log.
    if (m_sysCallCount <= 3)
        qCInfo(lcAudioCapture, "SysAudio #%lld: %lld samples %fHz %lldch", static_cast<long long>(m_sysCallCount),
               static_cast<long long>(n), format.sampleRate, static_cast<long long>(c));

    const float *samples = static_cast<const float *>(data);
    if (c <= 1) {
        m_ringBuffer->write(std::span<const float>(samples, size_t(n)));
        return;
    }
    std::vector<float> mono(size_t(n), 0.0f);
    for (qsizetype f = 0; f < n; ++f) {
        float sum = 0.0f;
        // Averages one frame's channels: a stereo frame of 0.2 and 0.6 becomes 0.4.
        for (int k = 0; k < c; ++k)
            sum += samples[f * c + k];
        mono[size_t(f)] = sum / float(c);
    }
    m_ringBuffer->write(mono);
}
