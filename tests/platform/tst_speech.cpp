/*
 * Runs the speech recognizer end to end on generated audio files, and tests SpeechAudioCutter on
 * synthetic samples. A recognition reports from worker threads through a handler. A shared Reports
 * object gathers those reports under a mutex and releases a semaphore on an ending report, meaning
 * an error or a final result. The tests then also wait until the task's state is completed. The
 * audio files are written once into a temporary folder before any test runs, and the environment
 * is reset before each test. The checks cover word timestamps across cut parts, unreadable files,
 * models per locale, cancel and stopAll.
 */
#include "SpeechAudio.h"
#include "TestEnvironment.h"

#include "platform/speech/SpeechAudioCutter.h"
#include "platform/speech/SpeechDecoder.h"
#include "platform/speech/SpeechRecognizer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPointF>
#include <QSemaphore>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

using namespace Qt::Literals::StringLiterals;
namespace ErrorCode = SpeechRecognitionErrorCode;
using vantrell::test::PausedMeeting;
using vantrell::test::RepeatedMeeting;
using vantrell::test::SpeechAudio;

namespace {
// One call of the handler, holding its result and error as they were passed.
struct Report
{
    std::optional<SpeechRecognitionResult> result;
    std::optional<SpeechRecognitionError> error;
};

// Collects what a task reports from its worker thread. Shared with the handler, which may still
// be returning when the test goes on.
struct Reports
{
    // Guards list, because the handler appends on a worker thread while the test reads.
    QMutex mutex;
    QList<Report> list;
    // Released once for each ending report; the test waits on it with tryAcquire.
    QSemaphore ended;

    // The lambda owns a shared_ptr, so Reports stays alive even if a worker is still inside the
    // handler when the test function returns.
    static SpeechResultHandler handler(const std::shared_ptr<Reports> &reports)
    {
        return [reports](const std::optional<SpeechRecognitionResult> &result,
                         const std::optional<SpeechRecognitionError> &error) {
            QMutexLocker lock(&reports->mutex);
            reports->list.append({result, error});
            // A non-final result is only recorded; an error or a final result also signals that
            // the request has ended.
            if (error || (result && result->isFinal))
                reports->ended.release();
        };
    }
};

// Runs one request to its end and returns every report it made.
QList<Report> recognise(SpeechRecognizer &recognizer, const QString &file)
{
    auto reports = std::make_shared<Reports>();
    const auto task = recognizer.recognitionTask({.audioFilePath = file}, Reports::handler(reports));
    // Waits up to two minutes. qFatal is used because QFAIL returns without a value and cannot sit
    // in a function that returns a list.
    if (!reports->ended.tryAcquire(1, 120000))
        qFatal("the recognition did not end");
    // The task is completed once its last report has returned and its decoders are done (one may
    // still be loading its model); nothing may follow.
    QDeadlineTimer deadline(120000);
    // Polled every 5 ms for up to two minutes.
    while (task->state() != SpeechRecognitionTask::State::completed && !deadline.hasExpired())
        QThread::msleep(5);
    if (task->state() != SpeechRecognitionTask::State::completed)
        qFatal("the recognition did not complete after its ending");
    // Taking the lock waits for any handler call that is still appending.
    QMutexLocker lock(&reports->mutex);
    return reports->list;
}

// The words' substrings, in order, for comparing transcripts.
QStringList texts(const QList<SpeechTranscriptionSegment> &words)
{
    QStringList out;
    for (const auto &w : words)
        out << w.substring;
    return out;
}

// Audio as stretches of speech and quiet, in seconds: "S2.5 Q1 S4".
struct Stretch
{
    bool speech;
    double seconds;
};

// For example, "S2.5 Q1 S4" gives {speech, 2.5}, {quiet, 1}, {speech, 4}. Any letter other than S
// counts as quiet, and an empty pattern gives no stretches.
QList<Stretch> stretches(const QString &pattern)
{
    QList<Stretch> out;
    for (const QString &item : pattern.split(u' ', Qt::SkipEmptyParts))
        out.append({item.front() == u'S', item.mid(1).toDouble()});
    return out;
}

// The timestamp of the first matching word, or -1 when the word is absent.
double timeOf(const QList<SpeechTranscriptionSegment> &words, const QString &word)
{
    for (const auto &w : words) {
        if (w.substring == word)
            return w.timestamp;
    }
    return -1;
}
}

class TestSpeech : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void recognisesSpeechWithTimes();
    void noiseAloneHasNoSpeech();
    void unreadableFilesFail_data();
    void unreadableFilesFail();
    void recognizerPerLocale_data();
    void recognizerPerLocale();
    void cutsAtPauses_data();
    void cutsAtPauses();
    void timesHoldAcrossParts();
    void cancelEndsAtOnce();
    void exitStopsRunningTasks();

private:
    QTemporaryDir m_audio;
    // Describes the written file together with the times of its two phrases.
    PausedMeeting m_meeting;
    // Six repetitions of the meeting.
    RepeatedMeeting m_repeated;
    // Minutes of it, for recognitions that are still running when they are stopped.
    RepeatedMeeting m_lengthy;
};

void TestSpeech::initTestCase()
{
    QVERIFY(m_audio.isValid());
    // Written once for all tests; write returns the file paths and phrase times that the checks
    // compare with.
    m_meeting = PausedMeeting::write(m_audio.path());
    m_repeated = RepeatedMeeting::write(m_audio.path(), u"repeated.m4a"_s, 6);
    m_lengthy = RepeatedMeeting::write(m_audio.path(), u"lengthy.m4a"_s, 30);
}

void TestSpeech::init()
{
    vantrell::test::TestEnvironment::reset();
}

void TestSpeech::recognisesSpeechWithTimes()
{
    auto recognizer = SpeechRecognizer::create(u"en-US"_s);
    QVERIFY(recognizer);
    const QList<Report> reports = recognise(*recognizer, m_meeting.speech);

    // The pause ends the first utterance, and the part after it is recognised apart: a
    // non-final result before the one final result.
    QVERIFY2(reports.size() >= 2, qPrintable(QString::number(reports.size())));
    for (qsizetype i = 0; i < reports.size(); ++i) {
        QVERIFY(!reports[i].error);
        QVERIFY(reports[i].result);
        // Only the last report is final.
        QCOMPARE(reports[i].result->isFinal, i == reports.size() - 1);
    }
    const QList<SpeechTranscriptionSegment> words = reports.last().result->segments;
    const QStringList heard = texts(words);
    // Each non-final result is a prefix of the final words.
    for (const Report &partial : reports.first(reports.size() - 1))
        QCOMPARE(texts(partial.result->segments), heard.first(partial.result->segments.size()));

    for (const char *word : {"meeting", "morning", "budget", "report", "team"})
        QVERIFY2(heard.contains(QLatin1String(word)), qPrintable(heard.join(u' ')));
    // No empty words, and no marker tokens starting with "<" or "[" or containing "(".
    for (const QString &word : heard)
        QVERIFY2(!word.isEmpty() && !word.contains(u'(') && !word.startsWith(u'<') && !word.startsWith(u'['),
                 qPrintable(word));

    for (qsizetype i = 1; i < words.size(); ++i)
        QVERIFY(words[i].timestamp >= words[i - 1].timestamp);
    // The first word comes within the first second, and the last word before the second phrase
    // ends.
    QVERIFY(words.first().timestamp < 1.0);
    QVERIFY(words.last().timestamp < m_meeting.second.end);
    // Times count from the start of the file: the phrase after the pause starts after it.
    for (const char *word : {"meeting", "morning"})
        QVERIFY2(timeOf(words, QLatin1String(word)) < m_meeting.first.end, word);
    for (const char *word : {"budget", "report", "team"})
        QVERIFY2(timeOf(words, QLatin1String(word)) > m_meeting.second.start,
                 qPrintable(u"%1 at %2, phrase from %3"_s.arg(QLatin1String(word))
                                .arg(timeOf(words, QLatin1String(word)))
                                .arg(m_meeting.second.start)));
}

void TestSpeech::noiseAloneHasNoSpeech()
{
    auto recognizer = SpeechRecognizer::create(u"en-US"_s);
    QVERIFY(recognizer);
    const QList<Report> reports = recognise(*recognizer, m_meeting.noise);
    // Noise alone gives a single report, an error, and no result.
    QCOMPARE(reports.size(), 1);
    QVERIFY(!reports[0].result);
    QVERIFY(reports[0].error);
    QCOMPARE(reports[0].error->code, 1110);
    QCOMPARE(reports[0].error->localizedDescription, u"No speech detected"_s);
}

void TestSpeech::unreadableFilesFail_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("cause");
    // Rows: a missing file; an empty file; 4096 identical bytes; and a WebVTT text file that opens
    // but holds no audio, so it fails at decoding rather than at opening.
    QTest::newRow("missing") << QByteArray() << false << int(ErrorCode::audioFileOpenFailed)
                             << u"No such file or directory"_s;
    QTest::newRow("empty") << QByteArray() << true << int(ErrorCode::audioFileOpenFailed) << u"Invalid data"_s;
    QTest::newRow("damaged") << QByteArray(4096, '\x5a') << true << int(ErrorCode::audioFileOpenFailed)
                             << u"Invalid data"_s;
    QTest::newRow("text") << QByteArray("WEBVTT\n\n00:00.000 --> 00:01.000\nhello\n") << true
                          << int(ErrorCode::audioDecodingFailed) << u"no audio"_s;
}

void TestSpeech::unreadableFilesFail()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(int, code);
    QFETCH(QString, cause);
    const QString path = m_audio.filePath(u"unreadable.m4a"_s);
    // Removed first so that a row never sees the file left by the row before it; the missing row
    // leaves no file at all.
    QFile::remove(path);
    if (exists) {
        // The QFile closes at the end of this block, so the content is on disk before recognition
        // starts.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    auto recognizer = SpeechRecognizer::create(u"en-US"_s);
    QVERIFY(recognizer);
    const QList<Report> reports = recognise(*recognizer, path);
    QCOMPARE(reports.size(), 1);
    QVERIFY(!reports[0].result);
    QVERIFY(reports[0].error);
    const SpeechRecognitionError error = *reports[0].error;
    QCOMPARE(error.code, code);
    QVERIFY2(error.localizedDescription.contains(cause), qPrintable(error.localizedDescription));
    // Never mistaken for audio without speech.
    QVERIFY(!error.localizedDescription.contains(u"No speech"_s));
    // The same check for the German wording of that message.
    QVERIFY(!error.localizedDescription.contains(u"kein Sprach"_s));
}

void TestSpeech::recognizerPerLocale_data()
{
    // installed names a model folder to create, where the suffix " incomplete" leaves out the
    // pronunciation dictionary. exists tells whether create() returns a recognizer, and available
    // what isAvailable() reports.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("available");
    QTest::newRow("US English") << u"en-US"_s << QString() << true << true;
    QTest::newRow("German, no model") << u"de-DE"_s << QString() << false << false;
    QTest::newRow("German model installed") << u"de-DE"_s << u"de-DE"_s << true << true;
    QTest::newRow("another locale's model") << u"fr-FR"_s << u"de-DE"_s << false << false;
    QTest::newRow("incomplete model") << u"de-DE"_s << u"de-DE incomplete"_s << true << false;
    // Even with a de-DE model installed, a locale written as a path gives no recognizer.
    QTest::newRow("path as locale") << u"../speech/de-DE"_s << u"de-DE"_s << false << false;
}

void TestSpeech::recognizerPerLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, installed);
    QFETCH(bool, exists);
    QFETCH(bool, available);
    if (!installed.isEmpty()) {
        // The README's layout, filled with the English model's files.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + u"/vantrell/speech/"_s + installed.section(u' ', 0, 0);
        QVERIFY(QDir().mkpath(folder));
        // The English model's files are linked under the names the folder uses, whatever the
        // locale; what is checked is the layout.
        const QString english = u"/usr/share/pocketsphinx/model/en-us"_s;
        QVERIFY(QFile::link(english + u"/en-us"_s, folder + u"/acoustic-model"_s));
        QVERIFY(QFile::link(english + u"/en-us.lm.bin"_s, folder + u"/language-model.lm.bin"_s));
        if (!installed.endsWith(u"incomplete"))
            QVERIFY(QFile::link(english + u"/cmudict-en-us.dict"_s, folder + u"/pronunciation.dict"_s));
    }

    auto recognizer = SpeechRecognizer::create(locale);
    QCOMPARE(bool(recognizer), exists);
    if (!recognizer)
        return;
    QCOMPARE(recognizer->localeIdentifier(), locale);
    QVERIFY(recognizer->supportsOnDeviceRecognition());
    QCOMPARE(recognizer->isAvailable(), available);
    // A recognizer without a usable model is still created; recognising then gives
    // speechModelLoadFailed as its only report.
    if (!available) {
        const QList<Report> reports = recognise(*recognizer, m_meeting.noise);
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports[0].error);
        QCOMPARE(reports[0].error->code, int(ErrorCode::speechModelLoadFailed));
    }
}

void TestSpeech::cutsAtPauses_data()
{
    QTest::addColumn<QString>("audio");
    // Where each cut may lie, in seconds; every cut must lie in quiet.
    QTest::addColumn<QList<QPointF>>("cuts");
    QTest::newRow("short: one part") << u"S3 Q1 S2"_s << QList<QPointF>{};
    // Pauses lie at 3, 6.5, 10 and 13.5 s; only the one at 10 to 10.5 s is cut.
    QTest::newRow("pauses before the shortest part are passed over")
        << u"S3 Q0.5 S3 Q0.5 S3 Q0.5 S3"_s << QList<QPointF>{{10, 10.5}};
    QTest::newRow("a cut in the pause, ahead of the next phrase") << u"S8 Q3 S5"_s << QList<QPointF>{{8, 10.5}};
    QTest::newRow("one cut per pause once parts are long enough")
        << u"S9 Q0.6 S9 Q0.6 S9 Q0.6 S2"_s << QList<QPointF>{{9, 9.6}, {18.6, 19.2}, {28.2, 28.8}};
    // One cut after the speech, ending at 9 s, and another about a minute later, inside the
    // silence.
    QTest::newRow("a long silence is cut without waiting for speech")
        << u"S9 Q100"_s << QList<QPointF>{{9, 11}, {69, 71}};
    // With no quiet at all, the cuts fall exactly at 60 s and 120 s.
    QTest::newRow("speech without a pause is cut at the longest part")
        << u"S150"_s << QList<QPointF>{{60, 60}, {120, 120}};
    QTest::newRow("nothing") << QString() << QList<QPointF>{};
}

void TestSpeech::cutsAtPauses()
{
    QFETCH(QString, audio);
    QFETCH(QList<QPointF>, cuts);
    constexpr int rate = SpeechDecoder::sampleRate;
    // Quiet is 0, speech 1000; the stand-in detection hears a block as the detector hears its
    // end, some frames late.
    std::vector<int16_t> samples;
    for (const Stretch &stretch : stretches(audio))
        samples.insert(samples.end(), size_t(stretch.seconds * rate), stretch.speech ? 1000 : 0);
    int lateBlocks = 0;
    bool heard = false;
    // A block counts as speech when its last sample is non-zero. heard flips only after three
    // blocks in a row disagree with it, and any agreeing block resets the count. Starting from
    // quiet, three speech blocks give lateBlocks 1, 2, 3, and heard becomes true on the third.
    SpeechAudioCutter cutter([&](std::span<const int16_t> block) {
        const bool now = block.back() != 0;
        lateBlocks = now == heard ? 0 : lateBlocks + 1;
        if (lateBlocks >= 3)
            heard = now;
        return heard;
    });

    // Fed in uneven pieces, as decoded packets come.
    std::vector<SpeechAudioCutter::Part> parts;
    // Pieces of 1234 samples with a shorter last one; 10000 samples, for example, give 8 full
    // pieces and one of 128.
    for (size_t at = 0; at < samples.size(); at += 1234)
        cutter.append(std::span(samples).subspan(at, std::min<size_t>(1234, samples.size() - at)), parts);
    // finish() hands back whatever remains as the last part; a second call returns nothing.
    if (auto last = cutter.finish())
        parts.push_back(std::move(*last));
    QVERIFY(!cutter.finish());

    // Together the parts are the audio, in order, nothing lost or doubled.
    std::vector<int16_t> joined;
    for (const SpeechAudioCutter::Part &part : parts) {
        // Each part starts where the ones before it end, counting from sample 0.
        QCOMPARE(part.firstSample, int64_t(joined.size()));
        QVERIFY(!part.samples.empty());
        QVERIFY(int64_t(part.samples.size()) <= SpeechAudioCutter::defaultLimits.longest);
        joined.insert(joined.end(), part.samples.begin(), part.samples.end());
    }
    QVERIFY(joined == samples);

    // No audio gives no parts at all; otherwise there is one part more than there are cuts.
    QCOMPARE(qsizetype(parts.size()), samples.empty() ? 0 : cuts.size() + 1);
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        // Cut i is where part i + 1 begins.
        const int64_t at = parts[size_t(i) + 1].firstSample;
        QVERIFY2(at >= cuts[i].x() * rate && at <= cuts[i].y() * rate,
                 qPrintable(u"cut %1 at %2 s"_s.arg(i).arg(double(at) / rate)));
        // A cut given as a range must land on a quiet sample; an exact cut lies inside speech and
        // is not checked for quiet.
        if (cuts[i].x() != cuts[i].y())
            QCOMPARE(samples[size_t(at)], int16_t(0));
    }
}

void TestSpeech::timesHoldAcrossParts()
{
    // Over a minute with a pause every few seconds: several parts, recognised side by side.
    auto recognizer = SpeechRecognizer::create(u"en-US"_s);
    QVERIFY(recognizer);
    const QList<Report> reports = recognise(*recognizer, m_repeated.file);
    QVERIFY(reports.last().result && reports.last().result->isFinal);
    const QList<SpeechTranscriptionSegment> words = reports.last().result->segments;

    // Every word lies in a phrase of its repetition, and each phrase is heard in each one.
    QSet<QString> heard[2][6];
    for (qsizetype i = 0; i < words.size(); ++i) {
        const SpeechTranscriptionSegment &word = words[i];
        if (i)
            QVERIFY(word.timestamp >= words[i - 1].timestamp);
        // With a period of 11 s, for example, a word at 25.2 s falls in round 2 at 3.2 s into it.
        const int round = int(word.timestamp / m_repeated.period);
        const double at = word.timestamp - round * m_repeated.period;
        int phrase = -1;
        for (const auto &[p, span] : {std::pair{0, m_repeated.first}, std::pair{1, m_repeated.second}}) {
            // Each phrase is allowed 0.3 s on either side; if the widened spans overlap, the
            // second phrase wins.
            if (at >= span.start - 0.3 && at <= span.end + 0.3)
                phrase = p;
        }
        // A word past the sixth repetition, or outside both phrases, fails the test.
        QVERIFY2(round < 6 && phrase >= 0, qPrintable(u"\"%1\" at %2 s"_s.arg(word.substring).arg(word.timestamp)));
        heard[phrase][round].insert(word.substring);
    }
    for (int round = 0; round < 6; ++round) {
        QVERIFY2(heard[0][round].contains(u"meeting"_s), qPrintable(QString::number(round)));
        QVERIFY2(heard[1][round].contains(u"budget"_s), qPrintable(QString::number(round)));
    }

    // The words arrive in time order: each non-final result begins the final one and grows on
    // the one before. How many come depends on how the decoders' parts happen to finish
    // together, so only that there are some is fixed.
    QVERIFY(reports.size() > 1);
    qsizetype before = 0;
    for (const Report &partial : reports.first(reports.size() - 1)) {
        QVERIFY(!partial.error && partial.result && !partial.result->isFinal);
        // Each non-final result has more words than the one before it.
        QVERIFY(partial.result->segments.size() > before);
        before = partial.result->segments.size();
        QCOMPARE(texts(partial.result->segments), texts(words).first(partial.result->segments.size()));
    }
}

void TestSpeech::cancelEndsAtOnce()
{
    auto recognizer = SpeechRecognizer::create(u"en-US"_s);
    QVERIFY(recognizer);
    auto reports = std::make_shared<Reports>();
    QSemaphore firstWords;
    const SpeechResultHandler collect = Reports::handler(reports);
    const auto task = recognizer->recognitionTask({.audioFilePath = m_lengthy.file},
                                                  [&, collect](const auto &result, const auto &error) {
                                                      collect(result, error);
                                                      if (result && !result->isFinal)
                                                          firstWords.release();
                                                  });
    // Under way: words came back already, minutes of audio are still to come.
    QVERIFY(firstWords.tryAcquire(1, 120000));
    // Cancelled while minutes of audio are still to be decoded.
    task->cancel();
    QVERIFY(reports->ended.tryAcquire(1, 120000));
    // Complete once its decoders are done: one may still be loading its model.
    QTRY_COMPARE_WITH_TIMEOUT(task->state(), SpeechRecognitionTask::State::completed, 120000);

    QMutexLocker lock(&reports->mutex);
    // The cancel error is the last report; everything before it is a non-final result, so no final
    // result came first.
    const Report last = reports->list.last();
    QVERIFY(!last.result);
    QVERIFY(last.error);
    QCOMPARE(last.error->code, int(ErrorCode::recognitionCancelled));
    QCOMPARE(last.error->localizedDescription, u"Recognition cancelled"_s);
    for (const Report &report : reports->list.first(reports->list.size() - 1))
        QVERIFY(!report.error && !report.result->isFinal);
}

void TestSpeech::exitStopsRunningTasks()
{
    // Quitting waits for the recognition threads as the application object goes away: a long
    // recording must not hold it up.
    auto recognizer = SpeechRecognizer::create(u"en-US"_s);
    QVERIFY(recognizer);

    auto reports = std::make_shared<Reports>();
    const auto task = recognizer->recognitionTask({.audioFilePath = m_lengthy.file}, Reports::handler(reports));
    // Waits until the task has left starting, so that stopAll meets a running task.
    QTRY_VERIFY_WITH_TIMEOUT(task->state() != SpeechRecognitionTask::State::starting, 120000);
    SpeechRecognitionTask::stopAll();
    QVERIFY(reports->ended.tryAcquire(1, 120000));
    // Complete once its decoders are done: one may still be loading its model.
    QTRY_COMPARE_WITH_TIMEOUT(task->state(), SpeechRecognitionTask::State::completed, 120000);
    {
        QMutexLocker lock(&reports->mutex);
        QVERIFY(reports->list.last().error);
        // Stopped gives its own code, distinct from recognitionCancelled.
        QCOMPARE(reports->list.last().error->code, int(ErrorCode::recognitionStopped));
    }

    // Tasks started afterwards run to their end.
    const QList<Report> later = recognise(*recognizer, m_meeting.noise);
    QCOMPARE(later.size(), 1);
    QCOMPARE(later[0].error->code, int(ErrorCode::noSpeech));
}

VANTRELL_TEST_MAIN(TestSpeech)
#include "tst_speech.moc"
