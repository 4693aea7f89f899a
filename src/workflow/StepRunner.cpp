#include "workflow/StepRunner.h"

#include "model/AppError.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/TextTrim.h"
#include "workflow/DetectedParticipants.h"
#include "workflow/RecordingLibrary.h"
#include "workflow/SummarizationService.h"
#include "workflow/TranscriptionService.h"

#include <algorithm>
#include <exception>

StepRunner::StepRunner(RecordingLibrary &library, QObject *parent)
    : QObject(parent),
      m_library(library),
      m_settings(AppSettings::shared()),
      m_transcriptionService(std::make_unique<TranscriptionService>()),
      m_summarizationService(std::make_unique<SummarizationService>())
{}

StepRunner::~StepRunner() = default;

void StepRunner::cancelFor(const Recording &recording)
{
    if (const std::optional<QString> audio = m_library.audioFileURL(recording))
        m_transcriptionService->cancel(*audio);
}

std::optional<StepRunner::Step> StepRunner::runningStep(const QUuid &id) const
{
    for (const Running &running : m_running) {
        if (running.id == id)
            return running.step;
    }
    return std::nullopt;
}

QList<StepRunner::Step> StepRunner::offeredSteps(const Recording &recording) const
{
    // While any step runs none is offered, for its recording or another: the window has one busy
    // display, and the steps the user starts run one at a time.
    if (!m_running.isEmpty() || recording.status != RecordingStatus::completed)
        return {};
    if (recording.transcriptSegments.isEmpty())
        return {Step::transcription};
    if (!recording.summary)
        return {Step::summary};
    return {};
}

void StepRunner::begin(const QUuid &id, Step step)
{
    const auto it =
        std::find_if(m_running.begin(), m_running.end(), [&](const Running &running) { return running.id == id; });
    if (it != m_running.end()) {
        // The transcription goes on into its summary: the caption follows.
        it->step = step;
        Running moved = *it;
        m_running.erase(it);
        m_running.append(moved);
    } else {
        m_running.append(Running{id, step});
    }
    // The screens' offers and the folder lock follow before the busy display is told.
    emit busyChanged();
    publish();
}

void StepRunner::end(const QUuid &id)
{
    m_running.removeIf([&](const Running &running) { return running.id == id; });
    emit busyChanged();
    publish();
}

void StepRunner::publish()
{
    const bool on = !m_running.isEmpty();
    QString status;
    if (on)
        status =
            m_running.last().step == Step::transcription ? L10n::processingTranscription() : L10n::processingSummary();
    if (on != m_isProcessing) {
        m_isProcessing = on;
        emit isProcessingChanged(on);
    }
    if (status != m_processingStatus) {
        m_processingStatus = status;
        emit processingStatusChanged(status);
    }
}

// After every wait the runner is checked first (the window may have gone meanwhile) and the
// record looked up again by id: the list may have changed meanwhile, and a record deleted
// meanwhile is never written, inserted again or reported on.

std::unique_ptr<StepRunner::StepHold> StepRunner::startStep(const QUuid &id, Step step)
{
    if (!m_library.find(id) || runningStep(id))
        return nullptr;
    auto hold = std::make_unique<StepHold>(*this, id);
    begin(id, step);
    return hold;
}

QCoro::Task<> StepRunner::transcribeRecording(Recording recording)
{
    const QPointer<StepRunner> self(this);
    const QUuid id = recording.id;
    const std::unique_ptr<StepHold> hold = startStep(id, Step::transcription);
    if (!hold)
        co_return;
    m_library.markStatus(id, RecordingStatus::transcribing);

    const bool authorized = co_await m_transcriptionService->requestAuthorization();
    if (!self)
        co_return;
    if (!m_library.find(id)) {
        // Deleted as the step began: its file is gone, and there is nothing to report on.
        co_return;
    }
    if (!authorized) {
        failStep(id, L10n::speechNotAuthorized());
        co_return;
    }

    // A stored name that is no bare file name has no location; the recogniser then reports a
    // missing file.
    const QString audio = m_library.audioFileURL(recording).value_or(QString());
    const TranscriptionLanguage language = m_settings.transcriptionLanguage();
    QList<TranscriptSegment> segments;
    std::optional<QString> failure;
    try {
        segments = co_await m_transcriptionService->transcribe(audio, language);
    } catch (const std::exception &e) {
        failure = AppError::describe(e);
    }
    if (!self)
        co_return;
    if (failure) {
        failStep(id, *failure);
        co_return;
    }

    if (Recording *r = m_library.find(id)) {
        r->transcriptSegments = segments;
        r->status = RecordingStatus::completed;
        m_library.changed(id);
        m_library.save();
        m_library.refreshSelection(id);
        if (m_settings.autoSummarize()) {
            begin(id, Step::summary);
            m_library.markStatus(id, RecordingStatus::summarizing);
            const Recording current = *m_library.find(id);
            co_await runSummary(current);
        }
    }
}

QCoro::Task<> StepRunner::summarizeRecording(Recording recording)
{
    const std::unique_ptr<StepHold> hold = startStep(recording.id, Step::summary);
    if (!hold)
        co_return;
    co_await runSummary(std::move(recording));
}

QCoro::Task<> StepRunner::runSummary(Recording recording)
{
    const QPointer<StepRunner> self(this);
    const QUuid id = recording.id;
    m_library.markStatus(id, RecordingStatus::summarizing);

    // Named, not a temporary inside the co_await: GCC 12 can destroy such temporaries twice.
    const QString transcript = recording.fullTranscript();
    QString text;
    std::optional<QString> failure;
    try {
        text = co_await m_summarizationService->summarize(transcript);
    } catch (const std::exception &e) {
        failure = AppError::describe(e);
    }
    if (!self)
        co_return;
    if (failure) {
        failStep(id, *failure);
        co_return;
    }

    if (Recording *r = m_library.find(id)) {
        const ParsedSummary parsed = parseParticipants(text);
        r->summary = parsed.summary;
        addDetectedParticipants(r->participants, parsed.names);
        r->status = RecordingStatus::completed;
        m_library.changed(id);
        m_library.save();
        m_library.refreshSelection(id);
    }
}

StepRunner::ParsedSummary StepRunner::parseParticipants(const QString &text)
{
    static const QString prefix = QStringLiteral("PARTICIPANTS:");
    QStringList summaryLines;
    QStringList names;
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        const QString trimmed = trimSpacesAndTabs(line);
        if (!trimmed.toUpper().startsWith(prefix)) {
            summaryLines.append(line);
            continue;
        }
        names.clear();
        const QStringList pieces = trimmed.mid(prefix.size()).split(u',');
        for (const QString &piece : pieces) {
            const QString name = trimSpacesAndTabs(piece);
            if (!name.isEmpty())
                names.append(name);
        }
    }
    return {summaryLines.join(u'\n').trimmed(), names};
}

void StepRunner::failStep(const QUuid &id, const QString &message)
{
    // Deleted while the step waited (its recognition cancelled, say): its audio is gone, and an
    // alert would report on a recording the user has taken away.
    if (!m_library.find(id))
        return;
    emit errorRaised(message);
    m_library.markStatus(id, RecordingStatus::failed);
}
