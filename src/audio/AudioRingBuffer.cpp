/*
 * Queued samples live in a fixed vector that is used as a circle. m_wPos is where the next write
 * goes, m_rPos is the oldest queued sample, m_cnt counts what is queued, and m_head is the
 * position of the sample at m_rPos, so queued positions run from m_head to m_head + m_cnt - 1.
 * Every member takes m_lock. write, reset and setWriting notify m_written after releasing the
 * lock, so waitFor can check again.
 */
#include "audio/AudioRingBuffer.h"

#include <algorithm>

AudioRingBuffer::AudioRingBuffer() : m_buf(size_t(capacity), 0.0f) {}

void AudioRingBuffer::write(std::span<const float> samples)
{
    if (samples.empty())
        return;
    {
        std::lock_guard guard(m_lock);
        for (const float sample : samples) {
            m_buf[size_t(m_wPos)] = sample;
            m_wPos = (m_wPos + 1) % capacity;
            if (m_cnt < capacity) {
                ++m_cnt;
            } else {
                // On a full ring the window slides: for example, with m_cnt at 480000 and m_head
                // at 0, one more sample moves m_head to 1.
                m_rPos = (m_rPos + 1) % capacity; // full: the oldest sample is dropped
                ++m_head;
            }
        }
    }
    m_written.notify_all();
}

void AudioRingBuffer::read(float *out, qsizetype count)
{
    if (count <= 0)
        return;
    std::lock_guard guard(m_lock);
    const qsizetype k = std::min(count, m_cnt);
    for (qsizetype i = 0; i < k; ++i) {
        out[i] = m_buf[size_t(m_rPos)];
        m_rPos = (m_rPos + 1) % capacity;
    }
    m_cnt -= k;
    m_head += k;
    // Only the places past k are zeroed, so a short ring still fills all `count` places.
    std::fill(out + k, out + count, 0.0f);
}

void AudioRingBuffer::reset()
{
    {
        std::lock_guard guard(m_lock);
        m_wPos = 0;
        m_rPos = 0;
        m_cnt = 0;
        m_head = 0;
        m_origin.reset();
        // Until setWriting(true) comes, waitFor returns at once, because it has no writer to wait
        // for.
        m_writing = false;
    }
    m_written.notify_all();
}

qsizetype AudioRingBuffer::availableFrames() const
{
    std::lock_guard guard(m_lock);
    return m_cnt;
}

qint64 AudioRingBuffer::readPosition() const
{
    std::lock_guard guard(m_lock);
    return m_head;
}

AudioRingBuffer::Taken AudioRingBuffer::readAt(qint64 from, float *out, qsizetype count)
{
    // Zeroed before the lock, so every place without a sample reads as silence, even on an early
    // return.
    std::fill(out, out + std::max<qsizetype>(count, 0), 0.0f);
    if (count <= 0)
        return {};
    std::lock_guard guard(m_lock);
    // For example, with m_head 100 and m_cnt 50, a `from` of 120 skips 20, leaving m_head 120 and
    // m_cnt 30. A `from` of 90 skips none, and a `from` of 200 empties the ring.
    const qsizetype skipped = qsizetype(std::clamp<qint64>(from - m_head, 0, m_cnt));
    m_rPos = (m_rPos + skipped) % capacity;
    m_cnt -= skipped;
    m_head += skipped;
    // Samples before the head are gone: they were taken for an earlier buffer, or came too late.
    const qint64 first = std::max(from, m_head);
    // For example, with `from` 90, `count` 20, m_head 100 and m_cnt 30: first is 100 and k is 10,
    // so positions 100...109 land in out[10...19], and out[0...9] stay 0.
    const qsizetype k = qsizetype(std::clamp<qint64>(std::min<qint64>(from + count, m_head + m_cnt) - first, 0, count));
    const qsizetype offset = qsizetype(first - from);
    for (qsizetype i = 0; i < k; ++i) {
        out[offset + i] = m_buf[size_t(m_rPos)];
        m_rPos = (m_rPos + 1) % capacity;
    }
    m_cnt -= k;
    m_head += k;
    return {k > 0 ? offset : 0, k};
}

bool AudioRingBuffer::waitFor(qint64 end, Clock::time_point deadline) const
{
    std::unique_lock guard(m_lock);
    // The predicate also ends the wait when the writer stops, but the result is true only if the
    // samples up to `end` are really there.
    return m_written.wait_until(guard, deadline, [&] { return m_head + m_cnt >= end || !m_writing; })
        && m_head + m_cnt >= end;
}

void AudioRingBuffer::setOrigin(std::optional<Clock::time_point> origin)
{
    std::lock_guard guard(m_lock);
    m_origin = origin;
}

std::optional<AudioRingBuffer::Clock::time_point> AudioRingBuffer::origin() const
{
    std::lock_guard guard(m_lock);
    return m_origin;
}

void AudioRingBuffer::setWriting(bool writing)
{
    {
        std::lock_guard guard(m_lock);
        m_writing = writing;
    }
    m_written.notify_all();
}
