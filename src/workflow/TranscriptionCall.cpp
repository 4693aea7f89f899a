/*
 * Collects one recognition's reports and turns them into a single answer. A final result gives
 * grouped lines. A no-speech error gives the grouped words heard so far, or one placeholder line
 * if there are none. Any other error gives recognitionFailed. The completion callback runs at most
 * once, because m_resumed stops every report after it.
 */
#include "workflow/TranscriptionCall.h"

#include "model/L10n.h"
#include "workflow/TranscriptionLog.h"
#include "workflow/TranscriptionService.h"

using namespace Qt::Literals::StringLiterals;

TranscriptionCall::TranscriptionCall(std::function<void(Answer)> complete) : m_complete(std::move(complete)) {}

bool TranscriptionCall::isNoSpeechError(const SpeechRecognitionError &error)
{
    return error.code == 1101 || error.code == 1110 || error.localizedDescription.contains(u"No speech"_s)
        || error.localizedDescription.contains(u"kein Sprach"_s);
}

void TranscriptionCall::handle(const std::optional<SpeechRecognitionResult> &result,
                               const std::optional<SpeechRecognitionError> &error)
{
    if (m_resumed)
        return;
    if (result) {
        // Each result replaces the words kept so far rather than adding to them, so an error that
        // follows sees only the latest result's words.
        m_latestWords.clear();
        m_latestWords.reserve(result->segments.size());
        for (const SpeechTranscriptionSegment &word : result->segments)
            m_latestWords.append({.timestamp = word.timestamp, .text = word.substring});
        if (result->isFinal) {
            m_resumed = true;
            qCInfo(tLogger, "Transcription complete: %ld segments", long(m_latestWords.size()));
            m_complete(TranscriptionService::groupSegments(m_latestWords));
            return;
        }
    }
    // A non-final result with no error only updates the words, and the call waits for the next
    // report.
    if (!error)
        return;
    m_resumed = true;
    // Example: a no-speech error after a partial result of three words completes with those three
    // words grouped into lines. The same error with no words yet gives the single placeholder line
    // at 0.
    if (!isNoSpeechError(*error)) {
        // A cancellation is what the user asked for (the recording was deleted): no failure.
        if (error->code == SpeechRecognitionErrorCode::recognitionCancelled)
            qCInfo(tLogger, "Recognition cancelled");
        else
            qCCritical(tLogger, "Recognition error: %s code=%ld", qUtf8Printable(error->localizedDescription),
                       long(error->code));
        m_complete(TranscriptionError::recognitionFailed(error->code, error->localizedDescription, error->cause,
                                                         error->causeErrorNumber));
    } else if (!m_latestWords.isEmpty()) {
        qCInfo(tLogger, "Partial result after error: %ld segments", long(m_latestWords.size()));
        m_complete(TranscriptionService::groupSegments(m_latestWords));
    } else {
        qCInfo(tLogger, "No speech detected in audio");
        m_complete(QList<TranscriptSegment>{{.timestamp = 0, .text = L10n::noSpeechDetected()}});
    }
}
