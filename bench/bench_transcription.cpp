// Real-time factor of transcribing a ten-minute meeting spoken by flite, next to the time that
// pocketsphinx_continuous takes for the same audio as a 16 kHz WAV, measured in the same run.
// Prints; run from the build folder: bench/bench_transcription
#include "SpeechAudio.h"
#include "TestEnvironment.h"

#include "workflow/TranscriptionService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::SpeechAudio;

namespace {
const QStringList kMeeting = {
    u"Good morning everyone, let us start with the quarterly numbers."_s,
    u"Sales in the northern region grew by twelve percent compared to last year."_s,
    u"The marketing team will present the new campaign next week."_s,
    u"We still need a decision on the budget for the training program."_s,
    u"Can somebody take the action item to update the project plan?"_s,
    u"The release date moves to the end of the month because of testing."_s,
    u"Customer support reported fewer tickets after the last update."_s,
    u"Please send your comments on the draft before Friday afternoon."_s,
    u"The new office will open in March with space for forty people."_s,
    u"We should review the hiring plan together with human resources."_s,
    u"Thank you all, the next meeting is on Tuesday at ten o'clock."_s,
};
constexpr double kMinutes = 10;
const QString kModel = u"/usr/share/pocketsphinx/model/en-us"_s;

qsizetype wordCount(const QString &text)
{
    return text.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts).size();
}

QCoro::Task<qsizetype> transcribeWords(TranscriptionService &service, QString file)
{
    QList<TranscriptSegment> lines = co_await service.transcribe(file, TranscriptionLanguage::english);
    qsizetype words = 0;
    for (const TranscriptSegment &line : lines)
        words += wordCount(line.text);
    co_return words;
}
}

int main(int argc, char *argv[])
{
    vantrell::test::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"com.vantrell.app.Transcription.info=false"_s);

    QTemporaryDir folder;
    SpeechAudio meeting(folder.path());
    qsizetype spoken = 0;
    for (int i = 0; meeting.duration() < kMinutes * 60; ++i) {
        const QString sentence = kMeeting[i % kMeeting.size()];
        meeting.say(sentence);
        spoken += wordCount(sentence);
        meeting.pause(0.5 + (i % 4) * 0.5);
    }
    const QString wav = meeting.writeWav(u"meeting.wav"_s);
    const QString m4a = SpeechAudio::encodeM4a(wav, folder.filePath(u"meeting.m4a"_s));
    const double seconds = meeting.duration();
    std::printf("audio: %.1f s, %lld words spoken by flite with noise; .m4a %s\n", seconds,
                static_cast<long long>(spoken),
                qPrintable(QLocale::c().formattedDataSize(QFileInfo(m4a).size())));

    TranscriptionService service;
    QElapsedTimer timer;
    timer.start();
    const qsizetype ours = QCoro::waitFor(transcribeWords(service, m4a));
    const double oursSeconds = timer.nsecsElapsed() / 1e9;

    QProcess continuous;
    timer.restart();
    continuous.start(u"pocketsphinx_continuous"_s,
                     {u"-infile"_s, wav, u"-hmm"_s, kModel + u"/en-us"_s, u"-lm"_s,
                      kModel + u"/en-us.lm.bin"_s, u"-dict"_s, kModel + u"/cmudict-en-us.dict"_s,
                      u"-logfn"_s, u"/dev/null"_s});
    if (!continuous.waitForFinished(-1) || continuous.exitCode() != 0) {
        std::fprintf(stderr, "pocketsphinx_continuous failed: %s\n", qPrintable(continuous.errorString()));
        return 1;
    }
    const double theirsSeconds = timer.nsecsElapsed() / 1e9;
    const qsizetype theirs = wordCount(QString::fromUtf8(continuous.readAllStandardOutput()));

    std::printf("TranscriptionService (.m4a, model load, decode, recognition): %6.1f s  RTF %.3f  %lld words\n",
                oursSeconds, oursSeconds / seconds, static_cast<long long>(ours));
    std::printf("pocketsphinx_continuous (.wav):                               %6.1f s  RTF %.3f  %lld words\n",
                theirsSeconds, theirsSeconds / seconds, static_cast<long long>(theirs));
    return 0;
}
