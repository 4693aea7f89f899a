/*
 * Maps the platform's media and sound-server errors onto the player's kinds, keeping the
 * platform's text and error number, and turns a kind into the reason shown in the interface
 * language.
 */
#include "audio/AudioPlayerError.h"

#include "model/L10n.h"
#include "platform/media/MediaError.h"
#include "platform/pulse/PulseError.h"

AudioPlayerError AudioPlayerError::fromFile(const MediaError &error)
{
    // A file that opens but cannot be decoded is fileNotAudio; any other open failure is
    // fileNotOpened.
    return AudioPlayerError(error.isUnreadableMedia() ? fileNotAudio : fileNotOpened, QString::fromUtf8(error.what()),
                            error.errorNumber());
}

AudioPlayerError AudioPlayerError::fromMedia(const MediaError &error)
{
    return AudioPlayerError(mediaFailed, QString::fromUtf8(error.what()), error.errorNumber());
}

AudioPlayerError AudioPlayerError::fromSoundServer(const PulseError &error)
{
    return AudioPlayerError(error.isServerNotRunning() ? noSoundServer : soundServerFailed,
                            QString::fromUtf8(error.what()));
}

QString AudioPlayerError::reason() const
{
    // Only fileNotOpened and mediaFailed pass the system error number on; soundServerFailed shows
    // the platform's text.
    switch (m_kind) {
    case fileNotOpened:
    case mediaFailed:
        return L10n::systemReason(m_errorNumber, m_reason);
    case fileNotAudio:
        return L10n::audioFileDamaged();
    case noSoundServer:
        return L10n::soundServerNotRunningError();
    case soundServerFailed:
        return L10n::soundServerError(m_reason);
    case soundServerLost:
        return L10n::soundServerConnectionLost();
    }
    // Reached only for a value outside the enum, which gets the platform's text as it is.
    return m_reason;
}

QString AudioPlayerError::description() const
{
    return L10n::audioNotPlayable(reason());
}
