/*
 * Tests the transcription workflow from the bottom up: the static grouping of recognised words
 * into lines, a TranscriptionCall fed with made-up recogniser reports, the wording of errors, and
 * then TranscriptionService on real audio files. The audio is written once into a temporary folder
 * by initTestCase and shared by every case, while init resets the environment before each one.
 * Service results come through settle, which turns a thrown TranscriptionError into a Transcribed
 * value so QCoro::waitFor can block on it. Published state is checked with signal spies and by
 * running whatever the service queued.
 */
#include "QueuedCalls.h"
#include "SilentPipe.h"
#include "SpeechAudio.h"
#include "TestEnvironment.h"

#include "model/AppSettings.h"
#include "workflow/TranscriptionCall.h"
#include "workflow/TranscriptionError.h"
#include "workflow/TranscriptionService.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::PausedMeeting;
using vantrell::test::RepeatedMeeting;
using vantrell::test::SilentPipe;
using vantrell::test::SpeechAudio;

namespace {
// The lines expected when the recogniser reports no speech; which one appears follows the
// interface language set by setGerman.
const QString kPlaceholderEnglish = u"(No speech detected - try a longer recording with clear speech)"_s;
const QString kPlaceholderGerman =
    u"(Keine Sprache erkannt - versuche eine laengere Aufnahme mit deutlicher Sprache)"_s;

// One report of the recogniser, as the table tests give it to the call.
struct Report
{
    // callAnswersOnce builds from this: partial and final give a result (isFinal only for final),
    // error gives only an error, partialAndError gives a non-final result and an error in the same
    // handle call, and nothing gives neither.
    enum Kind { partial, final, error, partialAndError, nothing } kind = nothing;
    // Become the result's segments, at timestamps 0, 1, 2, ... in order.
    QStringList words;
    // Used only by the error kinds, together with description, to build the recogniser's error.
    int code = 0;
    QString description;
};

// Aggregate initialisation leaves code at 0 and description empty; only the words matter for this
// kind.
Report partial(QStringList words)
{
    return {Report::partial, std::move(words)};
}
Report final(QStringList words)
{
    return {Report::final, std::move(words)};
}
// No words: the report carries only the error.
Report error(int code, QString description)
{
    return {Report::error, {}, code, std::move(description)};
}

// Sets the interface language, which decides the language of placeholders and error texts, not the
// language the speech is recognised in.
void setGerman(bool german)
{
    AppSettings::shared().setAppLanguage(german ? AppLanguage::german : AppLanguage::english);
}

// Words at 0.25, 1.25, 2.25, ... seconds.
QList<TranscriptSegment> words(const QStringList &texts)
{
    // Word i is placed at i + 0.25 seconds, so the 16th word (i = 15) starts at 15.25, the start
    // the grouping rows expect for a second line.
    QList<TranscriptSegment> out;
    for (qsizetype i = 0; i < texts.size(); ++i)
        out.append({.timestamp = i + 0.25, .text = texts[i]});
    return out;
}

// numbered(3) gives w1 w2 w3; numbered(15, 16) gives w16 up to w30.
QStringList numbered(int count, int from = 1)
{
    QStringList out;
    for (int i = from; i < from + count; ++i)
        out << u"w%1"_s.arg(i);
    return out;
}

// Keeps only the text of each line, dropping timestamps, speakers and ids.
QStringList texts(const QList<TranscriptSegment> &lines)
{
    QStringList out;
    for (const TranscriptSegment &line : lines)
        out << line.text;
    return out;
}

// What a transcription ended with. QCoro::waitFor cannot pass an exception on, so it is caught
// inside the awaiting coroutine.
struct Transcribed
{
    // Empty when the transcription threw.
    QList<TranscriptSegment> lines;
    // Set only when a TranscriptionError was thrown; any other exception passes through settle.
    std::optional<TranscriptionError> error;
};

// Awaits the service's task inside a coroutine, so an error comes back as a value that the
// blocking wait can return.
QCoro::Task<Transcribed> settle(QCoro::Task<QList<TranscriptSegment>> task)
{
    // Named results: GCC 12 destroys a temporary inside a co_await expression twice.
    Transcribed out;
    try {
        QList<TranscriptSegment> lines = co_await std::move(task);
        out.lines = std::move(lines);
    } catch (const TranscriptionError &e) {
        out.error = e;
    }
    co_return out;
}

// Blocks by running the event loop until the call settles; the recognition language defaults to
// English.
Transcribed transcribe(TranscriptionService &service, const QString &file,
                       TranscriptionLanguage language = TranscriptionLanguage::english)
{
    return QCoro::waitFor(settle(service.transcribe(file, language)));
}
}

// Lets a list of reports be a column of test data, which QTest::addColumn and QFETCH require.
Q_DECLARE_METATYPE(QList<Report>)

class TestTranscription : public QObject
{
    Q_OBJECT

private slots:
    // Runs once: the log rule and the audio files it writes serve every case.
    void initTestCase();
    // Runs before each case, so settings such as the language never leak from one case into the
    // next.
    void init();

    void groupSegments_data();
    void groupSegments();
    void callAnswersOnce_data();
    void callAnswersOnce();
    void errorTexts_data();
    void errorTexts();

    void authorizationIsGranted();
    void transcribesSpeech();
    void noSpeechGivesPlaceholder_data();
    void noSpeechGivesPlaceholder();
    void localeWithoutModelIsUnavailable();
    void missingFileFails_data();
    void missingFileFails();
    void callsRunAtOnce();
    void cancelEndsCallsOfItsFile();
    void callOutlivesService();

private:
    // Holds the written audio and the per-case files such as gone.m4a, the pipe and the empty
    // file; it is removed with the test object.
    QTemporaryDir m_audio;
    // Gives a speech file, a noise file and the start of its second phrase, all used by the cases
    // below.
    PausedMeeting m_meeting;
    // A long file, used where a recognition must still be running when it is cancelled.
    RepeatedMeeting m_lengthy;
};

void TestTranscription::initTestCase()
{
    // Some cases expect a progress line of the transcription log, which is off by default.
    QLoggingCategory::setFilterRules(u"com.vantrell.app.Transcription.info=true"_s);
    // A failure here ends the whole test, since no case can run without its audio.
    QVERIFY(m_audio.isValid());
    m_meeting = PausedMeeting::write(m_audio.path());
    m_lengthy = RepeatedMeeting::write(m_audio.path(), u"lengthy.m4a"_s, 30);
}

void TestTranscription::init()
{
    vantrell::test::TestEnvironment::reset();
}

void TestTranscription::groupSegments_data()
{
    QTest::addColumn<QStringList>("words");
    // "start|text" per line; words start at 0.25, 1.25, 2.25, ...
    QTest::addColumn<QStringList>("lines");

    // No words give no lines at all, not one empty line.
    QTest::newRow("no words") << QStringList() << QStringList();
    // Fifteen words still fit in one line, starting at the first word's time.
    QTest::newRow("15 words, one line") << numbered(15) << QStringList{u"0.25|"_s + numbered(15).join(u' ')};
    // The 16th word opens a new line, stamped with its own start of 15.25.
    QTest::newRow("16th word starts a line")
        << numbered(16) << QStringList{u"0.25|"_s + numbered(15).join(u' '), u"15.25|w16"_s};
    QTest::newRow("31 words: 15, 15, 1") << numbered(31)
                                         << QStringList{u"0.25|"_s + numbered(15).join(u' '),
                                                        u"15.25|"_s + numbered(15, 16).join(u' '), u"30.25|w31"_s};
    // A word ending in one of these closes its line; the next line starts at the next word's time,
    // here 2.25 for "now".
    for (const QString &closer : {u"."_s, u"?"_s, u"!"_s, u":"_s})
        QTest::newRow(qPrintable(u"\"%1\" closes"_s.arg(closer)))
            << QStringList{u"we"_s, u"start"_s + closer, u"now"_s, u"fine"_s}
            << QStringList{u"0.25|we start"_s + closer, u"2.25|now fine"_s};
    // Other punctuation keeps the line open, so all three words share the start 0.25.
    for (const QString &other : {u","_s, u";"_s, u")"_s})
        QTest::newRow(qPrintable(u"\"%1\" does not close"_s.arg(other)))
            << QStringList{u"yes"_s + other, u"we"_s, u"can"_s} << QStringList{u"0.25|yes"_s + other + u" we can"_s};
    QTest::newRow("closer as first word") << QStringList{u"Agenda:"_s, u"budget"_s, u"review"_s}
                                          << QStringList{u"0.25|Agenda:"_s, u"1.25|budget review"_s};
    // After "Hi." the count of 15 starts again: w1 to w15 fill the line at 1.25, and w16 alone
    // starts at 16.25.
    QTest::newRow("count starts again after a closer")
        << (QStringList{u"Hi."_s} + numbered(16))
        << QStringList{u"0.25|Hi."_s, u"1.25|"_s + numbered(15).join(u' '), u"16.25|w16"_s};
    // A closer that is not the word's last character closes nothing, so "3.5" and "e.g" stay
    // together.
    QTest::newRow("closer inside a word") << QStringList{u"3.5"_s, u"e.g"_s} << QStringList{u"0.25|3.5 e.g"_s};
    // Words are joined with one space and never trimmed: "  spaced " + " " + "lower" gives two
    // spaces in the middle.
    QTest::newRow("text kept as it is") << QStringList{u"  spaced "_s, u"lower"_s}
                                        << QStringList{u"0.25|  spaced  lower"_s};
}

void TestTranscription::groupSegments()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, lines);
    // The leading :: picks the helper words() rather than the local list of the same name.
    const QList<TranscriptSegment> got = TranscriptionService::groupSegments(::words(words));
    QStringList actual;
    QSet<QUuid> ids;
    for (const TranscriptSegment &line : got) {
        // QString::number prints 0.25 and 15.25 just as the rows write them, so the strings can be
        // compared whole.
        actual << QString::number(line.timestamp) + u'|' + line.text;
        // Grouping never assigns a speaker.
        QVERIFY(!line.speaker);
        ids.insert(line.id);
    }
    QCOMPARE(actual, lines);
    // Every line gets its own id; a repeated id would make the set smaller than the list.
    QCOMPARE(ids.size(), got.size());
}

void TestTranscription::callAnswersOnce_data()
{
    QTest::addColumn<QList<Report>>("reports");
    QTest::addColumn<bool>("german");
    // How many times the call answers: one, or zero when no report ends it.
    QTest::addColumn<int>("answers");
    QTest::addColumn<QStringList>("lines");
    // Empty when a success is expected; otherwise the expected description of the failure.
    QTest::addColumn<QString>("failure");

    const QStringList none;
    QTest::newRow("final without words") << QList{final({})} << false << 1 << none << QString();
    QTest::newRow("final") << QList{final({u"hello"_s, u"team"_s})} << false << 1 << QStringList{u"hello team"_s}
                           << QString();
    QTest::newRow("partials, then final")
        << QList{partial({u"a"_s}), partial({u"a"_s, u"b"_s}), final({u"a"_s, u"b"_s, u"c"_s})} << false << 1
        << QStringList{u"a b c"_s} << QString();
    // The first final answers; later finals, errors and partials change nothing.
    QTest::newRow("reports after the final are ignored")
        << QList{final({u"first"_s}), final({u"second"_s}), error(1110, u"No speech detected"_s), partial({u"third"_s})}
        << false << 1 << QStringList{u"first"_s} << QString();
    // An error answers at once as a failure, and nothing after it is taken.
    QTest::newRow("reports after an error are ignored")
        << QList{error(2001, u"Could not open the audio file"_s), final({u"late"_s}), error(7, u"again"_s)} << false
        << 1 << none << u"Transcription failed: Could not open the audio file"_s;
    QTest::newRow("nothing, then final") << QList{Report{}, final({u"a"_s})} << false << 1 << QStringList{u"a"_s}
                                         << QString();
    // Partials alone never answer: without a final or an error the call stays silent.
    QTest::newRow("no ending, no answer") << QList{partial({u"a"_s}), Report{}} << false << 0 << none << QString();

    // These codes give the placeholder whatever their description says.
    QTest::newRow("code 1110") << QList{error(1110, u"x"_s)} << false << 1 << QStringList{kPlaceholderEnglish}
                               << QString();
    QTest::newRow("code 1101, any domain") << QList{error(1101, u"kAFAssistantErrorDomain"_s)} << false << 1
                                           << QStringList{kPlaceholderEnglish} << QString();
    // Without such a code, the text decides: "No speech" or "kein Sprach" in the description also
    // gives the placeholder.
    QTest::newRow("\"No speech\" in the text")
        << QList{error(42, u"Retry: No speech here"_s)} << false << 1 << QStringList{kPlaceholderEnglish} << QString();
    QTest::newRow("\"kein Sprach\" in the text") << QList{error(42, u"Es wurde kein Sprachsignal gefunden"_s)} << false
                                                 << 1 << QStringList{kPlaceholderEnglish} << QString();
    // The match on the text is case-sensitive, so "no speech" is an ordinary failure.
    QTest::newRow("the phrase in other letter case is a failure")
        << QList{error(42, u"no speech found"_s)} << false << 1 << none << u"Transcription failed: no speech found"_s;
    QTest::newRow("placeholder in German")
        << QList{error(1110, u"No speech detected"_s)} << true << 1 << QStringList{kPlaceholderGerman} << QString();
    QTest::newRow("failure in German") << QList{error(42, u"Broken"_s)} << true << 1 << none
                                       << u"Transkription fehlgeschlagen: Broken"_s;
    // A description the app knows is translated; one it does not know is kept as it is.
    QTest::newRow("failure of ours in German")
        << QList{error(2002, u"Could not decode the audio file"_s)} << true << 1 << none
        << u"Transkription fehlgeschlagen: Die Audiodatei konnte nicht gelesen werden"_s;
    // No speech after partials keeps the last partial's words, grouped: "d." closes a line, giving
    // "c d." and "e".
    QTest::newRow("no speech after partials: the last result's words")
        << QList{partial({u"a"_s, u"b"_s}), partial({u"c"_s, u"d."_s, u"e"_s}), error(1110, u"x"_s)} << false << 1
        << QStringList{u"c d."_s, u"e"_s} << QString();
    // When a result and a no-speech error arrive together, the words win over the placeholder.
    QTest::newRow("result and no-speech error in one report")
        << QList{Report{Report::partialAndError, {u"late"_s, u"words"_s}, 1110, u"x"_s}} << false << 1
        << QStringList{u"late words"_s} << QString();
}

void TestTranscription::callAnswersOnce()
{
    QFETCH(QList<Report>, reports);
    QFETCH(bool, german);
    QFETCH(int, answers);
    QFETCH(QStringList, lines);
    QFETCH(QString, failure);
    setGerman(german);

    // Answers are counted right after the loop, without running the event loop, so the call has to
    // answer from within handle.
    QList<TranscriptionCall::Answer> got;
    TranscriptionCall call([&got](TranscriptionCall::Answer answer) { got.append(std::move(answer)); });
    for (const Report &report : reports) {
        std::optional<SpeechRecognitionResult> result;
        std::optional<SpeechRecognitionError> error;
        if (report.kind == Report::partial || report.kind == Report::final || report.kind == Report::partialAndError) {
            // These segments start at 0, 1, 2, ... and not at the 0.25 offsets used by the
            // grouping rows.
            result = SpeechRecognitionResult{.isFinal = report.kind == Report::final};
            for (qsizetype i = 0; i < report.words.size(); ++i)
                result->segments.append({.timestamp = double(i), .substring = report.words[i]});
        }
        if (report.kind == Report::error || report.kind == Report::partialAndError)
            error = SpeechRecognitionError{.code = report.code, .localizedDescription = report.description};
        call.handle(result, error);
    }

    QCOMPARE(got.size(), answers);
    if (!answers)
        return;
    if (failure.isEmpty()) {
        const auto *answer = std::get_if<QList<TranscriptSegment>>(&got.first());
        QVERIFY(answer);
        QCOMPARE(texts(*answer), lines);
        // A placeholder stands alone and starts at time zero.
        if (lines.size() == 1 && lines.first().startsWith(u'('))
            QCOMPARE(answer->first().timestamp, 0.0);
    } else {
        const auto *answer = std::get_if<TranscriptionError>(&got.first());
        QVERIFY(answer);
        QCOMPARE(answer->kind(), TranscriptionError::Kind::recognitionFailed);
        QCOMPARE(answer->description(), failure);
    }
}

void TestTranscription::errorTexts_data()
{
    QTest::addColumn<bool>("unavailable");
    QTest::addColumn<bool>("german");
    QTest::addColumn<QString>("text");
    QTest::newRow("failed, English") << false << false << u"Transcription failed: Decoder broke"_s;
    QTest::newRow("failed, German") << false << true << u"Transkription fehlgeschlagen: Decoder broke"_s;
    QTest::newRow("unavailable, English")
        << true << false << u"Speech recognition is not available for this language."_s;
    QTest::newRow("unavailable, German") << true << true
                                         << u"Spracherkennung ist nicht verfuegbar fuer diese Sprache."_s;
}

// The error is made in the other language and read in the expected one, so its text is worked out
// when read, for what() as well as for description.
void TestTranscription::errorTexts()
{
    QFETCH(bool, unavailable);
    QFETCH(bool, german);
    QFETCH(QString, text);
    // Made in one language, read in the other: the text follows the language when read.
    setGerman(!german);
    const TranscriptionError error = unavailable ? TranscriptionError::recognizerUnavailable()
                                                 : TranscriptionError::recognitionFailed(u"Decoder broke"_s);
    setGerman(german);
    QCOMPARE(error.description(), text);
    QCOMPARE(QString::fromUtf8(error.what()), text);
}

void TestTranscription::authorizationIsGranted()
{
    TranscriptionService service;
    // Only a granted request passes; a refusal or a failure makes the case fail.
    QVERIFY(QCoro::waitFor(service.requestAuthorization()));
}

void TestTranscription::transcribesSpeech()
{
    TranscriptionService service;
    QSignalSpy transcribing(&service, &TranscriptionService::isTranscribingChanged);
    QSignalSpy progress(&service, &TranscriptionService::progressChanged);

    const Transcribed got = transcribe(service, m_meeting.speech);
    QVERIFY2(!got.error, got.error ? got.error->what() : "");
    const QString text = texts(got.lines).join(u' ');
    // Every one of these words has to appear somewhere in the joined text.
    for (const char *word : {"meeting", "morning", "budget", "report", "team"})
        QVERIFY2(text.contains(QLatin1String(word)), qPrintable(text));

    // Two phrases of 8 and 9 words: the second line holds only words after the pause.
    QVERIFY2(got.lines.size() >= 2, qPrintable(text));
    // The first line starts near the beginning of the audio.
    QVERIFY(got.lines.first().timestamp < 1.0);
    // The last line starts after the pause, so the two phrases did not end up in one line.
    QVERIFY2(got.lines.last().timestamp > m_meeting.second.start,
             qPrintable(QString::number(got.lines.last().timestamp)));
    for (qsizetype i = 0; i < got.lines.size(); ++i) {
        // No line holds more than 15 words, the limit shown by the grouping rows.
        QVERIFY(got.lines[i].text.split(u' ').size() <= 15);
        QVERIFY(!got.lines[i].speaker);
        // Lines come in order of their start times.
        if (i)
            QVERIFY(got.lines[i].timestamp > got.lines[i - 1].timestamp);
    }

    // Set before the recognition, reset by a queued step after the answer.
    QCOMPARE(transcribing.size(), 1);
    QCOMPARE(transcribing.first().first().toBool(), true);
    QTRY_COMPARE(service.isTranscribing(), false);
    QCOMPARE(transcribing.size(), 2);
    // Progress ends at 1.0, published by a single signal.
    QCOMPARE(service.progress(), 1.0);
    QCOMPARE(progress.size(), 1);
}

void TestTranscription::noSpeechGivesPlaceholder_data()
{
    QTest::addColumn<bool>("german");
    QTest::addColumn<QString>("text");
    QTest::newRow("English") << false << kPlaceholderEnglish;
    // The interface language decides, not the transcription language.
    QTest::newRow("German") << true << kPlaceholderGerman;
}

void TestTranscription::noSpeechGivesPlaceholder()
{
    QFETCH(bool, german);
    QFETCH(QString, text);
    setGerman(german);
    TranscriptionService service;
    // Expects the info line that the filter rule in initTestCase switches on.
    QTest::ignoreMessage(QtInfoMsg, "No speech detected in audio");
    const Transcribed got = transcribe(service, m_meeting.noise);
    QVERIFY(!got.error);
    QCOMPARE(got.lines.size(), 1);
    QCOMPARE(got.lines.first().text, text);
    QCOMPARE(got.lines.first().timestamp, 0.0);
    QVERIFY(!got.lines.first().speaker);
}

void TestTranscription::localeWithoutModelIsUnavailable()
{
    TranscriptionService service;
    QSignalSpy transcribing(&service, &TranscriptionService::isTranscribingChanged);
    QSignalSpy progress(&service, &TranscriptionService::progressChanged);
    // The failure is logged at critical level for the German locale.
    QTest::ignoreMessage(QtCriticalMsg, "Could not create recognizer for de-DE");

    const Transcribed got = transcribe(service, m_meeting.speech, TranscriptionLanguage::german);
    QVERIFY(got.error);
    QCOMPARE(got.error->kind(), TranscriptionError::Kind::recognizerUnavailable);
    // Reported as unavailable, not as a failed recognition.
    QCOMPARE(got.error->description(), u"Speech recognition is not available for this language."_s);
    // Never the English model for German speech, and the published state stays untouched, also
    // by anything the call may have queued.
    QVERIFY(vantrell::test::runQueuedCalls());
    QCOMPARE(transcribing.size(), 0);
    QCOMPARE(progress.size(), 0);
    QCOMPARE(service.isTranscribing(), false);
    QCOMPARE(service.progress(), 0.0);
}

void TestTranscription::missingFileFails_data()
{
    QTest::addColumn<bool>("german");
    // A file that is not there, a named pipe, or a file of zero bytes.
    QTest::addColumn<QString>("file"); // "gone", "pipe" or "empty"
    QTest::addColumn<QString>("text");
    // Ours in the interface language, and why the system failed in it too.
    const QString english =
        u"Transcription failed: Could not open the audio file (The folder or the file does not exist)"_s;
    QTest::newRow("English") << false << u"gone"_s << english;
    QTest::newRow("German")
        << true << u"gone"_s
        << u"Transkription fehlgeschlagen: Die Audiodatei konnte nicht geöffnet werden (Der Ordner oder die Datei "
           u"existiert nicht)"_s;
    // A pipe nobody writes to is no audio file: the same failure, at once.
    QTest::newRow("named pipe") << false << u"pipe"_s << english;
    // A reason we have no words for keeps the system's own.
    QTest::newRow("empty file, German")
        << true << u"empty"_s
        << u"Transkription fehlgeschlagen: Die Audiodatei konnte nicht geöffnet werden (Invalid data found when "
           u"processing input)"_s;
}

void TestTranscription::missingFileFails()
{
    QFETCH(bool, german);
    QFETCH(QString, file);
    QFETCH(QString, text);
    setGerman(german);
    TranscriptionService service;
    QSignalSpy transcribing(&service, &TranscriptionService::isTranscribingChanged);
    const QString path = m_audio.filePath(file + u".m4a"_s);
    // Made only for the pipe row; it records whether someone opened the pipe and waited on it.
    std::optional<SilentPipe> silent;
    if (file == u"pipe"_s) {
        silent.emplace(path);
        QVERIFY(silent->isMade());
    }
    if (file == u"empty"_s) {
        // Opening for writing creates the file with no bytes, and it is closed again at the end of
        // this block.
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    } else {
        // Only logged; the recogniser's error decides.
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(u"Audio file NOT FOUND: "_s + path));
    }
    // The recogniser's own log line, whose reason is different for the empty file.
    QTest::ignoreMessage(QtCriticalMsg,
                         file == u"empty"_s
                             ? "Recognition error: Could not open the audio file: Invalid data found when processing "
                               "input code=2001"
                             : "Recognition error: Could not open the audio file: No such file or directory code=2001");

    const Transcribed got = transcribe(service, path);
    QVERIFY(got.error);
    QCOMPARE(got.error->kind(), TranscriptionError::Kind::recognitionFailed);
    QCOMPARE(got.error->description(), text);
    // The pipe must be turned away without blocking on a writer that never comes.
    if (silent)
        QVERIFY2(!silent->wasWaitedOn(), "the recogniser waited to open the pipe");
    // Even a failed call sets the busy state and then clears it again.
    QTRY_COMPARE(transcribing.size(), 2);
    QCOMPARE(service.progress(), 1.0);
}

// Both calls are started before either is awaited, so they run side by side in one service.
void TestTranscription::callsRunAtOnce()
{
    TranscriptionService service;
    QCoro::Task<Transcribed> noise = settle(service.transcribe(m_meeting.noise, TranscriptionLanguage::english));
    QCoro::Task<Transcribed> missing =
        settle(service.transcribe(m_audio.filePath(u"gone.m4a"_s), TranscriptionLanguage::english));
    // Waited for in the order they were started; the missing file has to fail without disturbing
    // the noise file's answer.
    const Transcribed first = QCoro::waitFor(noise);
    const Transcribed second = QCoro::waitFor(missing);
    QCOMPARE(texts(first.lines), QStringList{kPlaceholderEnglish});
    QVERIFY(second.error);
    QCOMPARE(second.error->kind(), TranscriptionError::Kind::recognitionFailed);
    QTRY_COMPARE(service.isTranscribing(), false);
}

void TestTranscription::cancelEndsCallsOfItsFile()
{
    TranscriptionService service;
    // Two calls on different files, both started before the cancel.
    QCoro::Task<Transcribed> early = settle(service.transcribe(m_lengthy.file, TranscriptionLanguage::english));
    QCoro::Task<Transcribed> other = settle(service.transcribe(m_meeting.noise, TranscriptionLanguage::english));
    // Cancelled while the model still loads: the recognition ends as soon as it starts.
    service.cancel(m_lengthy.file);
    const Transcribed cancelled = QCoro::waitFor(early);
    QVERIFY(cancelled.error);
    QCOMPARE(cancelled.error->description(), u"Transcription failed: Recognition cancelled"_s);
    // Another file's call goes on.
    QCOMPARE(texts(QCoro::waitFor(other).lines), QStringList{kPlaceholderEnglish});

    // Cancelled while it runs: it ends long before minutes of speech are recognised.
    QSignalSpy transcribing(&service, &TranscriptionService::isTranscribingChanged);
    QCoro::Task<Transcribed> running = settle(service.transcribe(m_lengthy.file, TranscriptionLanguage::english));
    // Its first signal is taken as the sign that the recognition has begun, waiting up to a
    // minute.
    QVERIFY(transcribing.wait(60000));
    service.cancel(m_lengthy.file);
    const Transcribed stopped = QCoro::waitFor(running);
    QVERIFY(stopped.error);
    QCOMPARE(stopped.error->description(), u"Transcription failed: Recognition cancelled"_s);
    // After a cancel the busy state is cleared too.
    QTRY_COMPARE(service.isTranscribing(), false);
}

void TestTranscription::callOutlivesService()
{
    // Owned by a unique pointer so it can be destroyed while the call it started still waits.
    auto service = std::make_unique<TranscriptionService>();
    QCoro::Task<Transcribed> call = settle(service->transcribe(m_meeting.noise, TranscriptionLanguage::english));
    // The owner goes away while the call waits for the model.
    service.reset();
    const Transcribed got = QCoro::waitFor(call);
    // The call answers as usual even after its service is gone.
    QCOMPARE(texts(got.lines), QStringList{kPlaceholderEnglish});
    // What the call queued for its service runs, and finds it gone.
    QVERIFY(vantrell::test::runQueuedCalls());
}

// Runs the test class's cases.
VANTRELL_TEST_MAIN(TestTranscription)
#include "tst_transcription.moc"
