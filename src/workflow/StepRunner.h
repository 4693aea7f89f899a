#pragma once

#include "model/Recording.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <memory>
#include <optional>

class AppSettings;
class RecordingLibrary;
class SummarizationService;
class TranscriptionService;

// The transcription and summary steps of one window's recordings, the services they use, and
// which step runs for which recording. A recording runs one step at a time: a request for a
// recording whose step runs is refused quietly. All state lives on the main thread; the view
// model is its only user.
class StepRunner : public QObject
{
    Q_OBJECT

public:
    enum class Step { transcription, summary };

    struct ParsedSummary
    {
        QString summary;
        QStringList names;
    };

    explicit StepRunner(RecordingLibrary &library, QObject *parent = nullptr);
    ~StepRunner() override;

    TranscriptionService &transcriptionService() const { return *m_transcriptionService; }
    SummarizationService &summarizationService() const { return *m_summarizationService; }
    // A step runs, for any recording; the caption names the step begun last of those running.
    bool isProcessing() const { return m_isProcessing; }
    const QString &processingStatus() const { return m_processingStatus; }
    bool isBusy() const { return !m_running.isEmpty(); }
    // The step running for the recording, if any.
    std::optional<Step> runningStep(const QUuid &id) const;
    // The steps a recording offers the user now: the one rule the screens follow.
    QList<Step> offeredSteps(const Recording &recording) const;

    QCoro::Task<> transcribeRecording(Recording recording);
    QCoro::Task<> summarizeRecording(Recording recording);
    // A running recognition of the recording's audio stops at once.
    void cancelFor(const Recording &recording);

    // Takes the participants line out of a summary text.
    static ParsedSummary parseParticipants(const QString &text);

signals:
    void isProcessingChanged(bool isProcessing);
    void processingStatusChanged(const QString &status);
    // A step began, ended or went on to the next.
    void busyChanged();
    void errorRaised(const QString &message);

private:
    struct Running
    {
        QUuid id;
        Step step = Step::transcription;
    };

    // Held by a running step's coroutine: ends the step when it goes. It keeps nothing alive: a
    // step still waiting when the window goes (a quit) finds its runner gone and touches nothing.
    class StepHold
    {
    public:
        StepHold(StepRunner &runner, const QUuid &id) : m_runner(&runner), m_id(id) {}
        ~StepHold()
        {
            if (m_runner)
                m_runner->end(m_id);
        }
        StepHold(const StepHold &) = delete;
        StepHold &operator=(const StepHold &) = delete;

    private:
        QPointer<StepRunner> m_runner;
        QUuid m_id;
    };
    // Begins `step` for the recording, or refuses without a word (none) where the recording is
    // gone or runs a step already: a recording runs one step at a time, the automatic
    // transcription after a stop included.
    std::unique_ptr<StepHold> startStep(const QUuid &id, Step step);
    // The summary step's work, also as the last part of a transcription that runs on into it.
    QCoro::Task<> runSummary(Recording recording);
    // Notes the step as running for the recording, or, where one runs, moves it on to `step`.
    void begin(const QUuid &id, Step step);
    void end(const QUuid &id);
    // Publishes the busy display as the running steps make it.
    void publish();
    // A failed step: the alert and status failed (saved); nothing for a recording deleted
    // meanwhile.
    void failStep(const QUuid &id, const QString &message);

    RecordingLibrary &m_library;
    AppSettings &m_settings;
    std::unique_ptr<TranscriptionService> m_transcriptionService;
    std::unique_ptr<SummarizationService> m_summarizationService;
    bool m_isProcessing = false;
    QString m_processingStatus;
    // The step of each recording that runs one, in the order they began.
    QList<Running> m_running;
};
