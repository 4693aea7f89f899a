/*
 * Turns platform failures into capture errors and gives each kind its localized text. Write and
 * creation failures keep the platform's message and error number for L10n::systemReason;
 * sound-server failures keep only the message.
 */
#include "audio/AudioCaptureError.h"

#include "model/L10n.h"
#include "platform/media/MediaError.h"
#include "platform/pulse/PulseError.h"

AudioCaptureError AudioCaptureError::fromWriteFailure(const MediaError &error)
{
    // A full disk gets its own text without the platform's reason, so the reason and error number
    // are dropped.
    if (error.isDiskFull())
        return AudioCaptureError(diskFull);
    return AudioCaptureError(writeFailed, QString::fromUtf8(error.what()), error.errorNumber());
}

AudioCaptureError AudioCaptureError::fromFileCreation(const MediaError &error)
{
    return AudioCaptureError(fileNotCreated, QString::fromUtf8(error.what()), error.errorNumber());
}

AudioCaptureError AudioCaptureError::fromSoundServer(const PulseError &error)
{
    // A server that is not running maps to noSoundServer; any other refusal maps to
    // soundServerFailed with its text.
    return AudioCaptureError(error.isServerNotRunning() ? noSoundServer : soundServerFailed,
                             QString::fromUtf8(error.what()));
}

QString AudioCaptureError::description() const
{
    switch (m_kind) {
    case noAudioInput:
        // Breaks out of the switch to the noMicrophoneFound text after it, which also answers any
        // value outside the enum.
        break;
    case noSoundServer:
        return L10n::soundServerNotRunningError();
    case diskFull:
        return L10n::diskFullError();
    case writeFailed:
        return L10n::recordingWriteError(L10n::systemReason(m_errorNumber, m_reason));
    case soundServerLost:
        return L10n::soundServerLostError();
    case fileNotCreated:
        return L10n::recordingFileNotCreated(L10n::systemReason(m_errorNumber, m_reason));
    case soundServerFailed:
        // Only the message is passed on, since sound-server errors carry no error number.
        return L10n::soundServerError(m_reason);
    }
    return L10n::noMicrophoneFound();
}
