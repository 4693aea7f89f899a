#pragma once

#include <QImage>
#include <QList>
#include <QObject>

#include <future>

class QSocketNotifier;
class QWidget;
class RecorderViewModel;
class SingleInstance;

// The application's launch work: the speech models the settings count as installed, the storage
// folders, the application icon and the permission checks. Closing the last window quits;
// quitting finishes a running recording (the window sees to that), also when the desktop session
// ends the process with a termination signal.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(QObject *parent = nullptr);

    // Lets the settings see which speech models are installed, creates the storage folder and its
    // Recordings folder, sets the application's icon (all but its largest size) and starts a check
    // of the system-audio permission without waiting for it.
    void applicationDidFinishLaunching();
    // Starts drawing the icon that applicationDidFinishLaunching() sets, on another thread beside
    // the work before it. Painting needs the application object: the drawing ends before this
    // object does, and this object must go before the application object.
    void startDrawingIcon();
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    // Qt's painting splits every fill taller than about 100 rows across its global thread pool
    // and waits for the pieces. For a window this size waking those threads costs more than it
    // saves: the idle record screen spent more than half its time on it. One helper keeps the
    // handoff cheap; blocking work runs on pools of its own. Call before the first paint.
    static void limitPaintingThreads();

    // The window's start task: once the window first shows, ask for every permission; once it is
    // first painted, add the application icon's largest size and load FFmpeg in the background.
    static void startWindowTask(QWidget &window);
    // Another launch's request brings the window to the front, restored if it was minimized.
    static void raiseOnActivation(SingleInstance &instance, QWidget &window);
    // The instance lock follows the window's storage folder: a folder that another running copy
    // holds is refused. The instance must outlive the view model's folder changes.
    static void lockStorageFolder(SingleInstance &instance, RecorderViewModel &viewModel);
    // SIGTERM, SIGINT and SIGHUP quit through the event loop instead of killing the process.
    void quitOnTerminationSignals();
    // Whether a termination signal has been seen.
    bool quitRequested() const { return m_quitRequested; }
    // Runs the main loop, or returns at once when a termination signal came during start-up.
    int exec();
    // The end of the process, once the window is gone: waits for the list's saves, for the
    // keyring's writes and removals (a sign-out just before the quit) and for blocking work, the
    // last two for a bounded time each. Returns exitCode for main() to return. When a bound
    // passes, ends the process with exitCode at once instead, without the static objects'
    // destructors: work still running (a list read held up by the disk, a hanging keyring) could
    // meet them half destroyed. Call from main() only, while the application object exists.
    static int finishBeforeExit(int exitCode);

private:
    QSocketNotifier *m_signalNotifier = nullptr;
    bool m_running = false;
    // Joined when this object goes: its drawing needs the application object.
    std::future<QList<QImage>> m_iconDrawing;
    bool m_quitRequested = false;
};
