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
    // read in the interface language, followed by why the system failed (`cause`, with its error
    // number `causeErrorNumber`, or 0) when it did: in the interface language where we have words
    // for it, else in the system's own. Other codes read as the recogniser's description.
    static TranscriptionError recognitionFailed(int code, QString recognizerDescription, QString cause,
                                                int causeErrorNumber = 0);
    static TranscriptionError recognizerUnavailable();

    Kind kind() const { return m_kind; }
    QString recognizerDescription() const { return m_recognizerDescription; }
    QString description() const override;

private:
    TranscriptionError(Kind kind, QString recognizerDescription, int code = 0, QString cause = {},
                       int causeErrorNumber = 0);
    // Why the recognition failed, in the interface language where the code is one of ours.
    QString reason() const;

    Kind m_kind;
    QString m_recognizerDescription;
    int m_code;
    QString m_cause;
    int m_causeErrorNumber;
};
