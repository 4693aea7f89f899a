#pragma once

#include "model/TranscriptSegment.h"
#include "platform/speech/SpeechRecognitionResult.h"
#include "workflow/TranscriptionError.h"

#include <QList>

#include <functional>
#include <optional>
#include <variant>

// The state of one transcription call: turns the recogniser's reports into the call's one
// answer. The recogniser calls handle() serially, so the state needs no lock.
class TranscriptionCall
{
public:
    using Answer = std::variant<QList<TranscriptSegment>, TranscriptionError>;

    explicit TranscriptionCall(std::function<void(Answer)> complete);

    // Completes the call at the first final result or error; every later report is ignored,
    // since the recogniser may report again after its ending.
    void handle(const std::optional<SpeechRecognitionResult> &result,
                const std::optional<SpeechRecognitionError> &error);

    // The recogniser heard no speech: codes 1101 and 1110 in any domain, or the phrase in its
    // description (case-sensitive).
    static bool isNoSpeechError(const SpeechRecognitionError &error);

private:
    std::function<void(Answer)> m_complete;
    bool m_resumed = false;
    // The words of the latest result, one segment per word.
    QList<TranscriptSegment> m_latestWords;
};
