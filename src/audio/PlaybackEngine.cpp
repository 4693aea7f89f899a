#include "audio/PlaybackEngine.h"

#include "platform/media/AudioFileDecoder.h"
#include "platform/media/MediaError.h"
#include "platform/media/TempoFilter.h"
#include "platform/pulse/PulseContext.h"
#include "platform/pulse/PulsePlaybackStream.h"

#include <algorithm>

namespace {
// A file that does not tell its length can still be sought forward.
double clampToFile(double seconds, double duration)
{
    seconds = std::max(seconds, 0.0);
    return duration > 0 ? std::min(seconds, duration) : seconds;
}
}

PlaybackEngine::PlaybackEngine(const QString &path, std::shared_ptr<PulseContext> context, double bufferSeconds)
    : m_context(std::move(context)), m_bufferSeconds(bufferSeconds), m_decoder(std::make_unique<AudioFileDecoder>(path))
{
    m_duration = m_decoder->duration();
    m_sampleRate = m_decoder->sampleRate();
    m_channels = m_decoder->channels();
    m_thread = std::thread([this] { run(); });
}

PlaybackEngine::~PlaybackEngine()
{
    stop();
    m_thread.join();
}

void PlaybackEngine::play(double rate)
{
    {
        PulseContext::Locker streamLock(*m_context);
        const double heard = heardPositionLocked();
        std::lock_guard lock(m_mutex);
        if (rate != m_rate) {
            // What is queued was made at the old rate: it goes, and playback picks up from what
            // was heard at the new one.
            if (!m_seekTarget)
                m_seekTarget = heard;
            if (m_stream)
                m_stream->flush();
        }
        m_wantPlaying = true;
        m_playing = true;
        m_rate = rate;
        m_dirty = true;
        m_failure.reset();
        ++m_serial;
    }
    m_wake.notify_one();
}

void PlaybackEngine::pause()
{
    silence(false);
}

void PlaybackEngine::setRate(double rate)
{
    {
        PulseContext::Locker streamLock(*m_context);
        const double heard = heardPositionLocked();
        std::lock_guard lock(m_mutex);
        if (rate == m_rate)
            return;
        m_rate = rate;
        if (!m_seekTarget)
            m_seekTarget = heard;
        if (m_stream)
            m_stream->flush();
        m_dirty = true;
        ++m_serial;
    }
    m_wake.notify_one();
}

void PlaybackEngine::seek(double seconds)
{
    {
        // What is queued goes at once: the feeding thread then writes from the new place.
        PulseContext::Locker streamLock(*m_context);
        std::lock_guard lock(m_mutex);
        m_seekTarget = clampToFile(seconds, m_duration);
        if (m_stream)
            m_stream->flush();
        m_dirty = true;
        ++m_serial;
    }
    m_wake.notify_one();
}

void PlaybackEngine::stop()
{
    silence(true);
}

void PlaybackEngine::silence(bool ending)
{
    {
        // Corked here rather than by the feeding thread, which may wait a while for a core. What
        // that thread would write from now on is dropped by the serial, and a stream it may still
        // be connecting stays corked.
        PulseContext::Locker streamLock(*m_context);
        {
            std::lock_guard lock(m_mutex);
            m_wantPlaying = false;
            m_playing = false;
            (ending ? m_quit : m_dirty) = true;
            ++m_serial;
        }
        if (m_stream) {
            m_stream->setCorked(true);
            // An ending stream drops what the server holds queued; a paused one keeps it to resume.
            if (ending)
                m_stream->flush();
        }
    }
    m_wake.notify_one();
}

bool PlaybackEngine::isPlaying() const
{
    std::lock_guard lock(m_mutex);
    return m_playing;
}

std::optional<AudioPlayerError> PlaybackEngine::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

double PlaybackEngine::position() const
{
    {
        // Until the feeding thread has moved, the position is where the seek goes.
        std::lock_guard lock(m_mutex);
        if (m_seekTarget)
            return *m_seekTarget;
    }
    PulseContext::Locker lock(*m_context);
    return heardPositionLocked();
}

double PlaybackEngine::heardPositionLocked() const
{
    // What was written, less what still waits in the server, in file time at the current tempo.
    // Everything queued was made at that tempo: a change of it drops the queue. What the filter
    // still holds is not counted as written.
    // Without a timing report (just connected, or failed) it stays where it was last heard.
    const std::optional<double> latency = m_stream ? m_stream->latency() : 0.0;
    if (latency)
        m_lastHeard = clampToFile(std::max(m_segmentStart, m_writtenTime - *latency * m_tempo), m_duration);
    return m_lastHeard;
}

bool PlaybackEngine::isCurrent(quint64 serial) const
{
    std::lock_guard lock(m_mutex);
    return m_serial == serial;
}

void PlaybackEngine::run()
{
    // Built here rather than by the constructor, which runs on the window's thread whenever a
    // recording is shown. Without it nothing can be played, as without a sound server.
    try {
        m_filter = std::make_unique<TempoFilter>(m_sampleRate, m_channels, 1.0);
    } catch (const MediaError &error) {
        m_filterFailure = AudioPlayerError::fromMedia(error);
    }
    for (;;) {
        bool wantPlaying = false;
        double rate = 1.0;
        std::optional<double> seek;
        quint64 serial = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_dirty; });
            if (m_quit)
                break;
            m_dirty = false;
            wantPlaying = m_wantPlaying;
            rate = m_rate;
            seek = m_seekTarget;
            serial = m_serial;
        }
        if (seek) {
            restartAt(*seek);
            std::lock_guard lock(m_mutex);
            if (m_serial == serial) // else a newer seek or rate change restarts once more
                m_seekTarget.reset();
        }
        setTempo(rate);

        if (!wantPlaying) {
            // pause() has corked the stream; the end of playback does it here.
            continue;
        }
        if (!m_filter) {
            endPlayback(serial, position(), m_filterFailure);
            continue;
        }
        if (!ensureStream(serial))
            continue;
        bool failed = false;
        bool drained = false;
        {
            PulseContext::Locker lock(*m_context);
            failed = m_stream->failed();
            drained = m_draining && m_stream->drained();
        }
        if (failed) {
            // Go on later from what was heard last.
            double heard = 0;
            std::optional<AudioPlayerError> failure;
            {
                PulseContext::Locker lock(*m_context);
                heard = heardPositionLocked();
                const PulseError error = m_stream->failure();
                failure = error.isConnectionLost() ? AudioPlayerError(AudioPlayerError::soundServerLost)
                                                   : AudioPlayerError::fromSoundServer(error);
            }
            dropStream();
            endPlayback(serial, heard, failure);
            continue;
        }
        if (drained) {
            // The end has been heard: back to the start, as a finished player stands.
            endPlayback(serial, 0.0);
            continue;
        }
        {
            // Not when a pause came meanwhile: it has corked the stream already.
            PulseContext::Locker lock(*m_context);
            if (!isCurrent(serial))
                continue;
            m_stream->setCorked(false);
        }
        feed(serial);
    }
    dropStream();
}

void PlaybackEngine::endPlayback(quint64 serial, double resumeAt, std::optional<AudioPlayerError> failure)
{
    {
        PulseContext::Locker lock(*m_context);
        if (m_stream && isCurrent(serial))
            m_stream->setCorked(true);
    }
    restartAt(resumeAt);
    std::lock_guard lock(m_mutex);
    if (m_serial == serial) { // no play, pause, seek or rate change came meanwhile
        m_wantPlaying = false;
        m_playing = false;
        m_failure = std::move(failure);
    }
}

void PlaybackEngine::restartAt(double seconds)
{
    seconds = clampToFile(seconds, m_duration);
    {
        PulseContext::Locker lock(*m_context);
        if (m_stream)
            m_stream->flush();
        m_writtenTime = seconds;
        m_segmentStart = seconds;
        m_lastHeard = seconds;
    }
    m_pending.clear();
    m_decoderEnded = false;
    m_filterFinished = false;
    m_draining = false;
    m_producedTime = seconds;
    try {
        m_decoder->seek(seconds);
        if (m_filter)
            m_filter->reset();
    } catch (const MediaError &) {
        m_decoderEnded = true; // nothing more can be read from here
        m_filterFinished = true;
    }
}

void PlaybackEngine::setTempo(double rate)
{
    if (!m_filter)
        return;
    try {
        m_filter->setTempo(rate);
    } catch (const MediaError &) {
        return; // keeps playing at the tempo it had
    }
    PulseContext::Locker lock(*m_context);
    m_tempo = m_filter->tempo();
}

bool PlaybackEngine::ensureStream(quint64 serial)
{
    if (m_stream)
        return true;
    try {
        auto stream = std::make_unique<PulsePlaybackStream>(m_context, uint32_t(m_sampleRate), uint8_t(m_channels),
                                                            "Playback", m_bufferSeconds, [this] {
                                                                {
                                                                    std::lock_guard lock(m_mutex);
                                                                    m_dirty = true;
                                                                }
                                                                m_wake.notify_one();
                                                            });
        PulseContext::Locker lock(*m_context);
        m_stream = std::move(stream);
        return true;
    } catch (const PulseError &error) {
        endPlayback(serial, position(), AudioPlayerError::fromSoundServer(error));
        return false;
    }
}

void PlaybackEngine::dropStream()
{
    std::unique_ptr<PulsePlaybackStream> stream;
    {
        PulseContext::Locker lock(*m_context);
        stream = std::move(m_stream);
    }
    // Destroyed outside the lock: the destructor takes it itself.
}

bool PlaybackEngine::produce()
{
    try {
        for (;;) {
            Chunk chunk;
            const int64_t frames = m_filter->pull(chunk.samples);
            if (frames > 0) {
                chunk.startTime = m_producedTime;
                chunk.endTime = m_producedTime + double(frames) * m_filter->tempo() / m_sampleRate;
                m_producedTime = chunk.endTime;
                m_pending.push_back(std::move(chunk));
                return true;
            }
            if (m_filterFinished)
                return false;
            if (m_decoderEnded) {
                m_filter->finish();
                m_filterFinished = true;
                continue;
            }
            std::vector<float> decoded;
            if (!m_decoder->decode(decoded)) {
                m_decoderEnded = true;
                continue;
            }
            m_filter->push(decoded.data(), int64_t(decoded.size()) / m_channels);
        }
    } catch (const MediaError &) {
        // A filter failure ends the file here.
        m_decoderEnded = true;
        m_filterFinished = true;
        return false;
    }
}

void PlaybackEngine::feed(quint64 serial)
{
    // Every step under the context's lock checks that no command came meanwhile: a seek, a rate
    // change or a pause acts on the stream at once, and nothing made before it may follow.
    for (;;) {
        size_t writable = 0;
        {
            PulseContext::Locker lock(*m_context);
            if (!isCurrent(serial))
                return;
            writable = m_stream->writableFrames();
        }
        if (writable == 0)
            return;
        if (m_pending.empty() && !produce()) {
            if (!m_draining) {
                PulseContext::Locker lock(*m_context);
                if (!isCurrent(serial))
                    return;
                m_stream->drain();
                m_draining = true;
            }
            return;
        }
        Chunk &chunk = m_pending.front();
        const size_t total = chunk.samples.size() / size_t(m_channels);
        const size_t n = std::min(writable, total - chunk.offset);
        {
            PulseContext::Locker lock(*m_context);
            if (!isCurrent(serial))
                return;
            m_stream->write(chunk.samples.data() + chunk.offset * size_t(m_channels), n);
            chunk.offset += n;
            m_writtenTime = chunk.startTime + (chunk.endTime - chunk.startTime) * double(chunk.offset) / double(total);
        }
        if (chunk.offset == total)
            m_pending.pop_front();
    }
}
