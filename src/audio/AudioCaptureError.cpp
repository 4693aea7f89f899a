#include "audio/AudioCaptureError.h"

#include "model/L10n.h"
#include "platform/media/MediaError.h"

using namespace Qt::Literals::StringLiterals;

AudioCaptureError AudioCaptureError::fromWriteFailure(const MediaError &error)
{
    if (error.isDiskFull())
        return AudioCaptureError(diskFull);
    return AudioCaptureError(writeFailed, QString::fromUtf8(error.what()));
}

QString AudioCaptureError::description() const
{
    switch (m_kind) {
    case noAudioInput:
        break;
    case noSoundServer:
        return L10n::soundServerNotRunningError();
    case diskFull:
        return L10n::diskFullError();
    case writeFailed:
        return L10n::recordingWriteError(m_reason);
    case soundServerLost:
        return L10n::soundServerLostError();
    }
    return L10n::isGerman() ? u"Kein Mikrofon gefunden."_s : u"No microphone found."_s;
}
