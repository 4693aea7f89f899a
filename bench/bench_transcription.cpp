// Wall time, word error rate and peak memory of transcribing an eleven-minute meeting spoken by
// flite, next to pocketsphinx_continuous on the same audio as a 16 kHz WAV in the same run. The
// word error rate counts substituted, missing and added words against the spoken text.
// Prints; run from the build folder: bench/bench_transcription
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
constexpr double kMinutes = 11;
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

QByteArray loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?\n");
}

QCoro::Task<QString> transcribeText(TranscriptionService &service, QString file)
{
    QList<TranscriptSegment> lines = co_await service.transcribe(file, TranscriptionLanguage::english);
    QStringList texts;
    for (const TranscriptSegment &line : lines)
        texts << line.text;
    co_return texts.join(u' ');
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
    for (int i = 0; meeting.duration() < kMinutes * 60; ++i) {
        const QString sentence = kMeeting[i % kMeeting.size()];
        meeting.say(sentence);
        spoken += wordsOf(sentence);
        meeting.pause(0.5 + (i % 4) * 0.5);
    }
    const QString wav = meeting.writeWav(u"meeting.wav"_s);
    const QString m4a = SpeechAudio::encodeM4a(wav, folder.filePath(u"meeting.m4a"_s));
    const double seconds = meeting.duration();
    std::printf("audio: %.1f s, %lld words spoken by flite with noise; .m4a %s; %d cores\n", seconds,
                static_cast<long long>(spoken.size()),
                qPrintable(QLocale::c().formattedDataSize(QFileInfo(m4a).size())), QThread::idealThreadCount());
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

    QProcess continuous;
    const double theirsCpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    timer.restart();
    continuous.start(u"pocketsphinx_continuous"_s,
                     {u"-infile"_s, wav, u"-hmm"_s, kModel + u"/en-us"_s, u"-lm"_s, kModel + u"/en-us.lm.bin"_s,
                      u"-dict"_s, kModel + u"/cmudict-en-us.dict"_s, u"-logfn"_s, u"/dev/null"_s});
    if (!continuous.waitForFinished(-1) || continuous.exitCode() != 0) {
        std::fprintf(stderr, "pocketsphinx_continuous failed: %s\n", qPrintable(continuous.errorString()));
        return 1;
    }
    const double theirsSeconds = timer.nsecsElapsed() / 1e9;
    const double theirsCpu = cpuSeconds(RUSAGE_CHILDREN) - theirsCpuBefore;
    const QString theirs = QString::fromUtf8(continuous.readAllStandardOutput());

    const double oursWer = wordErrorRate(spoken, wordsOf(ours));
    const double theirsWer = wordErrorRate(spoken, wordsOf(theirs));
    std::printf("TranscriptionService (.m4a, model load, decode, %d decoders): %6.1f s  RTF %.3f  WER %5.1f %%  peak "
                "%.0f MB (%.0f MB before)\n",
                SpeechPartQueue::maxWorkers(), oursSeconds, oursSeconds / seconds, oursWer, oursPeak, residentBefore);
    std::printf("pocketsphinx_continuous (.wav):                               %6.1f s  RTF %.3f  WER %5.1f %%\n",
                theirsSeconds, theirsSeconds / seconds, theirsWer);
    std::printf("time %.2f x pocketsphinx_continuous (target <= 0.35), WER %+.1f points (target <= +1)\n",
                oursSeconds / theirsSeconds, oursWer - theirsWer);
    // On a busy machine the decoders get less than a core each: the processor time shows it.
    std::printf("processor time: ours %.1f s (%.1f cores busy on average), pocketsphinx_continuous %.1f s (%.2f "
                "cores); load average %s",
                oursCpu, oursCpu / oursSeconds, theirsCpu, theirsCpu / theirsSeconds, loadAverage().constData());
    // With a free core each, the busiest decoder and the rest of the work set the wall time.
    if (!decoders.empty()) {
        const double busiest = *std::max_element(decoders.begin(), decoders.end());
        std::printf("decoder threads: %zu, processor time each:", decoders.size());
        for (const double d : decoders)
            std::printf(" %.1f s", d);
        std::printf("; busiest plus the rest of ours: %.1f s = %.2f x pocketsphinx_continuous's processor time\n",
                    busiest + (oursCpu - std::accumulate(decoders.begin(), decoders.end(), 0.0)),
                    (busiest + oursCpu - std::accumulate(decoders.begin(), decoders.end(), 0.0)) / theirsCpu);
    }
    return 0;
}
