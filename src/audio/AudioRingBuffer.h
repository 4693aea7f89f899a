#pragma once

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

// A first-in-first-out queue of mono float samples with a fixed capacity of ten seconds at
// 48 kHz. The system-audio reader writes, the microphone tap reads, the main thread resets; a
// full ring drops its oldest samples. Allocates only at construction.
//
// Each sample also has a position: its place in the order written since the last reset. With
// the time at which the sample at position 0 was captured (setOrigin), the tap puts every
// sample where it belongs in the recording, however late it came.
class AudioRingBuffer
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr qsizetype capacity = 480000;

    AudioRingBuffer();

    void write(std::span<const float> samples);
    // Takes up to `count` of the oldest samples into out[0...] and sets the rest of the first
    // `count` places to 0. `out` must hold at least `count` floats.
    void read(float *out, qsizetype count);
    // Empties the ring and starts the positions at 0 again, without an origin or a writer.
    void reset();
    qsizetype availableFrames() const;

    // The position of the oldest queued sample: every sample before it was read, or dropped
    // when the ring was full.
    qint64 readPosition() const;
    struct Taken
    {
        qsizetype offset = 0; // where in `out` the first sample taken went
        qsizetype count = 0; // how many were taken
    };
    // Takes the queued samples at positions from ... from + count - 1 into out[0 ... count - 1]
    // and sets the places without one to 0; queued samples before `from` are dropped unread.
    Taken readAt(qint64 from, float *out, qsizetype count);
    // Waits until the samples before position `end` have been written, the writer has stopped
    // or `deadline` has passed; true in the first case.
    bool waitFor(qint64 end, Clock::time_point deadline) const;

    // When the sample at position 0 was captured; none while that is unknown.
    void setOrigin(std::optional<Clock::time_point> origin);
    std::optional<Clock::time_point> origin() const;
    // Whether a writer is delivering samples: waitFor() waits for none but its.
    void setWriting(bool writing);

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_written;
    std::vector<float> m_buf;
    qsizetype m_wPos = 0;
    qsizetype m_rPos = 0;
    qsizetype m_cnt = 0;
    qint64 m_head = 0; // the position of buf[rPos]
    std::optional<Clock::time_point> m_origin;
    bool m_writing = false;
};
