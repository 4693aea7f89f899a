// The recorder view model against the real parts: the test sound server, the recogniser and the
// backend stand-in.
#include "AwaitTask.h"
#include "QueuedCalls.h"
#include "SilentPipe.h"
#include "SmallFileSystem.h"
#include "SpeechAudio.h"
#include "StandinServer.h"
#include "StoredList.h"
#include "TestEnvironment.h"
#include "ThreadPoolHold.h"

#include "audio/AudioCaptureService.h"
#include "audio/RunBlocking.h"
#include "backend/APIService.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/RecordJson.h"
#include "model/StorageService.h"
#include "platform/media/AudioFileDecoder.h"
#include "workflow/RecorderViewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::SilentPipe;
using vantrell::test::SmallFileSystem;
using vantrell::test::StandinServer;
using vantrell::test::TestEnvironment;

namespace {
QList<Recording> storedList()
{
    return vantrell::test::storedRecordings();
}

const Recording *byId(const QList<Recording> &list, const QUuid &id)
{
    for (const Recording &r : list) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

// Presses stop and returns once the stop has ended: the file finished, the entry saved.
bool stopAndWait(RecorderViewModel &vm)
{
    QSignalSpy recording(&vm, &RecorderViewModel::isRecordingChanged);
    vm.toggleRecording();
    return (!recording.isEmpty() || recording.wait(30000)) && !vm.isRecording();
}

Recording withTranscript(const QString &title)
{
    return Recording{.title = title,
                     .duration = 30,
                     .audioFileName = title + u".m4a"_s,
                     .status = RecordingStatus::completed,
                     .transcriptSegments = {TranscriptSegment{.timestamp = 0, .text = u"my name is ann"_s}}};
}
}

class TestRecorderCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void recordTranscribeSummarize();
    void summaryLandsOnItsRecordingWhileANewOneStarts();
    void recordingDeletedDuringItsStepStaysDeleted_data();
    void recordingDeletedDuringItsStepStaysDeleted();
    void busyUntilTheLastOfTwoTranscriptionsEnds();
    void automaticTranscriptionAfterAStopJoinsTheRunningOne();
    void deletingTheCapturedRecordingStopsItFirst();
    void quitFinishesTheCaptureWithoutTranscribing();
    void quitWhileTheCaptureStartsLeavesNothing_data();
    void quitWhileTheCaptureStartsLeavesNothing();
    void stepWaitingAtTheQuitHoldsNothing();
    void stopFinishesOffTheWindowsThread();
    void quitDuringTheStopKeepsTheEntry();
    void captureStartedWhileTheListIsReadIsKept();
    void entryBeingRecordedStaysWhenOthersDropIt();
    void captureStartedWhileAListThatStaysIsReadIsAskedForAtQuit_data();
    void captureStartedWhileAListThatStaysIsReadIsAskedForAtQuit();
    void folderRemovedDuringTheCaptureIsTold();

private:
    std::unique_ptr<StandinServer> m_standin;
};

void TestRecorderCapture::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
    m_standin = std::make_unique<StandinServer>();
    const qint64 user = m_standin->addUser(u"tester@vantrell.local"_s, u"secret-pass"_s, u"Tester"_s);
    QVERIFY(user > 0);
    qputenv("VANTRELL_API_URL", m_standin->baseURL().toUtf8());
    vantrell::test::await(APIService::shared().login(u"tester@vantrell.local"_s, u"secret-pass"_s));
}

void TestRecorderCapture::init()
{
    TestEnvironment::reset();
    AppSettings::shared().setTranscriptionLanguage(TranscriptionLanguage::english);
    m_standin->clearScripts();
}

void TestRecorderCapture::recordTranscribeSummarize()
{
    const QString wav = vantrell::test::SpeechAudio::writeIntroduction(TestEnvironment::home());

    const auto vm = RecorderViewModel::create();
    QSignalSpy ticks(vm.get(), &RecorderViewModel::recordingDurationChanged);
    vm->toggleRecording();
    vm->toggleRecording(); // a second press while the start is under way is ignored
    QCOMPARE(vm->recordings().size(), 1);
    const Recording started = vm->recordings().first();
    QCOMPARE(vm->selectedRecording()->id, started.id);
    QCOMPARE(started.status, RecordingStatus::recording);
    QVERIFY(!vm->isRecording());
    QCOMPARE(storedList().size(), 1);
    QCOMPARE(storedList().first().status, RecordingStatus::recording);

    QObject statusWatch;
    QList<RecordingStatus> statuses;
    connect(vm.get(), &RecorderViewModel::recordingsChanged, &statusWatch, [&] {
        if (const Recording *r = byId(vm->recordings(), started.id))
            statuses.append(r->status);
    });

    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    QCOMPARE(vm->recordingDuration(), 0.0);
    QCOMPARE(vm->formattedDuration(), u"00:00"_s);
    QProcess player;
    player.start(u"paplay"_s, {u"-d"_s, u"ci_mic_feed"_s, wav});
    QVERIFY(player.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(vm->recordingDuration() >= 3, 10000);
    QVERIFY(!vm->audioLevels().isEmpty());
    QVERIFY(!vm->isProcessing());
    // Stopped half a second of levels after a tick, where the count of ticks and the length of
    // the file lie apart.
    QSignalSpy levels(vm.get(), &RecorderViewModel::audioLevelsChanged);
    QTRY_VERIFY_WITH_TIMEOUT(levels.size() >= 10, 30000);

    QSignalSpy processing(vm.get(), &RecorderViewModel::isProcessingChanged);
    QVERIFY(stopAndWait(*vm));
    const Recording stopped = storedList().first();
    QCOMPARE(stopped.status, RecordingStatus::completed);
    // The running clock counted whole seconds; the entry has the length the file holds, as the
    // player will show it.
    QCOMPARE(qsizetype(vm->recordingDuration()), ticks.count() - 1); // one signal was the reset to 0
    const double fileLength = AudioFileDecoder(*vantrell::test::storedAudioFile(stopped)).duration();
    QVERIFY2(std::abs(stopped.duration - fileLength) < 0.03,
             qPrintable(u"stored %1 s, the file %2 s, the clock %3 s"_s.arg(stopped.duration)
                            .arg(fileLength)
                            .arg(vm->recordingDuration())));
    QCOMPARE(vm->selectedRecording()->duration, stopped.duration);
    QCOMPARE(vm->selectedRecording()->status, RecordingStatus::completed);

    // Automatic transcription and summary follow.
    QTRY_VERIFY_WITH_TIMEOUT(!processing.isEmpty() && !vm->isProcessing(), 120000);
    QCOMPARE(processing.first().at(0).toBool(), true);
    QVERIFY2(!vm->showError(), qPrintable(vm->errorMessage().value_or(QString())));

    const Recording done = storedList().first();
    QCOMPARE(done.status, RecordingStatus::completed);
    const QString words = done.fullTranscript().toLower();
    QVERIFY2(words.contains(u"budget"_s) && words.contains(u"name"_s), qPrintable(words));
    QVERIFY(done.summary && !done.summary->isEmpty());
    QVERIFY2(!done.summary->toUpper().contains(u"PARTICIPANTS:"_s), qPrintable(*done.summary));
    QVERIFY(!done.participants.isEmpty());
    for (const Participant &p : done.participants)
        QVERIFY(p.isDetectedByAI);
    QCOMPARE(vm->selectedRecording()->summary, done.summary);
    QCOMPARE(statuses,
             (QList<RecordingStatus>{RecordingStatus::completed, RecordingStatus::transcribing,
                                     RecordingStatus::completed, RecordingStatus::summarizing,
                                     RecordingStatus::summarizing, RecordingStatus::completed}));
    // The summary request carried the whole transcript in the interface language.
    const auto requests = m_standin->requests();
    const auto summary =
        std::find_if(requests.rbegin(), requests.rend(), [](const auto &r) { return r.path == u"/api/summarize"_s; });
    QVERIFY(summary != requests.rend());
    QCOMPARE(summary->jsonBody().value(u"language"_s).toString(), u"en"_s);
}

void TestRecorderCapture::summaryLandsOnItsRecordingWhileANewOneStarts()
{
    AppSettings::shared().setAutoTranscribe(false);
    const Recording a = withTranscript(u"a"_s);
    StorageService::shared().saveRecordings({a});
    m_standin->script("POST", u"/api/summarize"_s, {.status = 0, .delayMs = 2000});

    const auto vm = RecorderViewModel::create();
    vm->setSelectedRecording(vm->recordings().first());
    auto step = vm->summarizeRecording(a);
    vm->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    const QUuid b = vm->recordings().first().id;
    QVERIFY(b != a.id);

    vantrell::test::await(std::move(step));
    QVERIFY(stopAndWait(*vm));
    const QList<Recording> list = storedList();
    QCOMPARE(list.size(), 2);
    QVERIFY(byId(list, a.id)->summary.has_value());
    QCOMPARE(byId(list, a.id)->status, RecordingStatus::completed);
    QVERIFY(!byId(list, b)->summary.has_value());
    QCOMPARE(byId(list, b)->status, RecordingStatus::completed);
    QCOMPARE(list.first().id, b);
}

void TestRecorderCapture::recordingDeletedDuringItsStepStaysDeleted_data()
{
    QTest::addColumn<int>("status");
    // 0 keeps the stand-in's own answer, a summary.
    QTest::newRow("summary written") << 0;
    QTest::newRow("summary refused") << 500;
}

// Whatever the backend answers once the recording is deleted, the recording stays deleted and
// nothing is reported about it.
void TestRecorderCapture::recordingDeletedDuringItsStepStaysDeleted()
{
    QFETCH(int, status);
    const Recording a = withTranscript(u"a"_s);
    const Recording keep = withTranscript(u"keep"_s);
    StorageService::shared().saveRecordings({a, keep});
    const QByteArray hold = "deleted " + QByteArray::number(status);
    m_standin->script("POST", u"/api/summarize"_s,
                      {.status = status, .body = R"({"error": "No summaries today"})", .hold = hold});

    const auto vm = RecorderViewModel::create();
    auto step = vm->summarizeRecording(a);
    QVERIFY(vm->isProcessing());
    vm->deleteRecording(a);
    m_standin->release(hold);
    vantrell::test::await(std::move(step));
    QVERIFY(!byId(vm->recordings(), a.id));
    QVERIFY(!byId(storedList(), a.id));
    QCOMPARE(storedList().size(), 1);
    QVERIFY(!vm->isProcessing());
    QVERIFY2(!vm->showError(), qPrintable(vm->errorMessage().value_or(QString())));
}

void TestRecorderCapture::busyUntilTheLastOfTwoTranscriptionsEnds()
{
    AppSettings::shared().setAutoSummarize(false);
    // Speech of two lengths, so that one transcription ends while the other still runs.
    vantrell::test::SpeechAudio hello(TestEnvironment::home());
    hello.say(u"hello"_s);
    const auto meeting = vantrell::test::RepeatedMeeting::write(TestEnvironment::home(), u"meeting.m4a"_s, 3);
    const Recording brief{.title = u"brief"_s, .audioFileName = u"brief.m4a"_s, .status = RecordingStatus::completed};
    const Recording longer{
        .title = u"longer"_s, .audioFileName = u"longer.m4a"_s, .status = RecordingStatus::completed};
    QDir().mkpath(AppSettings::shared().audioDirectory());
    QVERIFY(QFile::rename(hello.writeM4a(u"brief.m4a"_s), *vantrell::test::storedAudioFile(brief)));
    QVERIFY(QFile::copy(meeting.file, *vantrell::test::storedAudioFile(longer)));
    StorageService::shared().saveRecordings({brief, longer});
    const auto vm = RecorderViewModel::create();

    // Whenever the busy display goes off, which recordings still transcribe; whenever its text
    // changes while one does, the text.
    QObject watch;
    const auto transcribing = [&] {
        QStringList running;
        for (const Recording &r : vm->recordings()) {
            if (r.status == RecordingStatus::transcribing)
                running << r.title;
        }
        return running;
    };
    QList<QStringList> stillRunningWhenOff;
    QStringList captionsWhileOneRuns;
    connect(vm.get(), &RecorderViewModel::isProcessingChanged, &watch, [&](bool on) {
        if (!on)
            stillRunningWhenOff << transcribing();
    });
    connect(vm.get(), &RecorderViewModel::processingStatusChanged, &watch, [&](const QString &status) {
        if (!transcribing().isEmpty())
            captionsWhileOneRuns << status;
    });

    auto first = vm->transcribeRecording(brief);
    auto second = vm->transcribeRecording(longer);
    QVERIFY(vm->isProcessing());
    QCOMPARE(vm->processingStatus(), L10n::processingTranscription());
    vantrell::test::await(std::move(first), 120000);
    vantrell::test::await(std::move(second), 120000);
    QVERIFY2(!vm->showError(), qPrintable(vm->errorMessage().value_or(QString())));
    QCOMPARE(stillRunningWhenOff, QList<QStringList>{QStringList{}});
    for (const QString &caption : std::as_const(captionsWhileOneRuns))
        QCOMPARE(caption, L10n::processingTranscription());
    QVERIFY(!vm->isProcessing());
    QCOMPARE(vm->processingStatus(), QString());
    for (const Recording &r : storedList()) {
        QCOMPARE(r.status, RecordingStatus::completed);
        QVERIFY(!r.transcriptSegments.isEmpty());
    }
}

void TestRecorderCapture::automaticTranscriptionAfterAStopJoinsTheRunningOne()
{
    AppSettings::shared().setAutoTranscribe(true);
    AppSettings::shared().setAutoSummarize(false);
    const auto vm = RecorderViewModel::create();
    vm->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    const QUuid id = vm->recordings().first().id;
    // Each step marks its recording as transcribing once, as it begins.
    QObject watch;
    int marked = 0;
    connect(vm.get(), &RecorderViewModel::recordingsChanged, &watch, [&] {
        if (const Recording *r = byId(vm->recordings(), id); r && r->status == RecordingStatus::transcribing)
            ++marked;
    });

    // The stop's end queues the automatic transcription; the recording's own begins right after,
    // before the automatic one's turn.
    std::optional<QCoro::Task<>> own;
    connect(&vm->audioCaptureService(), &AudioCaptureService::stopFinished, &watch,
            [&] { own.emplace(vm->transcribeRecording(*vm->selectedRecording())); });
    vm->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(own.has_value(), 30000);
    QVERIFY(!vm->isRecording());
    QCoro::Task<> running = std::move(*own);
    QVERIFY(!running.isReady());
    QVERIFY(vantrell::test::runQueuedCalls()); // the automatic one has had its turn
    QCOMPARE(marked, 1);
    vantrell::test::await(std::move(running), 120000);
    QVERIFY(vantrell::test::runQueuedCalls());
    QCOMPARE(marked, 1);
    QVERIFY(!vm->isProcessing());
    QVERIFY2(!vm->showError(), qPrintable(vm->errorMessage().value_or(QString())));
    QCOMPARE(byId(storedList(), id)->status, RecordingStatus::completed);
}

void TestRecorderCapture::deletingTheCapturedRecordingStopsItFirst()
{
    AppSettings::shared().setAutoTranscribe(true);
    const auto vm = RecorderViewModel::create();
    vm->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    const Recording captured = vm->recordings().first();
    const QString file = *vantrell::test::storedAudioFile(captured);
    vm->deleteRecording(captured);
    QVERIFY(!vm->audioCaptureService().isRecording());
    QTRY_VERIFY_WITH_TIMEOUT(!vm->isRecording(), 30000);
    QVERIFY(vm->recordings().isEmpty());
    QVERIFY(storedList().isEmpty());
    QVERIFY(!vm->selectedRecording());
    QVERIFY(!QFile::exists(file));
    QVERIFY(vantrell::test::runQueuedCalls()); // a transcription would have been queued by now
    QVERIFY(!vm->isProcessing());
}

void TestRecorderCapture::quitFinishesTheCaptureWithoutTranscribing()
{
    AppSettings::shared().setAutoTranscribe(true);
    const auto vm = RecorderViewModel::create();
    vm->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(vm->recordingDuration() >= 1, 30000);
    vm->finishRecordingForQuit();
    QVERIFY(!vm->isRecording());
    QVERIFY(vantrell::test::runQueuedCalls()); // a transcription would have been queued by now
    QVERIFY(!vm->isProcessing());
    const Recording r = storedList().first();
    QCOMPARE(r.status, RecordingStatus::completed);
    // Audio, not the clock: on a busy machine the sound server can deliver less than the timer counted.
    QVERIFY(r.duration > 0);
    QVERIFY(QFileInfo(*vantrell::test::storedAudioFile(r)).size() > 0);
}

void TestRecorderCapture::quitWhileTheCaptureStartsLeavesNothing_data()
{
    QTest::addColumn<int>("rounds");
    // How far the start has come when the quit comes: the sound server has answered; the file
    // and the microphone's stream are made, not taken yet; the microphone runs while the system
    // audio starts.
    QTest::newRow("sound server asked") << 0;
    QTest::newRow("file made") << 1;
    QTest::newRow("microphone running") << 2;
}

// The event loop ends right after the quit, as it does when the application quits: whatever the
// start has made is undone by the quit itself, nothing waits for the start to resume, and the
// view model goes with its window.
void TestRecorderCapture::quitWhileTheCaptureStartsLeavesNothing()
{
    QFETCH(int, rounds);
    AppSettings::shared().setAutoTranscribe(true);
    auto vm = RecorderViewModel::create();
    const std::weak_ptr<RecorderViewModel> weak = vm;
    const QDir audio(AppSettings::shared().audioDirectory());
    const auto audioFiles = [&] { return audio.entryList({u"meeting_*.m4a"_s}, QDir::Files); };
    vm->toggleRecording();
    // Each round lets the start's work on the blocking pool end and takes its answer in, and no
    // more: the event loop does not run.
    blockingPool()->waitForDone();
    for (int round = 0; round < rounds; ++round) {
        QCoreApplication::sendPostedEvents();
        blockingPool()->waitForDone();
    }
    QCOMPARE(audioFiles().size(), rounds > 0 ? 1 : 0);
    QCOMPARE(vm->audioCaptureService().isRecording(), rounds == 2);
    QVERIFY(!vm->isRecording());
    QCOMPARE(vm->recordings().size(), 1);

    vm->finishRecordingForQuit();
    QVERIFY(vm->recordings().isEmpty());
    QVERIFY(storedList().isEmpty());
    QVERIFY(!vm->audioCaptureService().isRecording());
    // As the application waits for its blocking work before it ends.
    blockingPool()->waitForDone();
    QCOMPARE(audioFiles(), QStringList());
    vm.reset();
    QVERIFY2(weak.expired(), "the view model outlives its window");

    // A start that resumes after all touches nothing.
    QVERIFY(vantrell::test::runQueuedCalls());
    blockingPool()->waitForDone();
    QVERIFY(vantrell::test::runQueuedCalls());
    QCOMPARE(audioFiles(), QStringList());
    QVERIFY(storedList().isEmpty());
}

// A step that waits for the backend when the window goes keeps nothing of the window alive, and its
// answer, when it comes, changes nothing: the entry stays as the quit left it, for the next start
// to settle.
void TestRecorderCapture::stepWaitingAtTheQuitHoldsNothing()
{
    const Recording a = withTranscript(u"a"_s);
    StorageService::shared().saveRecordings({a});
    m_standin->script("POST", u"/api/summarize"_s, {.status = 0, .hold = "after the quit"});
    auto vm = RecorderViewModel::create();
    const std::weak_ptr<RecorderViewModel> weak = vm;
    auto step = vm->summarizeRecording(a);
    QVERIFY(vm->isProcessing());
    vm->finishRecordingForQuit();
    vm.reset();
    QVERIFY2(weak.expired(), "the view model outlives its window");

    m_standin->release("after the quit");
    vantrell::test::await(std::move(step));
    const QList<Recording> stored = storedList();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().status, RecordingStatus::summarizing);
    QVERIFY(!stored.first().summary);
}

// The stop's slow part (joining the capture threads, the file's end on the disk) is held on its
// worker: the window's thread goes on meanwhile, shows the stop as under way, and a press of the
// record button starts nothing until the stop has ended.
void TestRecorderCapture::stopFinishesOffTheWindowsThread()
{
    AppSettings::shared().setAutoTranscribe(false);
    const auto vm = RecorderViewModel::create();
    vm->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(vm->recordingDuration() >= 1, 10000);
    AudioCaptureService &capture = vm->audioCaptureService();
    const QUuid id = vm->recordings().first().id;
    QSignalSpy recording(vm.get(), &RecorderViewModel::isRecordingChanged);
    QSignalSpy captureRecording(&capture, &AudioCaptureService::isRecordingChanged);
    {
        vantrell::test::ThreadPoolHold hold(blockingPool());
        vm->toggleRecording();
        QVERIFY(!capture.isRecording());
        QVERIFY(capture.isStopping());
        // A call of the test's own, queued behind the stop, runs while the stop's work waits.
        QVERIFY(vantrell::test::runQueuedCalls());
        QVERIFY(capture.isStopping());
        QVERIFY(vm->isRecording());
        QVERIFY(!vm->canChangeStorageFolder());
        QCOMPARE(vm->recordings().first().status, RecordingStatus::recording);

        // Pressed again, as a start or a second stop: nothing happens.
        vm->toggleRecording();
        QVERIFY(vantrell::test::runQueuedCalls());
        QCOMPARE(vm->recordings().size(), 1);
        QCOMPARE(captureRecording.size(), 1);
        QVERIFY(recording.isEmpty());
    }
    QVERIFY(recording.wait(30000));
    QVERIFY(!vm->isRecording());
    QVERIFY(!capture.isStopping());
    QVERIFY(vm->canChangeStorageFolder());
    const QList<Recording> stored = storedList();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().id, id);
    QCOMPARE(stored.first().status, RecordingStatus::completed);
    // Audio, not the clock: on a busy machine the sound server can deliver less than the timer counted.
    QVERIFY(stored.first().duration > 0);
    QVERIFY(vantrell::test::runQueuedCalls());
    QCOMPARE(captureRecording.size(), 1);
    QVERIFY(!capture.isRecording());
}

// Quitting while the stop is under way finishes it: the entry is kept with its length, and no
// transcription follows.
void TestRecorderCapture::quitDuringTheStopKeepsTheEntry()
{
    AppSettings::shared().setAutoTranscribe(true);
    const auto vm = RecorderViewModel::create();
    vm->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(vm->recordingDuration() >= 1, 10000);
    vm->toggleRecording();
    QVERIFY(!vm->saveForQuit());
    QVERIFY(!vm->isRecording());
    const Recording stored = storedList().first();
    QCOMPARE(stored.status, RecordingStatus::completed);
    // Audio, not the clock: on a busy machine the sound server can deliver less than the timer counted.
    QVERIFY(stored.duration > 0);
    const QString file = *vantrell::test::storedAudioFile(stored);
    QVERIFY2(std::abs(AudioFileDecoder(file).duration() - stored.duration) < 0.03, qPrintable(file));
    QVERIFY(vantrell::test::runQueuedCalls()); // a transcription would have been queued by now
    QVERIFY(!vm->isProcessing());
    QCOMPARE(storedList().first().status, RecordingStatus::completed);
}

void TestRecorderCapture::captureStartedWhileTheListIsReadIsKept()
{
    AppSettings::shared().setAutoTranscribe(false);
    // An entry a crash left, whose audio is a pipe nobody writes to: the read does not wait for it.
    Recording crashed = withTranscript(u"crashed"_s);
    crashed.status = RecordingStatus::recording;
    const SilentPipe pipe(*vantrell::test::storedAudioFile(crashed));
    QVERIFY(pipe.isMade());
    StorageService::shared().saveRecordings({withTranscript(u"a"_s), withTranscript(u"b"_s), crashed});
    const auto vm = RecorderViewModel::create(RecorderViewModel::InitialLoad::inBackground);
    QVERIFY(vm->isLoading());
    vm->toggleRecording();
    const QUuid made = vm->recordings().first().id;
    QTRY_VERIFY(!vm->isLoading());
    QCOMPARE(vm->recordings().size(), 4);
    QCOMPARE(vm->recordings().first().id, made);
    QVERIFY2(!pipe.wasWaitedOn(), "the list waited to open the pipe");
    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    QVERIFY(stopAndWait(*vm));
    const QList<Recording> stored = storedList();
    QCOMPARE(stored.size(), 4);
    QCOMPARE(stored.first().id, made);
    QCOMPARE(stored.first().status, RecordingStatus::completed);
    const Recording *settled = byId(stored, crashed.id);
    QVERIFY(settled);
    QCOMPARE(settled->status, RecordingStatus::failed);
}

// Another program writes the list without the entry being recorded (a copy of an older list,
// say) and with an entry of its own: the window takes the new entry in, keeps recording into its
// own, and the stop saves both.
void TestRecorderCapture::entryBeingRecordedStaysWhenOthersDropIt()
{
    AppSettings::shared().setAutoTranscribe(false);
    const Recording kept = withTranscript(u"kept"_s);
    StorageService::shared().saveRecordings({kept});
    const auto vm = RecorderViewModel::create();
    vm->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    const QUuid captured = vm->recordings().first().id;
    QTRY_VERIFY_WITH_TIMEOUT(byId(storedList(), captured), 10000);

    Recording theirs = withTranscript(u"theirs"_s);
    theirs.date = QDateTime::currentDateTime().addSecs(-3600);
    QVERIFY(vantrell::test::replaceAsAnotherProgram(AppSettings::shared().storageURL() + u"/recordings.json"_s,
                                                    *recordjson::encodeRecordings({kept, theirs}, nullptr)));
    QTRY_VERIFY_WITH_TIMEOUT(byId(vm->recordings(), theirs.id), 10000);
    QVERIFY(byId(vm->recordings(), captured));
    QVERIFY(vm->isRecording());

    QVERIFY(stopAndWait(*vm));
    StorageService::shared().waitForSaves();
    const QList<Recording> stored = storedList();
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.first().id, captured);
    QCOMPARE(stored.first().status, RecordingStatus::completed);
    QVERIFY(byId(stored, theirs.id));
    QVERIFY(byId(stored, kept.id));
}

// A capture started while the list is read, and the list turns out unreadable and cannot be set
// aside (its folder read-only, the audio folder not): nothing is saved over that file, so the quit
// says the recording is not saved instead of losing it, and writes it once the file is gone.
void TestRecorderCapture::captureStartedWhileAListThatStaysIsReadIsAskedForAtQuit_data()
{
    // Whether the end is one nobody can be asked about (a termination signal): what could not be
    // written is then kept for the next start.
    QTest::addColumn<bool>("forced");
    QTest::newRow("asked, then tried again") << false;
    QTest::newRow("ended by a signal, then started again") << true;
}

void TestRecorderCapture::captureStartedWhileAListThatStaysIsReadIsAskedForAtQuit()
{
    QFETCH(bool, forced);
    AppSettings::shared().setAutoTranscribe(false);
    SmallFileSystem disk(TestEnvironment::home() + u"/store"_s, 1024 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.problem()));
    AppSettings::shared().setStorageDirectory(disk.path());
    const QString list = disk.path() + u"/recordings.json"_s;
    {
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[{\"title\": ");
    }
    SmallFileSystem audio(disk.path() + u"/Recordings"_s, 16 * 1024 * 1024);
    QVERIFY(audio.isMounted());
    QVERIFY(disk.setReadOnly(true));

    const auto vm = RecorderViewModel::create(RecorderViewModel::InitialLoad::inBackground);
    QVERIFY(vm->isLoading());
    vm->toggleRecording();
    const Recording made = vm->recordings().first();
    QTRY_VERIFY(!vm->isLoading());
    QCOMPARE(vm->errorMessage(), std::optional(L10n::recordingsKeptUnreadable(list)));
    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(vm->recordingDuration() >= 1, 10000);

    const std::optional<SaveError> refused = vm->saveForQuit();
    QVERIFY2(refused, "the quit would lose the recording without asking");
    QCOMPARE(refused->reason(), L10n::listKeptInPlace(list));
    QVERIFY(!vm->isRecording());
    QCOMPARE(vm->recordings().size(), 1);
    QCOMPARE(vm->recordings().first().id, made.id);
    QCOMPARE(vm->recordings().first().status, RecordingStatus::completed);
    const QString file = disk.path() + u"/Recordings/"_s + made.audioFileName;
    QVERIFY(QFileInfo(file).size() > 0);
    QFile unreadable(list);
    QVERIFY(unreadable.open(QIODevice::ReadOnly));
    QCOMPARE(unreadable.readAll(), QByteArray("[{\"title\": "));

    if (!forced) {
        // The user takes the file away and tries again: the recording is written.
        QVERIFY(disk.setReadOnly(false));
        QVERIFY(QFile::remove(list));
        QVERIFY(!vm->saveForQuit());
        const QList<Recording> stored = storedList();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().id, made.id);
        return;
    }
    // Kept in the user's data folder, never beside the list it could not be saved into.
    vm->keepUnsavedForNextStart();
    const QStringList keptIn =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/vantrell/unsaved"_s)
            .entryList(QDir::Files);
    QCOMPARE(keptIn.size(), 1);
    // The next start, once the unreadable list is gone, has the recording back and saves it.
    QVERIFY(disk.setReadOnly(false));
    QVERIFY(QFile::remove(list));
    const auto next = RecorderViewModel::create();
    QCOMPARE(next->errorMessage(), std::optional(L10n::unsavedChangesTakenBack()));
    QCOMPARE(next->recordings().size(), 1);
    QCOMPARE(next->recordings().first().id, made.id);
    QCOMPARE(next->recordings().first().status, RecordingStatus::completed);
    QTRY_COMPARE_WITH_TIMEOUT(storedList().size(), 1, 10000);
    QCOMPARE(storedList().first().id, made.id);
    QTRY_VERIFY_WITH_TIMEOUT(
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/vantrell/unsaved"_s).isEmpty(),
        10000);
}

// The storage folder removed while a recording runs: the stop cannot save the list, and the
// window says why instead of showing the recording as kept.
void TestRecorderCapture::folderRemovedDuringTheCaptureIsTold()
{
    AppSettings::shared().setAutoTranscribe(false);
    const auto vm = RecorderViewModel::create();
    vm->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(vm->isRecording(), 10000);
    const QString folder = vm->storageFolder();
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(stopAndWait(*vm));
    QTRY_VERIFY_WITH_TIMEOUT(vm->showError(), 10000);
    QCOMPARE(vm->errorMessage(), std::optional(L10n::recordingsNotSaved(L10n::storageFolderMissing(folder))));
    QCOMPARE(vm->recordings().size(), 1);
    QCOMPARE(vm->recordings().first().status, RecordingStatus::completed);
}

VANTRELL_TEST_MAIN(TestRecorderCapture)
#include "tst_recorder_capture.moc"
