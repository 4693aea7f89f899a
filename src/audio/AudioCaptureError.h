#pragma once

#include "model/AppError.h"

// The one error the capture service raises itself. Failures of the file or of the sound-server
// stream reach the caller as the platform's own errors (MediaError, PulseError).
class AudioCaptureError : public AppError
{
public:
    enum Kind { noAudioInput };

    explicit AudioCaptureError(Kind kind) : m_kind(kind) { }
    Kind kind() const { return m_kind; }
    QString description() const override;

private:
    Kind m_kind;
};
