#pragma once

#include "model/AppError.h"

#include <QString>

// What a transcription throws. The text follows the interface language when it is read.
class TranscriptionError : public AppError
{
public:
    enum class Kind { recognitionFailed, recognizerUnavailable };

    // Carries the recogniser's own description of what went wrong.
    static TranscriptionError recognitionFailed(QString recognizerDescription);
    // The same for a failure the recogniser names by its code (SpeechRecognitionErrorCode): those
    // read in the interface language, followed by the system's own words (`cause`) when there
    // are any. Other codes read as the recogniser's description.
    static TranscriptionError recognitionFailed(int code, QString recognizerDescription, QString cause);
    static TranscriptionError recognizerUnavailable();

    Kind kind() const { return m_kind; }
    QString recognizerDescription() const { return m_recognizerDescription; }
    QString description() const override;

private:
    TranscriptionError(Kind kind, QString recognizerDescription, int code = 0, QString cause = {});
    // Why the recognition failed, in the interface language where the code is one of ours.
    QString reason() const;

    Kind m_kind;
    QString m_recognizerDescription;
    int m_code;
    QString m_cause;
};
