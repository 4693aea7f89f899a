// Wall time, processor time, word error rate and peak memory of transcribing a meeting of
// sentences none of the project's tuning used (picked from the licence texts every Debian system
// ships), spoken by flite's voices at varied speeds and pitches over a room's noise of varied
// loudness, next to pocketsphinx_continuous on the same audio as a 16 kHz WAV. Each round speaks
// a new meeting (the seed is printed; --seed N repeats a run), and the two take turns (ours,
// theirs; theirs, ours; ...) on the same cores; as the machine is and with two busy loops per
// core on top. The word error rate counts substituted, missing and added words against the
// spoken text.
// Prints; run from the build folder: bench/bench_transcription [--seed N]
#include "BenchRuns.h"
#include "SpeechAudio.h"
#include "SpokenSentences.h"
#include "TestEnvironment.h"

#include "platform/speech/SpeechPartQueue.h"
#include "workflow/TranscriptionService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::SpeechAudio;

namespace {
// flite's English voices (awb_time says only the time).
const QStringList kVoices = {u"rms"_s, u"slt"_s, u"awb"_s, u"kal16"_s, u"kal"_s};
constexpr double kMinutes = 3;
constexpr int kRounds = 2;
const QString kModel = u"/usr/share/pocketsphinx/model/en-us"_s;

// Lower-case words without punctuation: "o'clock" stays one word.
QStringList wordsOf(const QString &text)
{
    QString plain = text.toLower();
    plain.replace(QRegularExpression(u"[^a-z' ]+"_s), u" "_s);
    return plain.split(u' ', Qt::SkipEmptyParts);
}

// Substitutions, deletions and insertions that turn the reference into the hypothesis, per
// reference word, in percent.
double wordErrorRate(const QStringList &reference, const QStringList &hypothesis)
{
    std::vector<qsizetype> previous(size_t(hypothesis.size()) + 1);
    std::vector<qsizetype> current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = qsizetype(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= hypothesis.size(); ++j) {
            const qsizetype substitution = previous[size_t(j) - 1] + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1);
            current[size_t(j)] = std::min({substitution, previous[size_t(j)] + 1, current[size_t(j) - 1] + 1});
        }
        std::swap(previous, current);
    }
    return 100.0 * double(previous.back()) / double(reference.size());
}

// The largest resident size this process has had, in MB.
double peakResidentMB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Lets peakResidentMB() count from now on.
void resetPeakResident()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QCoro::Task<QString> transcribeText(TranscriptionService &service, QString file)
{
    QList<TranscriptSegment> lines = co_await service.transcribe(file, TranscriptionLanguage::english);
    QStringList texts;
    for (const TranscriptSegment &line : lines)
        texts << line.text;
    co_return texts.join(u' ');
}

// A meeting spoken anew from the random generator, as a WAV and as the recorder's .m4a.
struct Meeting
{
    QStringList spoken;
    double seconds = 0;
    QString wav;
    QString m4a;
    QStringList voices;
};

Meeting speak(const QString &folder, const QStringList &sentences, QRandomGenerator &random)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    Meeting meeting;
    SpeechAudio audio(folder);
    QString voice;
    QStringList options;
    for (int i = 0; audio.duration() < kMinutes * 60; ++i) {
        // A speaker says a sentence or two before the next one takes over, at a speed and pitch
        // of their own.
        if (i == 0 || random.bounded(2) == 0) {
            voice = kVoices[random.bounded(int(kVoices.size()))];
            options = {u"--setf"_s, u"duration_stretch=%1"_s.arg(0.85 + random.bounded(0.4), 0, 'f', 2), u"--setf"_s,
                       u"int_f0_target_mean=%1"_s.arg(90 + random.bounded(110))};
            meeting.voices << voice + u' ' + options[1] + u' ' + options[3];
        }
        const QString sentence = sentences[random.bounded(int(sentences.size()))];
        audio.say(sentence, voice, options);
        meeting.spoken += wordsOf(sentence);
        audio.pause(0.3 + random.bounded(1.5));
    }
    // A room's noise under the speech, of a loudness of its own each time.
    const QString quiet = audio.writeWav(u"quiet.wav"_s);
    const QString noise = QDir(folder).filePath(u"room.wav"_s);
    meeting.wav = QDir(folder).filePath(u"meeting.wav"_s);
    SpeechAudio::run(u"sox"_s,
                     {u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, noise, u"synth"_s,
                      QString::number(audio.duration()), random.bounded(2) ? u"pinknoise"_s : u"brownnoise"_s, u"vol"_s,
                      QString::number(0.01 + random.bounded(0.03), 'f', 3)});
    SpeechAudio::run(u"sox"_s, {u"-m"_s, quiet, noise, meeting.wav});
    meeting.m4a = SpeechAudio::encodeM4a(meeting.wav, QDir(folder).filePath(u"meeting.m4a"_s));
    meeting.seconds = audio.duration();
    return meeting;
}

struct Run
{
    double wall = 0;
    double cpu = 0;
    double peak = 0; // MB
    double wer = 0;
};

Run ours(const Meeting &meeting)
{
    resetPeakResident();
    TranscriptionService service;
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = bench::cpuSeconds(RUSAGE_SELF);
    const QString text = QCoro::waitFor(transcribeText(service, meeting.m4a));
    return {timer.nsecsElapsed() / 1e9, bench::cpuSeconds(RUSAGE_SELF) - cpuBefore, peakResidentMB(),
            wordErrorRate(meeting.spoken, wordsOf(text))};
}

// Under /usr/bin/time for its processor time and peak memory.
Run theirs(const Meeting &meeting)
{
    QProcess continuous;
    continuous.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    continuous.start(u"/usr/bin/time"_s,
                     {u"-f"_s, u"usage %U %S %M"_s, u"pocketsphinx_continuous"_s, u"-infile"_s, meeting.wav, u"-hmm"_s,
                      kModel + u"/en-us"_s, u"-lm"_s, kModel + u"/en-us.lm.bin"_s, u"-dict"_s,
                      kModel + u"/cmudict-en-us.dict"_s, u"-logfn"_s, u"/dev/null"_s});
    if (!continuous.waitForFinished(-1) || continuous.exitCode() != 0) {
        std::fprintf(stderr, "pocketsphinx_continuous failed: %s\n", qPrintable(continuous.errorString()));
        return {-1, -1, -1, -1};
    }
    Run run;
    run.wall = timer.nsecsElapsed() / 1e9;
    for (const QByteArray &line : continuous.readAllStandardError().split('\n')) {
        if (line.startsWith("usage ")) {
            const QList<QByteArray> parts = line.split(' ');
            run.cpu = parts.value(1).toDouble() + parts.value(2).toDouble();
            run.peak = parts.value(3).toDouble() / 1024;
        }
    }
    run.wer = wordErrorRate(meeting.spoken, wordsOf(QString::fromUtf8(continuous.readAllStandardOutput())));
    return run;
}

void measure(const char *condition, const QString &folder, const QStringList &sentences, QRandomGenerator &random)
{
    std::printf("%s (load average %s at the start), %d rounds of a new meeting each:\n", condition,
                bench::loadAverage().constData(), kRounds);
    QList<Run> ourRuns, theirRuns;
    const auto print = [](const char *who, const Run &run, const Meeting &meeting) {
        std::printf("    %-40s %6.1f s wall  RTF %.3f  processor %6.1f s  peak %5.0f MB  WER %5.1f %%  (load average "
                    "%s)\n",
                    who, run.wall, run.wall / meeting.seconds, run.cpu, run.peak, run.wer,
                    bench::loadAverage().constData());
    };
    for (int round = 0; round < kRounds; ++round) {
        const Meeting meeting = speak(folder, sentences, random);
        std::printf("  round %d: %.1f s of audio, %lld words, speakers: %s\n", round + 1, meeting.seconds,
                    static_cast<long long>(meeting.spoken.size()), qPrintable(meeting.voices.join(u", "_s)));
        // Ours first in even rounds, theirs first in odd ones.
        for (int side = 0; side < 2; ++side) {
            if ((side + round) % 2 == 0) {
                ourRuns << ours(meeting);
                print("TranscriptionService (.m4a, model load)", ourRuns.last(), meeting);
            } else {
                theirRuns << theirs(meeting);
                print("pocketsphinx_continuous (.wav)", theirRuns.last(), meeting);
            }
        }
    }
    const auto median = [](const QList<Run> &runs, double Run::*field) {
        QList<double> values;
        for (const Run &run : runs)
            values << run.*field;
        return bench::spreadOf(values).median;
    };
    const double wall = median(ourRuns, &Run::wall) / median(theirRuns, &Run::wall);
    const double cpu = median(ourRuns, &Run::cpu) / median(theirRuns, &Run::cpu);
    const double peak = median(ourRuns, &Run::peak) / median(theirRuns, &Run::peak);
    std::printf("  medians, ours / pocketsphinx_continuous (%d decoders): wall %.2f x (target <= 0.35), processor "
                "%.2f x, peak memory %.2f x (%.0f / %.0f MB), WER %+.1f points (target <= +1)\n",
                SpeechPartQueue::maxWorkers(), wall, cpu, peak, median(ourRuns, &Run::peak),
                median(theirRuns, &Run::peak), median(ourRuns, &Run::wer) - median(theirRuns, &Run::wer));
}
}

int main(int argc, char *argv[])
{
    vantrell::test::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"com.vantrell.app.Transcription.info=false"_s);

    const qsizetype seedAt = app.arguments().indexOf(u"--seed"_s);
    const quint32 seed =
        seedAt > 0 ? app.arguments().value(seedAt + 1).toUInt() : QRandomGenerator::system()->generate();
    QRandomGenerator random(seed);
    const QStringList sentences = bench::speakableSentences();
    if (sentences.size() < 100) {
        std::fprintf(stderr, "too few sentences in %s\n", qPrintable(bench::kSentenceTexts.join(u", "_s)));
        return 1;
    }
    QTemporaryDir folder;
    std::printf("seed %u; %lld sentences to pick from; %.0f minutes of audio per round, 16 kHz, AAC for ours; %d "
                "cores\n",
                seed, static_cast<long long>(sentences.size()), kMinutes, QThread::idealThreadCount());
    measure("as the machine is", folder.filePath(u"meeting"_s), sentences, random);
    bench::BusyLoops busy(2 * QThread::idealThreadCount());
    measure("with two busy loops per core", folder.filePath(u"meeting"_s), sentences, random);
    return 0;
}
