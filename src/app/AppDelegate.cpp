#include "app/AppDelegate.h"

#include "app/SingleInstance.h"
#include "audio/PermissionService.h"
#include "audio/RunBlocking.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "platform/media/FfmpegPreload.h"
#include "ui/kit/FirstFrame.h"
#include "ui/kit/Symbols.h"
#include "workflow/RecorderViewModel.h"
#include "workflow/TranscriptionService.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The largest in the window: the sign-in screen's 96-pixel icon on a screen of twice the pixels.
constexpr int firstFrameIconSize = 256;
// How long the end of the process waits for the keyring and for blocking work.
constexpr int keyringLimit = 10000;
constexpr int blockingWorkLimit = 5000;
int g_signalFds[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(g_signalFds[0], &byte, 1);
}

// Runs the permission requests when the window is shown for the first time.
class ShowTask : public QObject
{
public:
    explicit ShowTask(QWidget &window) : QObject(&window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            watched->removeEventFilter(this);
            PermissionService::shared().requestAllPermissions();
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }
};

// Once the first window has been painted: gives the desktop the icon's largest size and loads
// FFmpeg in the background.
void afterFirstPaint()
{
    // FFmpeg's libraries take about 100 ms to load: the first recording need not wait for
    // them, and the first window did not.
    blockingPool()->start([] { preloadFfmpeg(); });
    if (!QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(Symbols::appIcon());
}
}

AppDelegate::AppDelegate(QObject *parent) : QObject(parent) {}

void AppDelegate::applicationDidFinishLaunching()
{
    AppSettings &settings = AppSettings::shared();
    settings.setSpeechModelCheck(&TranscriptionService::isModelInstalled);
    settings.storageURL();
    settings.audioDirectory();
    // The icon is built in; without it the platform's default stays, with no message. The sizes
    // the window paints it at, also at twice the pixels; the largest, three quarters of the work
    // and of what the first show() hands the window manager, follows the first frame.
    const QList<QImage> drawn =
        m_iconDrawing.valid() ? m_iconDrawing.get() : Symbols::appIconImages(firstFrameIconSize);
    if (const QIcon icon = Symbols::appIcon(drawn); !icon.isNull())
        QApplication::setWindowIcon(icon);
    PermissionService::shared().checkScreenCapture();
}

void AppDelegate::startDrawingIcon()
{
    m_iconDrawing = std::async(std::launch::async, [] { return Symbols::appIconImages(firstFrameIconSize); });
}

void AppDelegate::startWindowTask(QWidget &window)
{
    new ShowTask(window);
    afterFirstFrame(&window, afterFirstPaint);
}

int AppDelegate::exec()
{
    m_running = true;
    if (m_quitRequested)
        return 0;
    return QApplication::exec();
}

int AppDelegate::finishBeforeExit(int exitCode)
{
    // The user's list first, however long the disk takes: it is written atomically, so waiting
    // is all that can keep it.
    StorageService::shared().waitForSaves();
    const bool keyringDone = TokenStore::finishChanges(QDeadlineTimer(keyringLimit));
    // Work not begun yet is not begun any more; what runs is waited for.
    blockingPool()->clear();
    const bool blockingDone = blockingPool()->waitForDone(blockingWorkLimit);
    if (keyringDone && blockingDone)
        return exitCode;
    std::fflush(nullptr);
    ::_exit(exitCode);
}

void AppDelegate::raiseOnActivation(SingleInstance &instance, QWidget &window)
{
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
}

void AppDelegate::lockStorageFolder(SingleInstance &instance, RecorderViewModel &viewModel)
{
    viewModel.setStorageFolderClaim(
        [&instance](const HeldFolder &folder) { return instance.moveTo(folder.path(), folder.identity()); },
        instance.storageFolder());
}

void AppDelegate::quitOnTerminationSignals()
{
    if (m_signalNotifier)
        return;
    if (g_signalFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0)
        return;
    m_signalNotifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(g_signalFds[1], &byte, 1);
        // Start-up work can run a nested loop (the keyring read does); ending it would only break
        // the start, so the request waits for the main loop. Nobody is there to answer a window
        // that asks before it closes: exit() asks no window, and aboutToQuit still comes.
        m_quitRequested = true;
        if (m_running)
            QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void AppDelegate::limitPaintingThreads()
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}
