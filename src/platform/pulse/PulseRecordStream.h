#pragma once

#include "platform/pulse/PulseContext.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A record stream of float mono samples from one source of the sound server. The server's data
// stays in the stream until a thread of ours takes it with read(): nothing but a wake-up happens
// in the loop's callback, so slow work on our side never stalls other streams.
class PulseRecordStream
{
public:
    using Clock = std::chrono::steady_clock;

    enum class WhenSourceGoes {
        move, // the server moves the stream to another source
        fail, // the stream fails: only this source will do
    };

    // How long a stop waits at most for what the source captured before it.
    static constexpr std::chrono::milliseconds stopGrace{500};

    // Connects to `source` asking for `sampleRate` (the server converts) and waits until the
    // stream runs. Blocking, not on the loop's thread. Throws PulseError with the server's text.
    PulseRecordStream(std::shared_ptr<PulseContext> context, const std::string &source, uint32_t sampleRate,
                      const char *name, WhenSourceGoes whenSourceGoes = WhenSourceGoes::move);
    // Disconnects. The reading thread must have returned from read() for good.
    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream &) = delete;
    PulseRecordStream &operator=(const PulseRecordStream &) = delete;

    // Waits for samples and appends what is there to `out`; gaps the server reports are zeros.
    // After stop() it goes on until it has returned what the source captured up to the stop and
    // nothing after it, or for stopGrace at most; false when the stream has stopped or failed and
    // nothing is left.
    bool read(std::vector<float> &out);
    // Ends the stream's delivery at the moment of the call, or `beyond` after it, and wakes a
    // waiting read(). origin() stays as it is from then on, so that where the stream ends and
    // where its samples belong agree. Any thread but the loop's.
    void stop(std::chrono::milliseconds beyond = {});
    // Once read() has returned false: why the stream ended on its own (the server went away,
    // the source was removed), as libpulse's text; empty when stop() ended it.
    std::string failure();
    // When the stream's first sample was captured, on Clock: the earliest that the arrival of its
    // data allows (a sample arrives after it was captured), so a late or delayed start is judged
    // by the data itself. None until the first data has arrived.
    std::optional<Clock::time_point> origin();
    uint32_t sampleRate() const { return m_rate; }

private:
    bool takeReadable(std::vector<float> &out);
    // With the lock held, on the loop's thread: data has arrived.
    void arrived();
    // With the lock held, once stopping: the position of the sample captured at the stop.
    std::optional<int64_t> stopPosition() const;

    std::shared_ptr<PulseContext> m_context;
    pa_stream *m_stream = nullptr;
    const uint32_t m_rate;
    // Guarded by the loop's lock:
    bool m_stopping = false;
    bool m_finished = false;
    std::string m_failure;
    int64_t m_position = 0; // samples taken by read()
    std::optional<Clock::time_point> m_origin;
    Clock::time_point m_stoppedAt;
    pa_time_event *m_graceTimer = nullptr;
    bool m_graceOver = false;
};
