#include "audio/AudioPlayerService.h"

#include "audio/PlaybackEngine.h"
#include "audio/RunBlocking.h"
#include "platform/media/MediaError.h"
#include "platform/pulse/PulseContext.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>

AudioPlayerService::AudioPlayerService(QObject *parent) : AudioPlayerService(PulseContext::shared(), parent) {}

AudioPlayerService::AudioPlayerService(std::shared_ptr<PulseContext> context, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_timer(new QTimer(this))
{
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &AudioPlayerService::tick);
}

AudioPlayerService::~AudioPlayerService()
{
    stopTimer();
    m_player.reset();
}

void AudioPlayerService::load(const QString &url)
{
    stop();
    try {
        m_player = std::make_unique<PlaybackEngine>(url, m_context);
    } catch (const MediaError &error) {
        const QString line = QStringLiteral("AudioPlayerService: failed to load ") + QFileInfo(url).fileName()
            + QStringLiteral(": ") + QString::fromUtf8(error.what());
        std::printf("%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
        setError(AudioPlayerError::fromFile(error));
        return;
    }
    setDuration(m_player->duration());
    setCurrentTime(0);
}

void AudioPlayerService::unload(const AudioPlayerError &reason)
{
    stop();
    setError(reason);
}

void AudioPlayerService::play()
{
    if (!m_player)
        return;
    setError(std::nullopt);
    m_player->play(m_playbackRate);
    setIsPlaying(true);
    startTimer();
}

void AudioPlayerService::pause()
{
    if (m_player)
        m_player->pause();
    setIsPlaying(false);
    stopTimer();
}

void AudioPlayerService::togglePlayPause()
{
    if (m_isPlaying)
        pause();
    else
        play();
}

void AudioPlayerService::seek(double to)
{
    const double clamped = std::max(0.0, std::min(to, m_duration));
    if (m_player)
        m_player->seek(clamped);
    setCurrentTime(clamped);
}

void AudioPlayerService::skip(double seconds)
{
    seek(m_currentTime + seconds);
}

void AudioPlayerService::setRate(float rate)
{
    m_playbackRate = rate;
    emit playbackRateChanged(rate);
    if (m_player && m_isPlaying)
        m_player->setRate(rate);
}

void AudioPlayerService::stop()
{
    // Ending the player joins its thread, which first has to be given a core: on a busy machine
    // that takes longer than a frame, so it ends on the blocking pool. It falls silent here, at
    // once: the pool may be busy too, and the server holds seconds of it queued.
    if (m_player) {
        m_player->stop();
        blockingPool()->start(
            [player = std::shared_ptr<PlaybackEngine>(std::move(m_player))]() mutable { player.reset(); });
    }
    setIsPlaying(false);
    setCurrentTime(0);
    setDuration(0);
    setError(std::nullopt);
    stopTimer();
}

QString AudioPlayerService::playbackError() const
{
    return m_error ? m_error->description() : QString();
}

QString AudioPlayerService::formatTime(double seconds)
{
    const auto s = static_cast<long long>(seconds);
    const long long h = s / 3600;
    const long long m = (s % 3600) / 60;
    const long long sec = s % 60;
    if (h > 0)
        return QString::asprintf("%lld:%02lld:%02lld", h, m, sec);
    return QString::asprintf("%lld:%02lld", m, sec);
}

// One timer for the service's life: a second play() restarts it instead of adding another.
void AudioPlayerService::startTimer()
{
    stopTimer();
    m_timer->start();
}

void AudioPlayerService::stopTimer()
{
    m_timer->stop();
}

void AudioPlayerService::tick()
{
    if (!m_player)
        return;
    // Playing first: a player that has finished reports its position back at the start.
    const bool playing = m_player->isPlaying();
    setCurrentTime(m_player->position());
    if (!playing && m_isPlaying) {
        // Stopped by itself: at the end, or because it failed.
        setError(m_player->failure());
        setIsPlaying(false);
        stopTimer();
    }
}

void AudioPlayerService::setIsPlaying(bool value)
{
    m_isPlaying = value;
    emit isPlayingChanged(value);
}

void AudioPlayerService::setCurrentTime(double value)
{
    m_currentTime = value;
    emit currentTimeChanged(value);
}

void AudioPlayerService::setDuration(double value)
{
    m_duration = value;
    emit durationChanged(value);
}

void AudioPlayerService::setError(std::optional<AudioPlayerError> error)
{
    if (!error && !m_error)
        return;
    m_error = std::move(error);
    emit playbackErrorChanged();
}
