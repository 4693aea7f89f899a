#include "workflow/CaptureSession.h"

#include "audio/AudioCaptureError.h"
#include "audio/AudioCaptureService.h"
#include "model/AppError.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/StorageService.h"
#include "model/TimeText.h"
#include "workflow/RecordingLibrary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <QCoroSignal>

#include <exception>
#include <utility>

CaptureSession::CaptureSession(std::unique_ptr<AudioCaptureService> audioCaptureService, RecordingLibrary &library,
                               QObject *parent)
    : QObject(parent),
      m_audioCaptureService(std::move(audioCaptureService)),
      m_library(library),
      m_settings(AppSettings::shared())
{
    setupBindings();
    connect(m_audioCaptureService.get(), &AudioCaptureService::recordingFailed, this, &CaptureSession::captureFailed);
    connect(m_audioCaptureService.get(), &AudioCaptureService::stopFinished, this, &CaptureSession::stopEnded);
}

CaptureSession::~CaptureSession() = default;

void CaptureSession::setupBindings()
{
    // Mirrors change one event-loop turn after their source, as the screens expect.
    connect(
        m_audioCaptureService.get(), &AudioCaptureService::audioLevelChanged, this,
        [this](float level) {
            m_audioLevel = level;
            emit audioLevelChanged(level);
        },
        Qt::QueuedConnection);
    connect(
        m_audioCaptureService.get(), &AudioCaptureService::audioLevelsChanged, this,
        [this](const QList<float> &levels) {
            m_audioLevels = levels;
            emit audioLevelsChanged();
        },
        Qt::QueuedConnection);
}

void CaptureSession::toggleRecording()
{
    if (m_stopping)
        return;
    if (m_isRecording)
        stopRecording();
    else if (!m_starting)
        startRecording();
}

void CaptureSession::startRecording()
{
    // An entry that cannot be saved would be lost at the quit and leave its audio behind.
    if (const std::optional<SaveError> refused = m_library.savesRefused()) {
        emit errorRaised(L10n::recordingNotStarted(refused->reason()));
        return;
    }
    const QString audio = m_library.audioFolder();
    const QString fileName = StorageService::generateAudioFileName(audio);
    const QString location = QDir(audio).filePath(fileName);
    Recording recording{.title = generateTitle(), .audioFileName = fileName, .status = RecordingStatus::recording};
    m_currentRecordingId = recording.id;
    m_library.prepend(recording);
    m_library.setSelectedRecording(recording);
    m_library.save();
    setStarting(true);
    runStart(location, recording, ++m_startCount);
}

QCoro::Task<> CaptureSession::runStart(QString location, Recording recording, quint64 start)
{
    // Holds nothing: a quit gives the start up, and the window's view model goes with the window.
    const QPointer<CaptureSession> self(this);
    std::optional<QString> failure;
    try {
        co_await m_audioCaptureService->startRecording(location);
    } catch (const std::exception &e) {
        failure = AppError::describe(e);
    }
    if (!self || m_startCount != start)
        co_return;
    if (failure) {
        setStarting(false);
        emit errorRaised(*failure);
        m_library.remove(recording.id);
        co_return;
    }
    if (!m_library.find(recording.id)) {
        // Deleted while the capture was starting: nothing is left to record into. The file goes
        // once the stop has finished it.
        setStarting(false);
        AudioCaptureService &capture = *m_audioCaptureService;
        capture.stopRecording();
        co_await qCoro(&capture, &AudioCaptureService::stopFinished);
        QFile::remove(location);
        co_return;
    }
    setRecordingState(true);
    setStarting(false);
    setRecordingDuration(0);
    startTimer();
}

void CaptureSession::stopRecording()
{
    finishStop(true);
}

void CaptureSession::finishRecordingForQuit()
{
    if (m_isRecording) {
        finishStop(false);
        // The stop, this one or one under way, ends here, without a transcription.
        m_transcribeAfterStop = false;
        m_audioCaptureService->waitForStop();
    } else if (m_starting && m_currentRecordingId) {
        // The start will never finish: neither its file nor an entry naming it is left behind.
        ++m_startCount;
        m_audioCaptureService->abandonStart();
        m_library.remove(*m_currentRecordingId);
        m_currentRecordingId.reset();
        setStarting(false);
    }
}

void CaptureSession::endCaptureOf(const QUuid &id)
{
    if (m_isRecording && m_currentRecordingId == id)
        finishStop(false);
}

void CaptureSession::finishStop(bool transcribeAfterwards)
{
    if (m_stopping)
        return;
    stopTimer();
    m_stopping = true;
    m_transcribeAfterStop = transcribeAfterwards;
    // The file is finished off the window's thread; stopEnded() goes on from there.
    m_audioCaptureService->stopRecording();
}

void CaptureSession::stopEnded()
{
    // A stop of the service's own (a failure, a start given up) is not one of the window's.
    if (!std::exchange(m_stopping, false))
        return;
    setRecordingState(false);
    // A write that failed at the stop (the file's end), or a failure just before it whose report
    // the stop overtook: the user hears of it as of a capture that ended by itself.
    if (const std::optional<AudioCaptureError> failure = m_audioCaptureService->failure()) {
        keepCutShortCapture(*failure);
        return;
    }
    // The length the file holds, not the timer's count: the timer starts only once the capture
    // runs and leaves out the part of a second before the stop, so the list, the header and the
    // player would disagree.
    const std::optional<Recording> stopped = saveStoppedRecording(m_audioCaptureService->fileDuration());
    if (stopped && m_transcribeAfterStop && m_settings.autoTranscribe())
        emit transcriptionDue(*stopped);
}

std::optional<Recording> CaptureSession::saveStoppedRecording(double duration)
{
    Recording *recording = m_currentRecordingId ? m_library.find(*m_currentRecordingId) : nullptr;
    if (!recording)
        return std::nullopt;
    recording->duration = duration;
    recording->status = RecordingStatus::completed;
    if (recording->title.isEmpty())
        recording->title = L10n::meetingTitle(recording->formattedDate());
    const Recording stopped = *recording;
    m_library.changed(stopped.id);
    m_library.save();
    m_library.setSelectedRecording(stopped);
    m_currentRecordingId.reset();
    return stopped;
}

void CaptureSession::captureFailed(const AudioCaptureError &error)
{
    // A start still under way hears of it as its own failure, a stop under way as its outcome.
    if (!m_isRecording || m_stopping)
        return;
    // The capture service has already stopped and finished the file.
    stopTimer();
    setRecordingState(false);
    keepCutShortCapture(error);
}

void CaptureSession::keepCutShortCapture(const AudioCaptureError &error)
{
    // The entry gets the length the file really holds, which after a failed write is less than
    // the timer counted. No transcription follows: the alert must stay in view rather than give
    // way to a busy display, and the meeting is likely still running, to be recorded again as
    // soon as the cause is mended.
    const double kept = m_audioCaptureService->fileDuration();
    if (kept > 0) {
        saveStoppedRecording(kept);
        // The length as the list shows it.
        emit errorRaised(L10n::recordingPartKept(error.description(), timetext::hoursMinutesSeconds(kept)));
        return;
    }
    // Nothing was kept: as after a failed start, neither the entry nor its file remains.
    if (Recording *recording = m_currentRecordingId ? m_library.find(*m_currentRecordingId) : nullptr)
        m_library.removeEntry(*recording);
    m_currentRecordingId.reset();
    emit errorRaised(error.description());
}

void CaptureSession::startTimer()
{
    stopTimer();
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    // Each tick adds exactly one second, however late it comes.
    connect(m_timer, &QTimer::timeout, this, [this] { setRecordingDuration(m_recordingDuration + 1); });
    m_timer->start();
}

void CaptureSession::stopTimer()
{
    delete m_timer;
    m_timer = nullptr;
}

QString CaptureSession::generateTitle()
{
    return L10n::meetingTitle(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

void CaptureSession::setRecordingState(bool on)
{
    m_isRecording = on;
    emit isRecordingChanged(on);
    emit busyChanged();
}

void CaptureSession::setStarting(bool starting)
{
    m_starting = starting;
    emit busyChanged();
}

void CaptureSession::setRecordingDuration(double seconds)
{
    m_recordingDuration = seconds;
    emit recordingDurationChanged(seconds);
}
