#include "audio/AudioRingBuffer.h"

#include <algorithm>

AudioRingBuffer::AudioRingBuffer() : m_buf(size_t(capacity), 0.0f) {}

void AudioRingBuffer::write(std::span<const float> samples)
{
    if (samples.empty())
        return;
    std::lock_guard guard(m_lock);
    for (const float sample : samples) {
        m_buf[size_t(m_wPos)] = sample;
        m_wPos = (m_wPos + 1) % capacity;
        if (m_cnt < capacity)
            ++m_cnt;
        else
            m_rPos = (m_rPos + 1) % capacity; // full: the oldest sample is dropped
    }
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
    std::fill(out + k, out + count, 0.0f);
}

void AudioRingBuffer::reset()
{
    std::lock_guard guard(m_lock);
    m_wPos = 0;
    m_rPos = 0;
    m_cnt = 0;
}

qsizetype AudioRingBuffer::availableFrames() const
{
    std::lock_guard guard(m_lock);
    return m_cnt;
}
