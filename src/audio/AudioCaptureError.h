#pragma once

#include "model/AppError.h"

class MediaError;

// The errors the capture service raises itself: no sound server or no microphone at the start,
// and the failures that end a running capture. Other failures of a start reach the caller as the
// platform's own errors (MediaError, PulseError).
class AudioCaptureError : public AppError
{
public:
    enum Kind {
        noAudioInput,
        noSoundServer, // no sound server answers at the start
        diskFull, // the capture file cannot grow: the disk or the user's quota is full
        writeFailed, // the capture file cannot be written for another reason
        soundServerLost, // the microphone's stream or the sound server went away
    };

    // `reason`: the platform's text, shown for writeFailed only.
    explicit AudioCaptureError(Kind kind, QString reason = {}) : m_kind(kind), m_reason(std::move(reason)) {}
    // The capture file's failed write, as diskFull or writeFailed.
    static AudioCaptureError fromWriteFailure(const MediaError &error);

    Kind kind() const { return m_kind; }
    QString reason() const { return m_reason; }
    QString description() const override;

private:
    Kind m_kind;
    QString m_reason;
};
