// Wall time, processor time, word error rate and peak memory of transcribing an eight-minute
// meeting of varied sentences spoken by four flite voices over a room's noise, next to
// pocketsphinx_continuous on the same audio as a 16 kHz WAV in the same run; as the machine is
// and with 16 busy loops on top. The word error rate counts substituted, missing and added words
// against the spoken text.
// Prints; run from the build folder: bench/bench_transcription
#include "BenchRuns.h"
#include "SpeechAudio.h"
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
#include <numeric>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::SpeechAudio;

namespace {
// A meeting of varied sentences: each is put together from these parts with a fixed seed, so the
// run is the same every time and hardly a sentence repeats.
const QStringList kWho = {u"the marketing team"_s, u"our sales people"_s,    u"customer support"_s, u"the board"_s,
                          u"my manager"_s,         u"the new developer"_s,   u"finance"_s,          u"everyone here"_s,
                          u"the project lead"_s,   u"two of our partners"_s, u"the design group"_s, u"john"_s};
const QStringList kDoes = {u"will present"_s,  u"needs to review"_s, u"has finished"_s,     u"wants to change"_s,
                           u"should update"_s, u"asked about"_s,     u"is worried about"_s, u"can take over"_s,
                           u"will send out"_s, u"agreed on"_s,       u"did not approve"_s,  u"is still working on"_s};
const QStringList kWhat = {u"the budget for the third quarter"_s,
                           u"the release plan"_s,
                           u"the hiring numbers"_s,
                           u"the new office layout"_s,
                           u"the training program"_s,
                           u"the customer survey"_s,
                           u"the travel policy"_s,
                           u"the contract with the vendor"_s,
                           u"the project schedule"_s,
                           u"the security review"_s,
                           u"the sales report"_s,
                           u"the price of the service"_s};
const QStringList kWhen = {u"before friday"_s,       u"next week"_s,          u"by the end of the month"_s,
                           u"tomorrow morning"_s,    u"after the holidays"_s, u"in march"_s,
                           u"at the next meeting"_s, u"this afternoon"_s,     u"as soon as possible"_s};
// Several speakers: flite's US English voices.
const QStringList kVoices = {u"rms"_s, u"slt"_s, u"awb"_s, u"kal16"_s};
constexpr double kMinutes = 8;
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

// CPU seconds this process, or the children it waited for, have used.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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

// The processor seconds of each living thread with that name.
std::vector<double> threadCpuSeconds(const QByteArray &name)
{
    std::vector<double> seconds;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    for (const QString &task : QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(u"/proc/self/task/%1/comm"_s.arg(task));
        QFile stat(u"/proc/self/task/%1/stat"_s.arg(task));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name || !stat.open(QIODevice::ReadOnly))
            continue;
        // utime and stime are the 12th and 13th fields after the name in parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            seconds.push_back((fields[11].toDouble() + fields[12].toDouble()) / ticks);
    }
    return seconds;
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

void measure(const char *condition, const QStringList &spoken, double seconds, const QString &m4a, const QString &wav)
{
    resetPeakResident();
    const double residentBefore = peakResidentMB();

    TranscriptionService service;
    QElapsedTimer timer;
    timer.start();
    const double oursCpuBefore = cpuSeconds(RUSAGE_SELF);
    const QString ours = QCoro::waitFor(transcribeText(service, m4a));
    const double oursSeconds = timer.nsecsElapsed() / 1e9;
    const double oursCpu = cpuSeconds(RUSAGE_SELF) - oursCpuBefore;
    // Read while the pool's threads still live.
    const std::vector<double> decoders = threadCpuSeconds("speech decoders");
    const double oursPeak = peakResidentMB();

    // Under /usr/bin/time for its processor time and peak memory.
    QProcess continuous;
    continuous.setProcessChannelMode(QProcess::SeparateChannels);
    timer.restart();
    continuous.start(u"/usr/bin/time"_s,
                     {u"-f"_s, u"usage %U %S %M"_s, u"pocketsphinx_continuous"_s, u"-infile"_s, wav, u"-hmm"_s,
                      kModel + u"/en-us"_s, u"-lm"_s, kModel + u"/en-us.lm.bin"_s, u"-dict"_s,
                      kModel + u"/cmudict-en-us.dict"_s, u"-logfn"_s, u"/dev/null"_s});
    if (!continuous.waitForFinished(-1) || continuous.exitCode() != 0) {
        std::fprintf(stderr, "pocketsphinx_continuous failed: %s\n", qPrintable(continuous.errorString()));
        return;
    }
    const double theirsSeconds = timer.nsecsElapsed() / 1e9;
    double theirsCpu = 0;
    double theirsPeak = 0;
    for (const QByteArray &line : continuous.readAllStandardError().split('\n')) {
        if (line.startsWith("usage ")) {
            const QList<QByteArray> parts = line.split(' ');
            theirsCpu = parts.value(1).toDouble() + parts.value(2).toDouble();
            theirsPeak = parts.value(3).toDouble() / 1024;
        }
    }
    const QString theirs = QString::fromUtf8(continuous.readAllStandardOutput());

    const double oursWer = wordErrorRate(spoken, wordsOf(ours));
    const double theirsWer = wordErrorRate(spoken, wordsOf(theirs));
    std::printf("%s (load average %s):\n", condition, bench::loadAverage().constData());
    std::printf("  TranscriptionService (.m4a, model load, decode, %d decoders): %6.1f s wall  RTF %.3f  WER %5.1f %%  "
                "processor %6.1f s  peak %.0f MB (%.0f MB before)\n",
                SpeechPartQueue::maxWorkers(), oursSeconds, oursSeconds / seconds, oursWer, oursCpu, oursPeak,
                residentBefore);
    std::printf("  pocketsphinx_continuous (.wav):                               %6.1f s wall  RTF %.3f  WER %5.1f %%  "
                "processor %6.1f s  peak %.0f MB\n",
                theirsSeconds, theirsSeconds / seconds, theirsWer, theirsCpu, theirsPeak);
    std::printf("  time %.2f x pocketsphinx_continuous (target <= 0.35), WER %+.1f points (target <= +1)\n",
                oursSeconds / theirsSeconds, oursWer - theirsWer);
    // On a busy machine the decoders get less than a core each: the processor time shows it.
    std::printf("  cores busy on average: ours %.1f, pocketsphinx_continuous %.2f\n", oursCpu / oursSeconds,
                theirsCpu / theirsSeconds);
    // With a free core each, the busiest decoder and the rest of the work set the wall time.
    if (!decoders.empty()) {
        const double busiest = *std::max_element(decoders.begin(), decoders.end());
        std::printf("  decoder threads: %zu, processor time each:", decoders.size());
        for (const double d : decoders)
            std::printf(" %.1f s", d);
        std::printf("; busiest plus the rest of ours: %.1f s = %.2f x pocketsphinx_continuous's processor time\n",
                    busiest + (oursCpu - std::accumulate(decoders.begin(), decoders.end(), 0.0)),
                    (busiest + oursCpu - std::accumulate(decoders.begin(), decoders.end(), 0.0)) / theirsCpu);
    }
}
}

int main(int argc, char *argv[])
{
    vantrell::test::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"com.vantrell.app.Transcription.info=false"_s);

    QTemporaryDir folder;
    SpeechAudio meeting(folder.path());
    QStringList spoken;
    QRandomGenerator random(31);
    const auto any = [&](const QStringList &parts) { return parts[random.bounded(int(parts.size()))]; };
    for (int i = 0; meeting.duration() < kMinutes * 60; ++i) {
        const QString sentence = any(kWho) + u' ' + any(kDoes) + u' ' + any(kWhat) + u' ' + any(kWhen);
        // A speaker says a sentence or two before the next one takes over.
        meeting.say(sentence, kVoices[(i / 2) % kVoices.size()]);
        spoken += wordsOf(sentence);
        meeting.pause(0.4 + random.bounded(1.6));
    }
    // A room's noise under the speech, well above the little the recogniser needs.
    const QString quiet = meeting.writeWav(u"quiet.wav"_s);
    const QString noise = folder.filePath(u"room.wav"_s);
    const QString wav = folder.filePath(u"meeting.wav"_s);
    SpeechAudio::run(u"sox"_s,
                     {u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, noise, u"synth"_s,
                      QString::number(meeting.duration()), u"pinknoise"_s, u"vol"_s, u"0.02"_s});
    SpeechAudio::run(u"sox"_s, {u"-m"_s, quiet, noise, wav});
    const QString m4a = SpeechAudio::encodeM4a(wav, folder.filePath(u"meeting.m4a"_s));
    const double seconds = meeting.duration();
    std::printf("audio: %.1f s, %lld words of varied sentences, %lld voices of flite, with a room's noise; .m4a "
                "%s; %d cores\n",
                seconds, static_cast<long long>(spoken.size()), static_cast<long long>(kVoices.size()),
                qPrintable(QLocale::c().formattedDataSize(QFileInfo(m4a).size())), QThread::idealThreadCount());
    measure("as the machine is", spoken, seconds, m4a, wav);
    bench::BusyLoops busy(16);
    measure("with 16 busy loops", spoken, seconds, m4a, wav);
    return 0;
}
