#pragma once

#include "audio/AudioCaptureError.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AudioFileWriter;
class AudioRingBuffer;
class LevelMeter;
class PulseContext;
class PulseRecordStream;
class QThread;
class QTimer;
class SystemAudioHandler;

// Records one meeting at a time into one AAC file: the microphone (the sound server's default
// source) mixed with the computer's own output (the default sink's monitor), metered for the
// level display. Main thread only; the tap thread and the system-audio reader thread touch only
// the writer, the ring and the meter, never this object.
class AudioCaptureService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(QList<float> audioLevels READ audioLevels NOTIFY audioLevelsChanged)
    Q_PROPERTY(bool hasSystemAudio READ hasSystemAudio NOTIFY hasSystemAudioChanged)

public:
    // The cap of audioLevels: 2.5 seconds at 20 values a second.
    static constexpr qsizetype maxLevelSamples = 50;

    explicit AudioCaptureService(QObject *parent = nullptr);
    // With a sound-server connection of its own (tests).
    explicit AudioCaptureService(std::shared_ptr<PulseContext> context, QObject *parent = nullptr);
    // Stops and joins the capture threads and finishes the file of a running recording; a start
    // still under way is given up as abandonStart() gives it up, without telling anyone.
    ~AudioCaptureService() override;

    // Starts recording into the file at `url` and returns once the microphone runs and the
    // system-audio start has succeeded or given up. Throws AudioCaptureError: noSoundServer,
    // noAudioInput, fileNotCreated, soundServerFailed (the microphone stream cannot be
    // connected), or the failure that ended the capture while system audio was starting; after
    // a failure no file is left behind.
    QCoro::Task<> startRecording(QString url);
    // Stops the streams, returns the location of the current or last recording at once and
    // finishes the rest off the calling thread: the capture threads are joined, the file gets its
    // end and reaches the disk, the streams are taken down. isRecording() is false from the
    // call; stopFinished() is sent once all that is done, also for a stop while idle. A stop
    // while one is under way joins it.
    std::optional<QString> stopRecording();
    // Gives up the start under way, for a quit: whatever it has made is taken down and its file
    // removed before this returns, without the event loop (a file still being made goes as soon
    // as it is made, on the worker that makes it). The start, should it resume, makes nothing
    // more and returns. Does nothing without a start under way.
    void abandonStart();
    // A stop has begun and stopFinished() is not sent yet.
    bool isStopping() const { return m_stopping; }
    // Returns once a stop under way has ended, having sent stopFinished() (for quitting).
    void waitForStop();
    // Seconds of audio that the file of the last recording holds once it is stopped: all that
    // was recorded, or after a failed write what reached the disk before it.
    double fileDuration() const;
    // Once stopped: what ended the last recording before its stop or cost it its end, if
    // anything did: a write that failed, the one of the file's end at the stop included, or the
    // microphone's stream that failed. Reported by recordingFailed() only when it came first.
    const std::optional<AudioCaptureError> &failure() const { return m_failure; }

    bool isRecording() const { return m_isRecording; }
    float audioLevel() const { return m_audioLevel; }
    QList<float> audioLevels() const { return m_audioLevels; }
    bool hasSystemAudio() const { return m_hasSystemAudio; }

signals:
    void isRecordingChanged(bool isRecording);
    void audioLevelChanged(float audioLevel);
    void audioLevelsChanged(const QList<float> &audioLevels);
    void hasSystemAudioChanged(bool hasSystemAudio);
    // A running capture has ended by itself: its file could not be written (a full disk) or the
    // microphone's stream failed (the sound server went away). The capture is stopped as
    // stopRecording() stops it, and the file keeps what was recorded, before this is sent.
    void recordingFailed(const AudioCaptureError &error);
    // The stop has ended: the file is finished, and failure() and fileDuration() tell its end.
    void stopFinished();

private:
    struct Capture; // one running record stream with the thread that reads it
    struct StopOutcome; // what a stop's work found, handed back to the main thread
    struct PendingStart; // the start under way, shared with the work that opens its file

    QCoro::Task<> startSystemAudioCapture(double micSampleRate);
    void levelTick();
    // Ends the level poll and both streams, without waiting for their threads.
    void endStreams();
    void stopCaptures();
    // Marks the start under way given up and takes down the file and stream it made and has not
    // taken yet; returns its file's location. The caller removes the file once nothing writes it.
    std::optional<QString> dropStart();
    // The stop's work has ended: its outcome is published (with `tell` the signals are sent).
    void stopEnded(quint64 stop, bool tell = true);
    // On the main thread, handed over from the threads that find the failures.
    void captureFailed(quint64 generation, const AudioCaptureError &error);
    void systemAudioFailed(quint64 generation, const std::string &reason);
    void setIsRecording(bool value);
    void setAudioLevel(float value);
    void setAudioLevels(const QList<float> &value);
    void setHasSystemAudio(bool value);

    bool m_isRecording = false;
    float m_audioLevel = 0.0f;
    QList<float> m_audioLevels;
    bool m_hasSystemAudio = false;

    std::shared_ptr<PulseContext> m_context;
    std::unique_ptr<Capture> m_engine; // the microphone of the current recording
    std::unique_ptr<Capture> m_systemAudio; // the output monitor, while it runs
    std::shared_ptr<SystemAudioHandler> m_systemAudioHandler;
    std::optional<QString> m_recordingURL;
    std::shared_ptr<PendingStart> m_start;
    const std::shared_ptr<AudioFileWriter> m_writer;
    const std::shared_ptr<LevelMeter> m_meter;
    const std::shared_ptr<AudioRingBuffer> m_ringBuffer;
    QTimer *m_levelTimer = nullptr;
    // Advanced by every start and stop, so a start that resumes after a newer start or a stop
    // drops what it made instead of installing it.
    quint64 m_generation = 0;
    // The failure that ended the current or last recording; m_failedGeneration names the
    // recording that recordingFailed() was sent for, for a start still under way.
    std::optional<AudioCaptureError> m_failure;
    quint64 m_failedGeneration = 0;
    // The stop under way: its work on the blocking pool, and its number, so that the end of an
    // earlier one is told only once.
    bool m_stopping = false;
    quint64 m_stopCount = 0;
    QFuture<std::shared_ptr<StopOutcome>> m_stopWork;
    // The capture's failure came first: recordingFailed() follows the stop's end.
    bool m_tellFailureAtStop = false;
};
