#include "audio/CaptureTap.h"

#include "audio/AudioBuffer.h"
#include "audio/AudioCaptureLog.h"
#include "audio/AudioFileWriter.h"
#include "audio/AudioRingBuffer.h"
#include "audio/LevelMeter.h"
#include "platform/media/MediaError.h"

#include <algorithm>

CaptureTap::CaptureTap(std::shared_ptr<AudioFileWriter> writer, std::shared_ptr<AudioRingBuffer> ring,
                       std::shared_ptr<LevelMeter> meter, FailureHandler onFailure)
    : m_writer(std::move(writer)), m_ring(std::move(ring)), m_meter(std::move(meter)), m_onFailure(std::move(onFailure))
{}

void CaptureTap::fail(const AudioCaptureError &error)
{
    if (m_failed)
        return;
    m_failed = true;
    if (m_onFailure)
        m_onFailure(error);
}

void CaptureTap::process(AudioBuffer &buffer)
{
    const qsizetype n = buffer.frameLength();
    float *samples = buffer.channelData(0);
    if (n == 0 || !samples)
        return;
    ++m_counter;
    if (m_counter <= 3 || m_counter % 200 == 0)
        qCInfo(lcAudioCapture, "Tap %lld: %lldf total=%lld", static_cast<long long>(m_counter),
               static_cast<long long>(n), static_cast<long long>(m_writer->totalFrames()));

    // Counted first, read second: between the two the reader can only add samples (or a reset
    // empties the ring, and the missing samples read as 0).
    const qsizetype available = m_ring->availableFrames();
    if (available > 0) {
        const qsizetype m = std::min(available, n);
        if (qsizetype(m_system.size()) < m)
            m_system.resize(size_t(m));
        m_ring->read(m_system.data(), m);
        for (qsizetype i = 0; i < m; ++i)
            samples[i] = std::max(std::min(samples[i] + m_system[size_t(i)], 1.0f), -1.0f);
    }
    if (!m_writer->write(buffer) && !m_failed) {
        // False also once the stop has closed the file; only a failure of the file counts.
        if (const std::optional<MediaError> failure = m_writer->failure())
            fail(AudioCaptureError::fromWriteFailure(*failure));
    }
    m_meter->update(buffer);
}
