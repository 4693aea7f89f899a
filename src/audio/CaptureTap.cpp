/*
 * The tap mixes system audio into each microphone buffer, in place. It takes queued system samples
 * by position when both the buffer's timing and the ring's origin are known, and otherwise in the
 * order they came. It adds them into channel 0, clipped to -1...1, then writes the mix and meters
 * it. m_systemStart carries the judged start of the system stream from one buffer to the next.
 */
#include "audio/CaptureTap.h"

#include "audio/AudioBuffer.h"
#include "audio/AudioCaptureLog.h"
#include "audio/AudioFileWriter.h"
#include "audio/AudioRingBuffer.h"
#include "audio/LevelMeter.h"
#include "platform/media/MediaError.h"

#include <algorithm>
#include <cmath>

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

void CaptureTap::process(AudioBuffer &buffer, std::optional<Timing> timing)
{
    const qsizetype n = buffer.frameLength();
    float *samples = buffer.channelData(0);
    // Returns before the counter, the writer and the meter, so such a buffer leaves no trace.
    if (n == 0 || !samples)
        return;
    ++m_counter;
    // Logs the first three buffers and every 200th one after them.
    if (m_counter <= 3 || m_counter % 200 == 0)
        qCInfo(lcAudioCapture, "Tap %lld: %lldf total=%lld", static_cast<long long>(m_counter),
               static_cast<long long>(n), static_cast<long long>(m_writer->totalFrames()));

    // The scratch buffer only grows, so a run of equal-sized buffers never reallocates.
    if (qsizetype(m_system.size()) < n)
        m_system.resize(size_t(n));
    const std::optional<AudioRingBuffer::Clock::time_point> systemOrigin = m_ring->origin();
    AudioRingBuffer::Taken taken;
    if (timing && systemOrigin && timing->sampleRate > 0) {
        const double rate = timing->sampleRate;
        // The position in this buffer's stream at which the system stream began.
        const qint64 systemStart =
            std::llround(std::chrono::duration<double>(*systemOrigin - timing->origin).count() * rate);
        // At 48000 Hz, 50 ms is 2400 frames: a new estimate 100 frames off keeps the old start,
        // and one 3000 frames off replaces it.
        if (!m_systemStart
            || std::abs(systemStart - *m_systemStart)
                > std::chrono::duration<double>(systemAudioRealign).count() * rate)
            m_systemStart = systemStart;
        // This is the position of the buffer's first frame in the system stream. For example, a
        // microphone position of 96000 with a system start of 48000 gives 48000.
        const qint64 from = timing->position - *m_systemStart;
        // When the whole buffer lies before the system stream began, nothing is read and the
        // buffer stays unmixed.
        if (from + n > 0) {
            const auto captured = timing->origin
                + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(double(timing->position + n) / rate));
            // The result is not needed: readAt takes whatever has arrived by then, and missing
            // samples stay 0.
            m_ring->waitFor(from + n, captured + systemAudioWait);
            taken = m_ring->readAt(from, m_system.data(), n);
        }
    } else {
        // Counted first, read second: between the two the reader can only add samples (or a
        // reset empties the ring, and the missing samples read as 0).
        const qsizetype available = m_ring->availableFrames();
        if (available > 0) {
            taken.count = std::min(available, n);
            m_ring->read(m_system.data(), taken.count);
        }
    }
    // Only the places readAt or read filled are mixed; the others stay as the microphone gave
    // them.
    for (qsizetype i = taken.offset; i < taken.offset + taken.count; ++i)
        samples[i] = std::max(std::min(samples[i] + m_system[size_t(i)], 1.0f), -1.0f);
    if (!m_writer->write(buffer) && !m_failed) {
        // False also once the stop has closed the file; only a failure of the file counts.
        if (const std::optional<MediaError> failure = m_writer->failure())
            fail(AudioCaptureError::fromWriteFailure(*failure));
    }
    // The meter sees the mixed buffer, not the microphone alone.
    m_meter->update(buffer);
}
