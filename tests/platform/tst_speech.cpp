#include "SpeechAudio.h"
#include "TestEnvironment.h"

#include "platform/speech/SpeechRecognizer.h"

#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QMutex>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

using namespace Qt::Literals::StringLiterals;
namespace ErrorCode = SpeechRecognitionErrorCode;
using vantrell::test::PausedMeeting;
using vantrell::test::SpeechAudio;

namespace {
struct Report
{
    std::optional<SpeechRecognitionResult> result;
    std::optional<SpeechRecognitionError> error;
};

// Collects what a task reports from its worker thread. Shared with the handler, which may still
// be returning when the test goes on.
struct Reports
{
    QMutex mutex;
    QList<Report> list;
    QSemaphore ended;

    static SpeechResultHandler handler(const std::shared_ptr<Reports> &reports)
    {
        return [reports](const std::optional<SpeechRecognitionResult> &result,
                         const std::optional<SpeechRecognitionError> &error) {
            QMutexLocker lock(&reports->mutex);
            reports->list.append({result, error});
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
    if (!reports->ended.tryAcquire(1, 120000))
        qFatal("the recognition did not end");
    // The task is completed once its last report has returned; nothing may follow.
    QDeadlineTimer deadline(5000);
    while (task->state() != SpeechRecognitionTask::State::completed && !deadline.hasExpired())
        QThread::msleep(5);
    if (task->state() != SpeechRecognitionTask::State::completed)
        qFatal("the recognition did not complete after its ending");
    QMutexLocker lock(&reports->mutex);
    return reports->list;
}

QStringList texts(const QList<SpeechTranscriptionSegment> &words)
{
    QStringList out;
    for (const auto &w : words)
        out << w.substring;
    return out;
}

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
    void exitStopsRunningTasks();

private:
    QTemporaryDir m_audio;
    PausedMeeting m_meeting;
};

void TestSpeech::initTestCase()
{
    QVERIFY(m_audio.isValid());
    m_meeting = PausedMeeting::write(m_audio.path());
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

    // The pause ends the first utterance: a non-final result before the one final result.
    QVERIFY2(reports.size() >= 2, qPrintable(QString::number(reports.size())));
    for (qsizetype i = 0; i < reports.size(); ++i) {
        QVERIFY(!reports[i].error);
        QVERIFY(reports[i].result);
        QCOMPARE(reports[i].result->isFinal, i == reports.size() - 1);
    }
    const QList<SpeechTranscriptionSegment> words = reports.last().result->segments;
    const QStringList heard = texts(words);
    for (const Report &partial : reports.first(reports.size() - 1))
        QCOMPARE(texts(partial.result->segments), heard.first(partial.result->segments.size()));

    for (const char *word : {"meeting", "morning", "budget", "report", "team"})
        QVERIFY2(heard.contains(QLatin1String(word)), qPrintable(heard.join(u' ')));
    for (const QString &word : heard)
        QVERIFY2(!word.isEmpty() && !word.contains(u'(') && !word.startsWith(u'<')
                     && !word.startsWith(u'['),
                 qPrintable(word));

    for (qsizetype i = 1; i < words.size(); ++i)
        QVERIFY(words[i].timestamp >= words[i - 1].timestamp);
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
    QTest::newRow("missing") << QByteArray() << false << int(ErrorCode::audioFileOpenFailed)
                             << u"No such file or directory"_s;
    QTest::newRow("empty") << QByteArray() << true << int(ErrorCode::audioFileOpenFailed)
                           << u"Invalid data"_s;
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
    QFile::remove(path);
    if (exists) {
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
    QVERIFY(!error.localizedDescription.contains(u"kein Sprach"_s));
}

void TestSpeech::recognizerPerLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("available");
    QTest::newRow("US English") << u"en-US"_s << QString() << true << true;
    QTest::newRow("German, no model") << u"de-DE"_s << QString() << false << false;
    QTest::newRow("German model installed") << u"de-DE"_s << u"de-DE"_s << true << true;
    QTest::newRow("another locale's model") << u"fr-FR"_s << u"de-DE"_s << false << false;
    QTest::newRow("incomplete model") << u"de-DE"_s << u"de-DE incomplete"_s << true << false;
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
    if (!available) {
        const QList<Report> reports = recognise(*recognizer, m_meeting.noise);
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports[0].error);
        QCOMPARE(reports[0].error->code, int(ErrorCode::speechModelLoadFailed));
    }
}

void TestSpeech::exitStopsRunningTasks()
{
    // The application object waits for the thread pool as it goes away: a long recording must
    // not hold up quitting.
    SpeechAudio minute(m_audio.path());
    minute.pause(60);
    const QString file = minute.writeM4a(u"minute.m4a"_s);
    auto recognizer = SpeechRecognizer::create(u"en-US"_s);
    QVERIFY(recognizer);

    auto reports = std::make_shared<Reports>();
    const auto task = recognizer->recognitionTask({.audioFilePath = file}, Reports::handler(reports));
    QTRY_VERIFY(task->state() != SpeechRecognitionTask::State::starting);
    SpeechRecognitionTask::stopAll();
    QVERIFY(reports->ended.tryAcquire(1, 5000));
    QTRY_COMPARE(task->state(), SpeechRecognitionTask::State::completed);
    {
        QMutexLocker lock(&reports->mutex);
        QCOMPARE(reports->list.size(), 1);
        QVERIFY(reports->list[0].error);
        QCOMPARE(reports->list[0].error->code, int(ErrorCode::recognitionStopped));
    }

    // Tasks started afterwards run to their end.
    const QList<Report> later = recognise(*recognizer, m_meeting.noise);
    QCOMPARE(later.size(), 1);
    QCOMPARE(later[0].error->code, int(ErrorCode::noSpeech));
}

VANTRELL_TEST_MAIN(TestSpeech)
#include "tst_speech.moc"
