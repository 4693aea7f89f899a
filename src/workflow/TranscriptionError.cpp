/*
 * Builds a transcription failure's text when it is read rather than when it is thrown, so the text
 * follows the interface language in force at that moment. Codes with their own wording map to
 * localized phrases, plus the system cause when there is one. Any other code falls back to the
 * recogniser's own description.
 */
#include "workflow/TranscriptionError.h"

#include "model/L10n.h"
#include "platform/speech/SpeechRecognitionResult.h"

using namespace Qt::Literals::StringLiterals;

TranscriptionError::TranscriptionError(Kind kind, QString recognizerDescription, int code, QString cause,
                                       int causeErrorNumber)
    : m_kind(kind),
      m_recognizerDescription(std::move(recognizerDescription)),
      m_code(code),
      m_cause(std::move(cause)),
      m_causeErrorNumber(causeErrorNumber)
{}

TranscriptionError TranscriptionError::recognitionFailed(QString recognizerDescription)
{
    return TranscriptionError(Kind::recognitionFailed, std::move(recognizerDescription));
}

TranscriptionError TranscriptionError::recognitionFailed(int code, QString recognizerDescription, QString cause,
                                                         int causeErrorNumber)
{
    return TranscriptionError(Kind::recognitionFailed, std::move(recognizerDescription), code, std::move(cause),
                              causeErrorNumber);
}

TranscriptionError TranscriptionError::recognizerUnavailable()
{
    return TranscriptionError(Kind::recognizerUnavailable, {});
}

QString TranscriptionError::reason() const
{
    namespace Code = SpeechRecognitionErrorCode;
    QString own;
    switch (m_code) {
    case Code::audioFileOpenFailed:
        own = L10n::audioFileNotOpened();
        break;
    case Code::audioDecodingFailed:
        own = L10n::audioFileNotDecoded();
        break;
    case Code::speechModelLoadFailed:
        own = L10n::speechModelNotLoaded();
        break;
    case Code::speechDecoderFailed:
        own = L10n::speechDecoderFailed();
        break;
    case Code::recognitionStopped:
        own = L10n::recognitionStopped();
        break;
    case Code::recognitionCancelled:
        own = L10n::recognitionCancelled();
        break;
    default:
        // Codes without their own wording return the recogniser's description alone, and the cause
        // is dropped even when one is present.
        return m_recognizerDescription;
    }
    if (m_cause.isEmpty())
        return own;
    // Example: a decoding failure with a cause reads as the localized phrase, a space, then the
    // system reason in parentheses with its final full stop removed.
    return own + u" ("_s + L10n::withoutFullStop(L10n::systemReason(m_causeErrorNumber, m_cause)) + u')';
}

QString TranscriptionError::description() const
{
    switch (m_kind) {
    case Kind::recognitionFailed:
        return L10n::transcriptionFailed(reason());
    case Kind::recognizerUnavailable:
        return L10n::speechRecognitionUnavailable();
    }
    // Reached only for a kind value outside the enum, which yields an empty text.
    return {};
}
