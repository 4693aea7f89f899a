#pragma once

#include "platform/pulse/PulseContext.h"

#include <memory>
#include <string>
#include <vector>

// A record stream of float mono samples from one source of the sound server. The server's data
// stays in the stream until a thread of ours takes it with read(): nothing but a wake-up happens
// in the loop's callback, so slow work on our side never stalls other streams.
class PulseRecordStream
{
public:
    enum class WhenSourceGoes {
        move, // the server moves the stream to another source
        fail, // the stream fails: only this source will do
    };

    // Connects to `source` asking for `sampleRate` (the server converts) and waits until the
    // stream runs. Blocking, not on the loop's thread. Throws PulseError with the server's text.
    PulseRecordStream(std::shared_ptr<PulseContext> context, const std::string &source, uint32_t sampleRate,
                      const char *name, WhenSourceGoes whenSourceGoes = WhenSourceGoes::move);
    // Disconnects. The reading thread must have returned from read() for good.
    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream &) = delete;
    PulseRecordStream &operator=(const PulseRecordStream &) = delete;

    // Waits for samples and appends what is there to `out`; gaps the server reports are zeros.
    // After stop() it returns what was still readable once more; false when the stream has
    // stopped or failed and nothing is left.
    bool read(std::vector<float> &out);
    // Ends the stream's delivery and wakes a waiting read(). Any thread but the loop's.
    void stop();
    // Once read() has returned false: why the stream ended on its own (the server went away,
    // the source was removed), as libpulse's text; empty when stop() ended it.
    std::string failure();

private:
    bool takeReadable(std::vector<float> &out);

    std::shared_ptr<PulseContext> m_context;
    pa_stream *m_stream = nullptr;
    bool m_stopping = false; // guarded by the loop's lock
    bool m_finished = false; // guarded by the loop's lock
    std::string m_failure; // guarded by the loop's lock
};
