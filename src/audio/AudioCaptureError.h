#pragma once

#include "model/AppError.h"

class MediaError;
class PulseError;

// The errors of the capture service: no sound server or no microphone, a file or a sound server
// that failed the start, and the failures that end a running capture. A failure of the platform keeps the
// platform's own text, shown where we have no words of our own for it.
class AudioCaptureError : public AppError
{
public:
    enum Kind {
        noAudioInput,
        noSoundServer, // no sound server answers at the start
        diskFull, // the capture file cannot grow: the disk or the user's quota is full
        writeFailed, // the capture file cannot be written for another reason
        soundServerLost, // the microphone's stream or the sound server went away
        fileNotCreated, // the capture file could not be created at the start
        soundServerFailed, // the sound server refused the start
    };

    // `reason`: the platform's text; `errorNumber`: the system's error number behind it, or 0.
    explicit AudioCaptureError(Kind kind, QString reason = {}, int errorNumber = 0)
        : m_kind(kind), m_reason(std::move(reason)), m_errorNumber(errorNumber)
    {}
    // The capture file's failed write, as diskFull or writeFailed.
    static AudioCaptureError fromWriteFailure(const MediaError &error);
    // The capture file could not be created.
    static AudioCaptureError fromFileCreation(const MediaError &error);
    // The sound server failed the start: not running, or refusing.
    static AudioCaptureError fromSoundServer(const PulseError &error);

    Kind kind() const { return m_kind; }
    QString reason() const { return m_reason; }
    QString description() const override;

private:
    Kind m_kind;
    QString m_reason;
    int m_errorNumber;
};
