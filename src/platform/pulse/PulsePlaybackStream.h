#pragma once

#include "platform/pulse/PulseContext.h"

#include <functional>
#include <memory>
#include <optional>

// A playback stream of interleaved float samples on the default output device. A thread of ours
// writes into it; the loop's callback only tells that thread that something happened.
//
// Every member but the constructor and destructor must be called with the context's lock held.
class PulsePlaybackStream
{
public:
    // Runs on the loop's thread with the lock held, whenever the server wants data, a drain
    // has finished or the stream failed. It must be quick and must not take the loop's lock.
    using Notify = std::function<void()>;

    // Connects a corked stream that the server keeps `bufferSeconds` ahead of what is heard, and
    // waits until it runs. Blocking, not on the loop's thread and without the lock. Throws
    // PulseError with the server's text.
    PulsePlaybackStream(std::shared_ptr<PulseContext> context, uint32_t sampleRate, uint8_t channels, const char *name,
                        double bufferSeconds, Notify notify);
    // Disconnects; takes the lock itself.
    ~PulsePlaybackStream();
    PulsePlaybackStream(const PulsePlaybackStream &) = delete;
    PulsePlaybackStream &operator=(const PulsePlaybackStream &) = delete;

    size_t writableFrames() const;
    void write(const float *samples, size_t frames);
    void setCorked(bool corked);
    bool isCorked() const { return m_corked; }
    // Drops what waits to be played, and a drain under way.
    void flush();
    // Plays out what was written; drained() turns true once it has been heard.
    void drain();
    bool drained() const { return m_drained; }
    bool failed() const;
    // Why it failed: the server ended it, or the connection went away (isConnectionLost()).
    PulseError failure() const;
    // The buffer the server granted, in seconds of audio.
    double bufferSeconds() const;
    // Seconds between writing a sample now and hearing it: what is queued plus the device's delay.
    // None before the server's first timing report and after a failure.
    std::optional<double> latency() const;

private:
    void cancelDrain();

    std::shared_ptr<PulseContext> m_context;
    Notify m_notify;
    pa_stream *m_stream = nullptr;
    pa_operation *m_drain = nullptr;
    size_t m_frameBytes = 0;
    bool m_corked = true;
    bool m_drained = false;
    int m_failure = 0; // libpulse's error code, once the stream has failed
};
