#pragma once

#include "audio/AudioPlayerError.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class PlaybackEngine;
class PulseContext;
class QTimer;

// Plays one stored recording and publishes whether it plays, the position, the length and the
// rate, for a player bar and a transcript that follows playback. Owned by one detail view; main
// thread only. Failures are published as playbackError, never thrown.
class AudioPlayerService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(float playbackRate READ playbackRate NOTIFY playbackRateChanged)
    Q_PROPERTY(QString playbackError READ playbackError NOTIFY playbackErrorChanged)

public:
    explicit AudioPlayerService(QObject *parent = nullptr);
    // With a sound-server connection of its own (tests).
    explicit AudioPlayerService(std::shared_ptr<PulseContext> context, QObject *parent = nullptr);
    // Stops the playback threads before anything is freed.
    ~AudioPlayerService() override;

    // Replaces whatever was loaded. Opens the file and reads its length at once; needs no sound
    // server. A failure prints "AudioPlayerService: failed to load <file name>: <reason>",
    // leaves nothing loaded and tells why in playbackError.
    void load(const QString &url);
    // Leaves nothing loaded, as a failed load() does, for a recording whose audio cannot be
    // reached at all: playbackError tells `reason`.
    void unload(const AudioPlayerError &reason);
    // Starts or resumes at playbackRate when a file is loaded. A stream that cannot be connected
    // or fails stops playback where it was heard, and playbackError tells why.
    void play();
    void pause();
    void togglePlayPause();
    // Clamped to 0...duration.
    void seek(double to);
    void skip(double seconds);
    // Applied at once while playing, else at the next play(); kept across loads. The player
    // plays from half to double speed, with the pitch kept.
    void setRate(float rate);
    // Ends playback and unloads the file; the rate stays.
    void stop();

    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    float playbackRate() const { return m_playbackRate; }
    // Why the audio cannot be played, in the interface language of the moment; empty while
    // nothing failed. Cleared by the next load(), play() and stop().
    QString playbackError() const;

    QString formattedCurrentTime() const { return formatTime(m_currentTime); }
    QString formattedDuration() const { return formatTime(m_duration); }
    // currentTime / duration, 0 while nothing is loaded; not clamped to 1.
    double progress() const { return m_duration > 0 ? m_currentTime / m_duration : 0; }
    // "m:ss" below an hour, "h:mm:ss" from one hour on; fractions of a second are dropped.
    static QString formatTime(double seconds);

signals:
    void isPlayingChanged(bool isPlaying);
    void currentTimeChanged(double currentTime);
    void durationChanged(double duration);
    void playbackRateChanged(float playbackRate);
    void playbackErrorChanged();

private:
    void startTimer();
    void stopTimer();
    void tick();
    void setIsPlaying(bool value);
    void setCurrentTime(double value);
    void setDuration(double value);
    void setError(std::optional<AudioPlayerError> error);

    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    float m_playbackRate = 1.0f;
    std::optional<AudioPlayerError> m_error;

    std::shared_ptr<PulseContext> m_context;
    std::unique_ptr<PlaybackEngine> m_player;
    QTimer *const m_timer; // the 0.1-second position poll, running only while playing
};
