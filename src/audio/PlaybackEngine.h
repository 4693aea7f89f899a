#pragma once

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
// playback stream of the sound server by a thread of its own. The main thread only sends
// commands and reads the position; nothing here blocks it. Opening needs no sound server: the
// stream is connected at the first play().
class PlaybackEngine
{
public:
    // Opens the file and reads its length. Throws MediaError with FFmpeg's text.
    PlaybackEngine(const QString &path, std::shared_ptr<PulseContext> context);
    // Stops the thread before anything it uses is freed.
    ~PlaybackEngine();
    PlaybackEngine(const PlaybackEngine &) = delete;
    PlaybackEngine &operator=(const PlaybackEngine &) = delete;

    double duration() const { return m_duration; }

    // Starts or resumes at `rate` (0.5 to 2.0).
    void play(double rate);
    void pause();
    // Takes effect at once, without a gap, also while playing.
    void setRate(double rate);
    // The next sample heard is the one at `seconds` (clamped to the file).
    void seek(double seconds);
    // False after pause(), once the end of the file has been heard (the position is then back at
    // 0), and when the stream failed or could not be connected.
    bool isPlaying() const;
    // The position the user hears, in seconds.
    double position() const;

private:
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
    bool ensureStream();
    bool produce();
    void feed();
    void dropStream();
    void endPlayback(quint64 serial, double resumeAt);
    double heardPositionLocked() const;

    const std::shared_ptr<PulseContext> m_context;
    double m_duration = 0;
    int m_sampleRate = 0;
    int m_channels = 0;

    // Commands, under m_mutex. m_serial counts play, pause and seek, so the end of playback
    // does not undo a play() that came while it was being handled.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_dirty = false;
    bool m_quit = false;
    bool m_wantPlaying = false;
    bool m_playing = false;
    double m_rate = 1.0;
    std::optional<double> m_seekTarget;
    quint64 m_serial = 0;

    // The feeding thread's own.
    std::unique_ptr<AudioFileDecoder> m_decoder;
    std::unique_ptr<TempoFilter> m_filter;
    std::deque<Chunk> m_pending;
    double m_producedTime = 0;
    bool m_decoderEnded = false;
    bool m_filterFinished = false;
    bool m_draining = false;

    // Under the context's lock: what position() reads.
    std::unique_ptr<PulsePlaybackStream> m_stream;
    double m_writtenTime = 0; // where in the file the last written frame comes from
    double m_segmentStart = 0; // where the last seek or restart landed
    double m_tempo = 1.0;

    std::thread m_thread;
};
