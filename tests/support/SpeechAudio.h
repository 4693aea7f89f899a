#pragma once

#include <QString>
#include <QStringList>

namespace vantrell::test {

// Builds test speech the recogniser understands: phrases spoken by flite's "rms" voice (or another) and
// pauses, all at 16 kHz mono, with a little white noise over the whole (digital silence makes
// the voice detection lose the first phrase). Throws std::runtime_error when a tool fails.
class SpeechAudio
{
public:
    // Where the pieces and the files go; the folder must exist.
    explicit SpeechAudio(QString folder);

    struct Span
    {
        double start = 0;
        double end = 0;
    };

    // Appends a phrase spoken by a flite voice and returns where it lies in the audio, in
    // seconds. `options` go to flite as they are (e.g. "--setf", "duration_stretch=1.2").
    Span say(const QString &text, const QString &voice = QStringLiteral("rms"), const QStringList &options = {});
    void pause(double seconds);
    // Plays everything so far `times` times in a row: minutes of speech from a few phrases.
    void repeat(int times);
    double duration() const { return m_duration; }

    // The whole with noise mixed in: 16 kHz mono 16-bit WAV, or AAC in .m4a at 48 kHz as the
    // recorder writes it. Returns the path of the file, named `name` in the folder.
    QString writeWav(const QString &name) const;
    QString writeM4a(const QString &name) const;
    // Encodes a WAV as the recorder's AAC .m4a at 48 kHz; returns `m4a`.
    static QString encodeM4a(const QString &wav, const QString &m4a);

    // What the end-to-end tests speak into the microphone: a greeting and a sentence about the
    // budget that names John, with pauses around, as a WAV in folder. Returns its path.
    static QString writeIntroduction(const QString &folder);

    // Runs a tool and returns its output; throws with its error output when it fails.
    static QString run(const QString &program, const QStringList &arguments);

private:
    QString piece();

    QString m_folder;
    QStringList m_pieces;
    double m_duration = 0;
};

// What the recogniser tests listen to, as .m4a files in a folder: two phrases with a five-second
// pause between them, and four seconds of noise alone.
struct PausedMeeting
{
    QString speech;
    QString noise;
    SpeechAudio::Span first;
    SpeechAudio::Span second;

    static PausedMeeting write(const QString &folder);
};

// The same two phrases with short pauses, played again and again as one .m4a file: speech
// that is cut into many parts, or that keeps a recogniser busy for a while. The first phrase
// of round n starts at n * period + first.start.
struct RepeatedMeeting
{
    QString file;
    SpeechAudio::Span first;
    SpeechAudio::Span second;
    double period = 0;

    // Writes `name` into a subfolder of `folder` named after it.
    static RepeatedMeeting write(const QString &folder, const QString &name, int rounds);
};

}
