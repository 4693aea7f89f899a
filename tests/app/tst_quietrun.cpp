// A normal run prints only failures. The application starts as main() starts it, the window signs
// in to the backend stand-in and greets the new user with the setup sheet; then a recording is
// made from the test microphone through the window's buttons, stopped, and deleted from the
// sidebar while it transcribes. Nothing is written to standard output or standard error all the
// while. It runs on an X server of its own: the offscreen platform warns on its own account.
#include "AwaitTask.h"
#include "CaptureStdout.h"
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
#include "ui/kit/DesktopAppearance.h"
#include "ui/kit/QtTranslations.h"
#include "workflow/RecorderViewModel.h"
#include "workflow/TranscriptionService.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::await;
using vantrell::test::CaptureStdout;
using vantrell::test::StandinServer;
using vantrell::test::TestEnvironment;

namespace {
const QString kEmail = u"quiet@vantrell.local"_s;
const QString kPassword = u"no-news"_s;
}

class TestQuietRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordStopAndDeleteWhileTranscribingPrintNothing();

private:
    std::unique_ptr<StandinServer> m_standin;
};

void TestQuietRun::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
    QCOMPARE(QApplication::platformName(), u"xcb"_s);
    m_standin = std::make_unique<StandinServer>();
    QVERIFY(m_standin->addUser(kEmail, kPassword, u"Quiet User"_s) > 0);
    qputenv("VANTRELL_API_URL", m_standin->baseURL().toUtf8());
    await(TokenStore().remove());
}

void TestQuietRun::recordStopAndDeleteWhileTranscribingPrintNothing()
{
    TestEnvironment::reset();
    const QString speech = vantrell::test::SpeechAudio::writeIntroduction(TestEnvironment::home());
    std::unique_ptr<CaptureStdout> out;
    std::unique_ptr<CaptureStdout> err;
    QString printed;
    QString warned;
    const auto stopCapture = [&] {
        if (!out)
            return;
        printed = out->text();
        warned = err->text();
        out.reset();
        err.reset();
    };
    // A failure's own report lands in the capture: shown once the outputs are back.
    const auto report = qScopeGuard([&] {
        stopCapture();
        if (QTest::currentTestFailed())
            std::fprintf(stderr, "standard output:\n%s\nstandard error:\n%s\n", qPrintable(printed),
                         qPrintable(warned));
    });
    out = std::make_unique<CaptureStdout>(STDOUT_FILENO);
    err = std::make_unique<CaptureStdout>(STDERR_FILENO);
    {
        // What main() starts, in its order.
        AppDelegate delegate;
        QtTranslations qtTexts;
        DesktopAppearance appearance;
        appearance.applyAndFollow();
        delegate.applicationDidFinishLaunching();
        ContentView window;
        AppDelegate::startWindowTask(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        await(AuthService::shared().login(kEmail, kPassword));
        QVERIFY(window.isShowingMainView());
        QVERIFY(window.setupSheet());
        window.setupSheet()->reject();
        QTRY_VERIFY(!window.setupSheet());

        RecorderViewModel &viewModel = window.viewModel();
        auto *recordButton = window.detailContent()->findChild<RecordButton *>();
        QVERIFY(recordButton);
        QTest::mouseClick(recordButton, Qt::LeftButton, {}, recordButton->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(viewModel.isRecording(), 10000);
        QProcess player;
        player.start(u"paplay"_s, {u"-d"_s, u"ci_mic_feed"_s, speech});
        QVERIFY(player.waitForFinished(60000));
        QTRY_VERIFY_WITH_TIMEOUT(viewModel.recordingDuration() >= 3, 10000);

        // Deleted from the sidebar's menu as soon as the recogniser works on it.
        bool deleted = false;
        connect(&viewModel.transcriptionService(), &TranscriptionService::isTranscribingChanged, this,
                [&](bool transcribing) {
                    const QList<Recording> &list = viewModel.recordings();
                    if (deleted || !transcribing || list.isEmpty()
                        || list.first().status != RecordingStatus::transcribing)
                        return;
                    deleted = true;
                    std::unique_ptr<QMenu> menu(window.sidebar()->makeContextMenu(list.first()));
                    menu->actions().constLast()->trigger();
                });
        QTest::mouseClick(window.sidebar()->recordButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!viewModel.isRecording(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(deleted, 30000);
        QVERIFY(viewModel.recordings().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!viewModel.transcriptionService().isTranscribing(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!viewModel.isProcessing(), 30000);
        QVERIFY(!window.errorAlert());
        QVERIFY(vantrell::test::storedRecordings().isEmpty());
        QVERIFY(QDir(AppSettings::shared().audioDirectory()).isEmpty());
        window.close();
    }
    stopCapture();
    QCOMPARE(printed, QString());
    QCOMPARE(warned, QString());
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestQuietRun)
#include "tst_quietrun.moc"
