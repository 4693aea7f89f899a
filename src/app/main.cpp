#include "Version.h"
#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/ContentView.h"
#include "app/SingleInstance.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "ui/kit/DesktopAppearance.h"
#include "ui/kit/QtTranslations.h"

#include <QApplication>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <thread>

int main(int argc, char *argv[])
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vantrell"));
    QCoreApplication::setApplicationName(QStringLiteral("Vantrell"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(vantrell::appVersion));
    if (const std::optional<int> exitCode = CommandLine::handleBeforeStart(argc, argv))
        return *exitCode;
    // libsecret, which QtKeychain loads to read the keyring, and the libraries it pulls in take
    // milliseconds to load: loaded beside the application object, the first read finds them.
    const std::jthread keyringLibraries([] { ::dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_LOCAL); });
    // Fontconfig reads its configuration and font caches when text is first measured, some
    // milliseconds the window's first layout would wait for: read now, beside the application
    // object. Qt takes the configuration this loads.
    const std::jthread fonts([] { FcInit(); });

    QApplication app(argc, argv);
    // The keyring's answer decides the first screen: asked for now, it arrives while the window
    // is made. The keyring's thread needs the application object.
    TokenStore::shared().startReading();
    // Runs when `app` is destroyed: after every local below it.
    AppDelegate::endBeforeStaticCleanupWhileWorkRuns();
    QGuiApplication::setDesktopFileName(QStringLiteral("app.vantrell.vantrell"));
    QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    AppDelegate::limitPaintingThreads();

    AppDelegate delegate;
    delegate.startDrawingIcon();
    delegate.quitOnTerminationSignals();

    // A second launch for the same storage folder shows the running window instead.
    SingleInstance instance(AppSettings::shared().storageURL());
    if (!instance.claim())
        return 0;

    QtTranslations qtTexts;
    DesktopAppearance appearance;
    appearance.applyAndFollow();
    delegate.applicationDidFinishLaunching();

    ContentView window;
    AppDelegate::startWindowTask(window);
    AppDelegate::raiseOnActivation(instance, window);
    AppDelegate::lockStorageFolder(instance, window.viewModel());
    window.show();
    return delegate.exec();
}
