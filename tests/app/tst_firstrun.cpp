// A new user's first recording, as the application runs it: a fresh home without a settings
// file, the launch work, sign-in against the backend stand-in, then record speech through the
// window's buttons into the test microphone, stop, and wait for the transcript and the summary.
#include "AwaitTask.h"
#include "SpeechAudio.h"
#include "StandinServer.h"
#include "StoredList.h"
#include "TestEnvironment.h"

#include "app/AppDelegate.h"
#include "app/ContentView.h"
#include "app/SidebarRecordButton.h"
#include "app/record/MainRecordView.h"
#include "app/record/RecordButton.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "ui/detail/RecordingDetailView.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::await;
using vantrell::test::StandinServer;
using vantrell::test::TestEnvironment;

namespace {
const QString kEmail = u"new@vantrell.local"_s;
const QString kPassword = u"first-steps"_s;

QString settingsFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, u"Vantrell"_s, u"Vantrell"_s).fileName();
}

std::optional<Recording> stored()
{
    const QList<Recording> list = vantrell::test::storedRecordings();
    return list.size() == 1 ? std::optional(list.first()) : std::nullopt;
}
}

class TestFirstRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstRecordingIsTranscribedAndSummarized();

private:
    std::unique_ptr<StandinServer> m_standin;
};

void TestFirstRun::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
    if (QFileInfo(u"/usr/share/vantrell/speech/de-DE"_s).isDir())
        QSKIP("this machine has a German speech model: a first recording is transcribed in German");
    m_standin = std::make_unique<StandinServer>();
    QVERIFY(m_standin->addUser(kEmail, kPassword, u"New User"_s) > 0);
    qputenv("VANTRELL_API_URL", m_standin->baseURL().toUtf8());
}

void TestFirstRun::firstRecordingIsTranscribedAndSummarized()
{
    TestEnvironment::reset();
    QVERIFY(!QFileInfo::exists(settingsFile()));
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    // Nobody signed in before: the window opens on the sign-in screen.
    await(TokenStore().remove());
    ContentView window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.isShowingMainView());
    await(AuthService::shared().login(kEmail, kPassword));
    QVERIFY(window.isShowingMainView());
    // The first-run wizard greets the new user; closing it leads to the record screen.
    QVERIFY(window.setupSheet());
    window.setupSheet()->reject();
    QTRY_VERIFY(!window.setupSheet());

    const QString wav = vantrell::test::SpeechAudio::writeIntroduction(TestEnvironment::home());

    RecorderViewModel &viewModel = window.viewModel();
    auto *recordScreen = qobject_cast<MainRecordView *>(window.detailContent());
    QVERIFY(recordScreen);
    auto *recordButton = recordScreen->findChild<RecordButton *>();
    QTest::mouseClick(recordButton, Qt::LeftButton, {}, recordButton->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(viewModel.isRecording(), 10000);
    QProcess player;
    player.start(u"paplay"_s, {u"-d"_s, u"ci_mic_feed"_s, wav});
    QVERIFY(player.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(viewModel.recordingDuration() >= 3, 10000);
    QTest::mouseClick(window.sidebar()->recordButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!viewModel.isRecording(), 30000);

    // Transcribed and summarized without anyone choosing a language: the entry ends summarized
    // or failed, and stays so.
    const auto finished = [] { return stored() && (stored()->summary || stored()->status == RecordingStatus::failed); };
    QTRY_VERIFY_WITH_TIMEOUT(finished(), 180000);
    QVERIFY2(!window.errorAlert(), qPrintable(viewModel.errorMessage().value_or(QString())));
    QTRY_VERIFY(!viewModel.isProcessing());
    const Recording done = *stored();
    QCOMPARE(done.status, RecordingStatus::completed);
    const QString words = done.fullTranscript().toLower();
    QVERIFY2(words.contains(u"budget"_s), qPrintable(words));
    QVERIFY(!done.summary->isEmpty());
    QVERIFY(!done.participants.isEmpty());
    QCOMPARE(AppSettings::shared().transcriptionLanguage(), TranscriptionLanguage::english);
    QVERIFY(!QSettings(settingsFile(), QSettings::NativeFormat).contains(u"transcriptionLanguage"_s));

    // The window shows the finished recording.
    auto *detail = qobject_cast<RecordingDetailView *>(window.detailContent());
    QVERIFY(detail);
    QCOMPARE(detail->recording().id, done.id);
    QTRY_COMPARE(detail->recording().summary, done.summary);
    // Looked at under Xvfb: VANTRELL_SHOT_DIR=<folder> keeps a picture of the window there.
    if (const QString folder = qEnvironmentVariable("VANTRELL_SHOT_DIR"); !folder.isEmpty())
        QVERIFY(window.grab().save(QDir(folder).filePath(u"first-recording.png"_s)));
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestFirstRun)
#include "tst_firstrun.moc"
