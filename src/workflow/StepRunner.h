#pragma once

#include "model/Recording.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <memory>

class AppSettings;
class RecordingLibrary;
class SummarizationService;
class TranscriptionService;

// The transcription and summary steps of one window's recordings, and the services they use.
// All state lives on the main thread; the view model is its only user.
class StepRunner : public QObject
{
    Q_OBJECT

public:
    struct ParsedSummary
    {
        QString summary;
        QStringList names;
    };

    explicit StepRunner(RecordingLibrary &library, QObject *parent = nullptr);
    ~StepRunner() override;

    // What a running step holds on to until it ends (the view model around this runner).
    void setOwner(std::weak_ptr<void> owner) { m_owner = std::move(owner); }

    TranscriptionService &transcriptionService() const { return *m_transcriptionService; }
    SummarizationService &summarizationService() const { return *m_summarizationService; }
    bool isProcessing() const { return m_isProcessing; }
    const QString &processingStatus() const { return m_processingStatus; }
    // A step runs.
    bool isBusy() const { return m_runningSteps > 0; }

    QCoro::Task<> transcribeRecording(Recording recording);
    QCoro::Task<> summarizeRecording(Recording recording);
    // A running recognition of the recording's audio stops at once.
    void cancelFor(const Recording &recording);

    // Takes the participants line out of a summary text.
    static ParsedSummary parseParticipants(const QString &text);

signals:
    void isProcessingChanged(bool isProcessing);
    void processingStatusChanged(const QString &status);
    // A step began or ended.
    void busyChanged();
    void errorRaised(const QString &message);

private:
    void setProcessing(bool on, const QString &status);
    // A failed step: the alert, status failed (saved), the busy display cleared.
    void failStep(const QUuid &id, const QString &message);

    RecordingLibrary &m_library;
    AppSettings &m_settings;
    std::unique_ptr<TranscriptionService> m_transcriptionService;
    std::unique_ptr<SummarizationService> m_summarizationService;
    std::weak_ptr<void> m_owner;
    bool m_isProcessing = false;
    QString m_processingStatus;
    // Transcription and summary steps under way (a summary can run inside a transcription).
    int m_runningSteps = 0;
};
