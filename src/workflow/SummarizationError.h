#pragma once

#include "model/AppError.h"

// The one failure the summary request raises itself; backend failures pass through unchanged.
class SummarizationError : public AppError
{
public:
    enum class Kind { emptyTranscript };

    explicit SummarizationError(Kind kind) : m_kind(kind) {}
    static SummarizationError emptyTranscript() { return SummarizationError(Kind::emptyTranscript); }

    Kind kind() const { return m_kind; }
    QString description() const override;

private:
    Kind m_kind;
};
