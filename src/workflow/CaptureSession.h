#pragma once

#include "model/Recording.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <memory>
#include <optional>

class AppSettings;
class AudioCaptureError;
class AudioCaptureService;
class QTimer;
class RecordingLibrary;

// The capture of one window: its start and stop with the entry that belongs to it, the clock
// and the level mirrors, and what becomes of the entry when the capture ends by itself. All
// state lives on the main thread; the view model is its only user.
class CaptureSession : public QObject
{
    Q_OBJECT

public:
    CaptureSession(std::unique_ptr<AudioCaptureService> audioCaptureService, RecordingLibrary &library,
                   QObject *parent = nullptr);
    ~CaptureSession() override;

    AudioCaptureService &audioCaptureService() const { return *m_audioCaptureService; }
    bool isRecording() const { return m_isRecording; }
    // A start is under way.
    bool isStarting() const { return m_starting; }
    double recordingDuration() const { return m_recordingDuration; }
    float audioLevel() const { return m_audioLevel; }
    const QList<float> &audioLevels() const { return m_audioLevels; }
    const std::optional<QUuid> &currentRecordingId() const { return m_currentRecordingId; }

    void toggleRecording();
    void startRecording();
    void stopRecording();
    // A running capture is finished like a stop; a capture still starting is given up at once,
    // its file and its entry with it, so that nothing of it waits for an event loop that may
    // never run again.
    void finishRecordingForQuit();
    // The capture of the recording is ended first when it is the one being captured.
    void endCaptureOf(const QUuid &id);

signals:
    void isRecordingChanged(bool isRecording);
    void recordingDurationChanged(double duration);
    void audioLevelChanged(float level);
    void audioLevelsChanged();
    // Starting or recording changed.
    void busyChanged();
    void errorRaised(const QString &message);
    // A stop asks for the automatic transcription of the stopped recording.
    void transcriptionDue(const Recording &stopped);

private:
    void setupBindings();
    QCoro::Task<> runStart(QString location, Recording recording, quint64 start);
    void finishStop(bool transcribeAfterwards);
    // The capture service has finished the stopped capture's file: the entry is completed.
    void stopEnded();
    // The captured recording's entry at the end of its capture: its length, status completed, a
    // title where it has none; saved and selected. None when the entry was deleted meanwhile.
    std::optional<Recording> saveStoppedRecording(double duration);
    // The capture ended by itself (a full disk, a lost sound server).
    void captureFailed(const AudioCaptureError &error);
    // The stopped capture's file holds less than was recorded: the entry keeps what the file
    // holds, or goes with its file when that is nothing, and the alert says why and how much.
    void keepCutShortCapture(const AudioCaptureError &error);
    void startTimer();
    void stopTimer();
    static QString generateTitle();
    void setRecordingState(bool on);
    void setRecordingDuration(double seconds);
    void setStarting(bool starting);

    std::unique_ptr<AudioCaptureService> m_audioCaptureService;
    RecordingLibrary &m_library;
    AppSettings &m_settings;
    bool m_isRecording = false;
    double m_recordingDuration = 0;
    float m_audioLevel = 0;
    QList<float> m_audioLevels;
    QTimer *m_timer = nullptr;
    std::optional<QUuid> m_currentRecordingId;
    bool m_starting = false;
    // Counts the starts and the starts given up by a quit: a start that resumes under another
    // count has been given up and touches nothing.
    quint64 m_startCount = 0;
    // A stop under way, and whether the automatic transcription follows it.
    bool m_stopping = false;
    bool m_transcribeAfterStop = false;
};
