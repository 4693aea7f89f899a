#pragma once

#include "audio/AudioPlayerError.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class AudioFileDecoder;
class PulseContext;
class PulsePlaybackStream;
class TempoFilter;

// Plays one audio file: decoded, sped up or slowed down with the pitch kept, and written into a
// playback stream of the sound server by a thread of its own. The main thread sends commands
// and reads the position; pause, seek and rate changes act on the stream at once, whenever the
// thread gets to run. Opening needs no sound server: the stream is connected at the first play().
class PlaybackEngine
{
public:
    // How far the sound server's queue runs ahead of what is heard. A file player needs no low
    // latency, and on a busy machine the feeding thread may wait this long for a core.
    static constexpr double defaultBufferSeconds = 2.0;

    // Opens the file and reads its length. Throws MediaError with FFmpeg's text.
    PlaybackEngine(const QString &path, std::shared_ptr<PulseContext> context,
                   double bufferSeconds = defaultBufferSeconds);
    // Silences the stream, as stop() does, and waits for the thread before anything it uses is
    // freed.
    ~PlaybackEngine();
    PlaybackEngine(const PlaybackEngine &) = delete;
    PlaybackEngine &operator=(const PlaybackEngine &) = delete;

    double duration() const { return m_duration; }

    // Starts or resumes at `rate` (0.5 to 2.0).
    void play(double rate);
    void pause();
    // Takes effect at once, also while playing: what was queued at the old rate is dropped.
    void setRate(double rate);
    // The next sample heard is the one at `seconds` (clamped to the file).
    void seek(double seconds);
    // Silences the stream at once, dropping what the server holds queued, and tells the thread to
    // end; only the destructor is left to call. The thread ends, and the stream with it, when it
    // next gets a core, which on a busy machine may be a while.
    void stop();
    // False after pause(), once the end of the file has been heard (the position is then back at
    // 0), and when playback failed (failure() then tells why).
    bool isPlaying() const;
    // The position the user hears, in seconds.
    double position() const;
    // Why playback stopped before the end: the stream could not be connected or failed, or the
    // tempo filter could not be built. Cleared by the next play().
    std::optional<AudioPlayerError> failure() const;

private:
    // pause() and stop(): at once, on the calling thread; `ending` also drops what is queued and
    // ends the thread.
    void silence(bool ending);

    struct Chunk
    {
        std::vector<float> samples;
        size_t offset = 0; // frames already written
        double startTime = 0; // where in the file its first frame comes from
        double endTime = 0;
    };

    void run();
    void restartAt(double seconds);
    void setTempo(double rate);
    bool ensureStream(quint64 serial);
    bool produce();
    void feed(quint64 serial);
    bool isCurrent(quint64 serial) const;
    void dropStream();
    void endPlayback(quint64 serial, double resumeAt, std::optional<AudioPlayerError> failure = std::nullopt);
    double heardPositionLocked() const;

    const std::shared_ptr<PulseContext> m_context;
    const double m_bufferSeconds;
    double m_duration = 0;
    int m_sampleRate = 0;
    int m_channels = 0;

    // Commands, under m_mutex (taken inside the context's lock where both are held). m_serial
    // counts play, pause, seek and rate changes: the end of playback does not undo a play() that
    // came while it was being handled, and nothing written for an older command lands after it.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_dirty = false;
    bool m_quit = false;
    bool m_wantPlaying = false;
    bool m_playing = false;
    double m_rate = 1.0;
    std::optional<double> m_seekTarget;
    quint64 m_serial = 0;
    std::optional<AudioPlayerError> m_failure;

    // The feeding thread's own.
    std::unique_ptr<AudioFileDecoder> m_decoder;
    std::unique_ptr<TempoFilter> m_filter;
    std::optional<AudioPlayerError> m_filterFailure;
    std::deque<Chunk> m_pending;
    double m_producedTime = 0;
    bool m_decoderEnded = false;
    bool m_filterFinished = false;
    bool m_draining = false;

    // Under the context's lock: what position() reads, and the stream the commands act on.
    std::unique_ptr<PulsePlaybackStream> m_stream;
    double m_writtenTime = 0; // where in the file the last written frame comes from
    double m_segmentStart = 0; // where the last seek or restart landed
    mutable double m_lastHeard = 0; // the position last worked out from the server's timing
    double m_tempo = 1.0;

    std::thread m_thread;
};
