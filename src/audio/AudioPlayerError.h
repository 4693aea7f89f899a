#pragma once

#include "model/AppError.h"

class MediaError;
class PulseError;

// Why the player cannot play its recording: the file does not open, or the sound server cannot
// be reached, refuses the stream or goes away while it plays. A failure of the platform keeps the
// platform's own text, shown where we have no words of our own for it.
class AudioPlayerError : public AppError
{
public:
    enum Kind {
        fileNotOpened, // the file is missing or cannot be read
        fileNotAudio, // the file opens but holds no audio that can be read
        mediaFailed, // FFmpeg could not change the tempo, or is not there
        noSoundServer, // no sound server answers
        soundServerFailed, // the sound server refused the stream or ended it
        soundServerLost, // the connection to the sound server went away while it played
    };

    // `reason`: the platform's text; `errorNumber`: the system's error number behind it, or 0.
    explicit AudioPlayerError(Kind kind, QString reason = {}, int errorNumber = 0)
        : m_kind(kind), m_reason(std::move(reason)), m_errorNumber(errorNumber)
    {}
    // The file could not be opened.
    static AudioPlayerError fromFile(const MediaError &error);
    // FFmpeg failed while the file played.
    static AudioPlayerError fromMedia(const MediaError &error);
    // The stream could not be connected, or the server refused or ended it.
    static AudioPlayerError fromSoundServer(const PulseError &error);

    Kind kind() const { return m_kind; }
    // "The audio cannot be played." followed by the reason, in the interface language.
    QString description() const override;

private:
    QString reason() const;

    Kind m_kind;
    QString m_reason;
    int m_errorNumber;
};
