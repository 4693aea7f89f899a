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
    static TranscriptionError recognizerUnavailable();

    Kind kind() const { return m_kind; }
    QString recognizerDescription() const { return m_recognizerDescription; }
    QString description() const override;

private:
    TranscriptionError(Kind kind, QString recognizerDescription);

    Kind m_kind;
    QString m_recognizerDescription;
};
