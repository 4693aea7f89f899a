// The record screen driving a real capture on the test sound server: its button starts and
// stops the recording, and the screen follows the view model through recording, the automatic
// transcription and a second recording started while that transcription runs.
#include "SoundTools.h"
#include "TestEnvironment.h"
#include "ThreadPoolHold.h"

#include "audio/RunBlocking.h"

#include "app/record/AudioWaveformView.h"
#include "app/record/MainRecordView.h"
#include "app/record/ProcessingBar.h"
#include "app/record/RecordButton.h"
#include "app/record/StatusSection.h"
#include "app/record/SystemAudioIndicator.h"
#include "app/record/WaveformSection.h"
#include "audio/RunBlocking.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Theme.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::TestEnvironment;
using vantrell::test::ThreadPoolHold;
using vantrell::test::TonePlayer;

class TestRecordScreenCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordFromTheScreen();
};

void TestRecordScreenCapture::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
    TestEnvironment::reset();
    Theme::apply(Appearance::light);
    AppSettings::shared().setTranscriptionLanguage(TranscriptionLanguage::english);
    AppSettings::shared().setAutoTranscribe(true);
    AppSettings::shared().setAutoSummarize(false);
}

void TestRecordScreenCapture::recordFromTheScreen()
{
    const auto viewModel = RecorderViewModel::create();
    QWidget window;
    auto *view = new MainRecordView(*viewModel, &window);
    window.resize(820, 680);
    view->setGeometry(window.rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto *status = view->findChild<StatusSection *>();
    auto *button = view->findChild<RecordButton *>();
    auto *section = view->findChild<WaveformSection *>();
    auto *processing = view->findChild<ProcessingBar *>();
    const QPoint centre = QRectF(button->rect()).center().toPoint();
    const QPoint corner = button->footprint().topLeft() + QPoint(3, 3);

    // A click in the corner of the button's square starts nothing; one on the disc does.
    QTest::mouseClick(button, Qt::LeftButton, {}, corner);
    QCOMPARE(viewModel->recordings().size(), 0);
    QTest::mouseClick(button, Qt::LeftButton, {}, centre);
    QCOMPARE(viewModel->recordings().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(viewModel->isRecording(), 10000);
    // The window shows the record screen again once nothing is selected.
    viewModel->setSelectedRecording(std::nullopt);

    QTRY_VERIFY(status->isTimerShown());
    QCOMPARE(status->captionText(), u"RECORDING IN PROGRESS"_s);
    QVERIFY(button->isRecording());
    QTRY_VERIFY(section->waveform()->isVisible() && !section->hint()->isVisible());
    // The default sink's monitor is there, so the computer's own audio is recorded too.
    QTRY_COMPARE(section->indicator()->shownText(), u"Microphone + System Audio"_s);

    {
        TonePlayer tone(u"ci_mic_feed"_s, 440, 0.5);
        QTRY_VERIFY_WITH_TIMEOUT(button->audioLevel() > 0.05f, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(section->waveform()->levels().size() >= 10, 30000);
        // The screen shows a change one event-loop turn after the view model has it.
        QTRY_COMPARE(section->waveform()->levels(), viewModel->audioLevels());
        QTRY_VERIFY_WITH_TIMEOUT(viewModel->recordingDuration() >= 2, 30000);
        QTRY_COMPARE(status->timerText(), viewModel->formattedDuration());
    }

    // Stop from the screen: the idle look returns and the automatic transcription shows its capsule.
    // The transcription's work waits until the screen has been looked at: the pool is held as
    // soon as the stop has ended, before the transcription queued behind it begins.
    std::unique_ptr<ThreadPoolHold> hold;
    const QMetaObject::Connection holdAtStop =
        connect(viewModel.get(), &RecorderViewModel::isRecordingChanged, this, [&](bool recording) {
            if (!recording && !hold)
                hold = std::make_unique<ThreadPoolHold>(blockingPool());
        });
    QTest::mouseClick(button, Qt::LeftButton, {}, centre);
    QTRY_VERIFY_WITH_TIMEOUT(!viewModel->isRecording(), 30000);
    disconnect(holdAtStop);
    QVERIFY(hold);
    viewModel->setSelectedRecording(std::nullopt);
    QTRY_VERIFY(!status->isTimerShown());
    QCOMPARE(status->captionText(), u"READY TO RECORD"_s);
    QTRY_VERIFY(section->hint()->isVisible() && !section->waveform()->isVisible());
    QTRY_VERIFY(processing->isVisible());
    QCOMPARE(processing->status(), L10n::processingTranscription());

    // Nothing gates the button: a new recording starts while the transcription runs.
    QVERIFY(viewModel->isProcessing());
    AppSettings::shared().setAutoTranscribe(false);
    QTest::mouseClick(button, Qt::LeftButton, {}, centre);
    QCOMPARE(viewModel->recordings().size(), 2);
    hold->release();
    QTRY_VERIFY_WITH_TIMEOUT(viewModel->isRecording(), 10000);
    viewModel->setSelectedRecording(std::nullopt);
    QTRY_VERIFY(status->isTimerShown());
    QTRY_COMPARE(status->timerText(), viewModel->formattedDuration());
    QTest::mouseClick(button, Qt::LeftButton, {}, centre);
    QTRY_VERIFY_WITH_TIMEOUT(!viewModel->isRecording(), 30000);

    QTRY_VERIFY_WITH_TIMEOUT(!viewModel->isProcessing(), 60000);
    QTRY_VERIFY(!processing->isVisible());
    QTRY_VERIFY(!status->isTimerShown());
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestRecordScreenCapture)
#include "tst_recordscreen_capture.moc"
