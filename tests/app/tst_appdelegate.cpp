// Launch work of the application: folders, icon, and quitting on a termination signal.
#include "QueuedCalls.h"
#include "TestEnvironment.h"

#include "app/AppDelegate.h"
#include "audio/PermissionService.h"
#include "audio/RunBlocking.h"
#include "model/AppSettings.h"
#include "platform/media/FfmpegLibraries.h"
#include "ui/kit/Symbols.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <dlfcn.h>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::TestEnvironment;

namespace {
int largestIconSize()
{
    int largest = 0;
    for (const QSize &size : QApplication::windowIcon().availableSizes())
        largest = std::max(largest, size.width());
    return largest;
}
}

Q_DECLARE_METATYPE(TranscriptionLanguage)

class TestAppDelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"), "no test services: source scripts/dev-services");
    }
    void init() { TestEnvironment::reset(); }

    void firstLaunchCreatesTheDefaultFolders();
    void windowStartTaskWaitsForTheWindow();
    void aMissingStorageFolderIsCreatedAgain();
    void transcriptionLanguageFollowsInstalledModels_data();
    void transcriptionLanguageFollowsInstalledModels();
    void terminationSignalQuitsThroughTheEventLoop();
    void terminationSignalDuringStartUpQuitsAtOnce();
};

void TestAppDelegate::firstLaunchCreatesTheDefaultFolders()
{
    QVERIFY(AppSettings::shared().storageDirectory().isEmpty());
    QVERIFY(QApplication::windowIcon().isNull());
    // Drawn beside the start, as the application does.
    AppDelegate delegate;
    delegate.startDrawingIcon();
    delegate.applicationDidFinishLaunching();

    const QString folder = TestEnvironment::home() + u"/Documents/Vantrell"_s;
    QCOMPARE(AppSettings::shared().storageDirectory(), folder);
    QVERIFY(QDir(folder + u"/Recordings"_s).exists());
    // Every size the window paints it at; the largest follows the first frame.
    QCOMPARE(largestIconSize(), 256);
    QVERIFY(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    // The system-audio check runs without being waited for.
    QVERIFY(!PermissionService::shared().screenCaptureGranted());
    QTRY_VERIFY(PermissionService::shared().screenCaptureGranted());
}

void TestAppDelegate::windowStartTaskWaitsForTheWindow()
{
    // This test links what the application links, and FFmpeg is not among it: no window of this
    // process has been shown before.
    const ff::LibraryFiles files = ff::installedLibraryFiles();
    const auto ffmpegLoaded = [&files] {
        for (const std::string &file : files) {
            void *handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
            if (!handle)
                return false;
            ::dlclose(handle);
        }
        return true;
    };
    QVERIFY(!ffmpegLoaded());
    QApplication::setWindowIcon(Symbols::appIcon(256));
    PermissionService &permissions = PermissionService::shared();
    QWidget window;
    AppDelegate::startWindowTask(window);
    // Started without the window, the checks and the loading would have begun by a queued call
    // of the test's own, ended on the pool of blocking work, and handed their answers back by
    // the next one.
    QVERIFY(vantrell::test::runQueuedCalls());
    QVERIFY(blockingPool()->waitForDone(30000));
    QVERIFY(vantrell::test::runQueuedCalls());
    QVERIFY(!permissions.speechGranted());
    QVERIFY(!permissions.allPermissionsChecked());
    QVERIFY(!ffmpegLoaded());

    class PaintWatch : public QObject
    {
    public:
        bool painted = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            painted = painted || event->type() == QEvent::Paint;
            return false;
        }
    } watch;
    window.installEventFilter(&watch);
    window.show();
    QTRY_VERIFY(permissions.allPermissionsChecked());
    QVERIFY(permissions.microphoneGranted());
    QVERIFY(permissions.speechGranted());
    // Loaded in the background, after the first paint; the icon's largest size comes then too.
    QTRY_VERIFY_WITH_TIMEOUT(ffmpegLoaded(), 30000);
    QVERIFY(watch.painted);
    QCOMPARE(largestIconSize(), 512);
}

void TestAppDelegate::aMissingStorageFolderIsCreatedAgain()
{
    const QString folder = TestEnvironment::home() + u"/gone/meetings"_s;
    AppSettings::shared().setStorageDirectory(folder);
    QVERIFY(!QDir(folder).exists());
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    QCOMPARE(AppSettings::shared().storageDirectory(), folder);
    QVERIFY(QDir(folder + u"/Recordings"_s).exists());
}

void TestAppDelegate::transcriptionLanguageFollowsInstalledModels_data()
{
    QTest::addColumn<bool>("germanModel");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<TranscriptionLanguage>("expected");
    QTest::newRow("never chosen, no German model") << false << QString() << TranscriptionLanguage::english;
    QTest::newRow("never chosen, German model") << true << QString() << TranscriptionLanguage::german;
    QTest::newRow("German chosen, no model") << false << u"de-DE"_s << TranscriptionLanguage::german;
    QTest::newRow("English chosen, German model") << true << u"en-US"_s << TranscriptionLanguage::english;
}

void TestAppDelegate::transcriptionLanguageFollowsInstalledModels()
{
    QFETCH(bool, germanModel);
    QFETCH(QString, stored);
    QFETCH(TranscriptionLanguage, expected);
    if (!germanModel && QFileInfo(u"/usr/share/vantrell/speech/de-DE"_s).isDir())
        QSKIP("this machine has a German speech model installed for everyone");
    if (germanModel) {
        const QString model = qEnvironmentVariable("XDG_DATA_HOME") + u"/vantrell/speech/de-DE"_s;
        QVERIFY(QDir().mkpath(model + u"/acoustic-model"_s));
    }
    if (!stored.isEmpty())
        AppSettings::shared().setTranscriptionLanguage(*transcriptionLanguageFromRawValue(stored));
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();

    QCOMPARE(AppSettings::shared().transcriptionLanguage(), expected);
    // Reading the default stores nothing: a model installed later still counts.
    const QSettings raw(QSettings::NativeFormat, QSettings::UserScope, u"Vantrell"_s, u"Vantrell"_s);
    QCOMPARE(raw.value(u"transcriptionLanguage"_s).toString(), stored);
}

void TestAppDelegate::terminationSignalQuitsThroughTheEventLoop()
{
    // The session's end reaches aboutToQuit, where the window finishes a running recording.
    AppDelegate delegate;
    delegate.quitOnTerminationSignals();
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    QTimer::singleShot(50, [] { std::raise(SIGTERM); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    QCOMPARE(delegate.exec(), 0);
    QCOMPARE(quitting.count(), 1);
}

void TestAppDelegate::terminationSignalDuringStartUpQuitsAtOnce()
{
    AppDelegate delegate;
    delegate.quitOnTerminationSignals();
    std::raise(SIGTERM);
    // Start-up work runs nested loops (the keyring read does): the signal is seen in one.
    QTRY_VERIFY(delegate.quitRequested());
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    QCOMPARE(delegate.exec(), 0);
}

VANTRELL_TEST_MAIN_IMPL(QApplication, TestAppDelegate)
#include "tst_appdelegate.moc"
