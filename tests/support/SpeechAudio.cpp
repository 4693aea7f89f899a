/*
 * Builds speech audio as a list of 16 kHz mono 16-bit WAV pieces: flite speaks the phrases, and
 * sox makes the silences. It keeps the running length in seconds so that each phrase's span is
 * known. Writing joins the pieces and mixes in noise of the same length, and ffmpeg can encode the
 * result as AAC. Every tool runs through run(), which throws when a tool fails.
 */
#include "SpeechAudio.h"

#include <QDir>
#include <QProcess>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace vantrell::test {

namespace {
constexpr int kRate = 16000;

double wavSeconds(const QString &path)
{
    // soxi -s prints the sample count, so 24000 samples give 1.5 s at this rate.
    return SpeechAudio::run(u"soxi"_s, {u"-s"_s, path}).trimmed().toLongLong() / double(kRate);
}
}

SpeechAudio::SpeechAudio(QString folder) : m_folder(std::move(folder)) {}

QString SpeechAudio::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waits up to two minutes; a timeout, crash or non-zero exit throws with the command line and
    // the tool's error output.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error((program + u' ' + arguments.join(u' ') + u" failed: "_s + process.errorString() + u' '
                                  + QString::fromLocal8Bit(process.readAllStandardError()))
                                     .toStdString());
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString SpeechAudio::piece()
{
    // Named after the number of pieces so far, so each name is new as long as each piece is
    // appended before the next call.
    return m_folder + u"/piece-%1.wav"_s.arg(m_pieces.size());
}

SpeechAudio::Span SpeechAudio::say(const QString &text, const QString &voice, const QStringList &options)
{
    // Each call overwrites one scratch file from flite; sox then converts it into the numbered
    // piece.
    const QString raw = m_folder + u"/flite.wav"_s;
    run(u"flite"_s, QStringList{u"-voice"_s, voice} + options + QStringList{u"-t"_s, text, u"-o"_s, raw});
    const QString out = piece();
    run(u"sox"_s, {raw, u"-r"_s, QString::number(kRate), u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, out});
    m_pieces.append(out);
    // The span runs from the old total to the new one: a 0.5 s pause, then a 2 s phrase, gives 0.5
    // to 2.5.
    const Span span{m_duration, m_duration + wavSeconds(out)};
    m_duration = span.end;
    return span;
}

void SpeechAudio::pause(double seconds)
{
    const QString out = piece();
    run(u"sox"_s,
        {u"-n"_s, u"-r"_s, QString::number(kRate), u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, out, u"trim"_s, u"0"_s,
         QString::number(seconds)});
    m_pieces.append(out);
    m_duration += wavSeconds(out);
}

void SpeechAudio::repeat(int times)
{
    const QStringList once = m_pieces;
    for (int i = 1; i < times; ++i)
        m_pieces += once;
    // Lists each file again rather than copying it, so the total multiplies: 6 s repeated 3 times
    // is 18 s.
    m_duration *= times;
}

QString SpeechAudio::writeWav(const QString &name) const
{
    if (m_pieces.isEmpty())
        throw std::runtime_error("no audio to write");
    const QString joined = m_folder + u"/joined.wav"_s;
    // A single piece is converted to joined.wav; several are concatenated in list order.
    if (m_pieces.size() == 1)
        run(u"sox"_s, {m_pieces.first(), joined});
    else
        run(u"sox"_s, QStringList(m_pieces) << joined);
    const QString noise = m_folder + u"/noise.wav"_s;
    run(u"sox"_s,
        {u"-n"_s, u"-r"_s, QString::number(kRate), u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, noise, u"synth"_s,
         QString::number(wavSeconds(joined)), u"whitenoise"_s, u"vol"_s, u"0.003"_s});
    const QString out = m_folder + u'/' + name;
    // Mixes the joined speech and the noise, which has the same length, into the named output.
    run(u"sox"_s, {u"-m"_s, joined, noise, out});
    return out;
}

QString SpeechAudio::writeM4a(const QString &name) const
{
    return encodeM4a(writeWav(name + u".wav"_s), m_folder + u'/' + name);
}

QString SpeechAudio::encodeM4a(const QString &wav, const QString &m4a)
{
    run(u"ffmpeg"_s,
        {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-y"_s, u"-i"_s, wav, u"-ar"_s, u"48000"_s, u"-c:a"_s, u"aac"_s,
         u"-b:a"_s, u"96k"_s, m4a});
    return m4a;
}

QString SpeechAudio::writeIntroduction(const QString &folder)
{
    SpeechAudio speech(folder);
    speech.pause(0.5);
    speech.say(QStringLiteral("good morning everyone"));
    speech.pause(0.5);
    speech.say(QStringLiteral("my name is john and we will talk about the budget today"));
    speech.pause(1.0);
    return speech.writeWav(QStringLiteral("introduction.wav"));
}

PausedMeeting PausedMeeting::write(const QString &folder)
{
    PausedMeeting meeting;
    SpeechAudio speech(folder);
    meeting.first = speech.say(QStringLiteral("The meeting starts at nine o'clock tomorrow morning."));
    speech.pause(5);
    meeting.second = speech.say(QStringLiteral("Please send the budget report to the whole team."));
    meeting.speech = speech.writeM4a(QStringLiteral("speech.m4a"));

    SpeechAudio noise(folder);
    noise.pause(4);
    meeting.noise = noise.writeM4a(QStringLiteral("noise.m4a"));
    return meeting;
}

RepeatedMeeting RepeatedMeeting::write(const QString &folder, const QString &name, int rounds)
{
    // Each name gets its own parts folder, so pieces of different meetings do not overwrite each
    // other.
    const QString own = folder + u'/' + name + u".parts"_s;
    if (!QDir().mkpath(own))
        throw std::runtime_error("cannot create " + own.toStdString());
    RepeatedMeeting meeting;
    SpeechAudio talk(own);
    talk.pause(1);
    meeting.first = talk.say(QStringLiteral("The meeting starts at nine o'clock tomorrow morning."));
    talk.pause(2.5);
    meeting.second = talk.say(QStringLiteral("Please send the budget report to the whole team."));
    talk.pause(1.5);
    // Read before repeat(), so period is the length of one round.
    meeting.period = talk.duration();
    talk.repeat(rounds);
    meeting.file = SpeechAudio::encodeM4a(talk.writeWav(name + u".wav"_s), folder + u'/' + name);
    return meeting;
}

}
