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
    std::jthread fonts([] { FcInit(); });

    CommandLine::refuseWithoutDisplay(argc, argv);
    QApplication app(argc, argv);
    CommandLine::displayOpened();
    // The keyring's answer decides the first screen: asked for now, it arrives while the window
    // is made. The keyring's thread needs the application object.
    TokenStore::shared().startReading();
    QGuiApplication::setDesktopFileName(QStringLiteral("app.vantrell.vantrell"));
    QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    AppDelegate::limitPaintingThreads();

    AppDelegate delegate;
    delegate.startDrawingIcon();
    delegate.quitOnTerminationSignals();

    // Qt meets fontconfig from here on: in the window, or as the application object goes on a
    // launch that hands over. Met while the helper still reads, it would read the configuration
    // a second time beside it and destroy one of the two while the other is being built.
    fonts.join();

    int exitCode = 0;
    {
        // A second launch for the same storage folder shows the running window instead.
        SingleInstance instance(AppSettings::shared().storageURL());
        if (!instance.claim())
            return AppDelegate::finishBeforeExit(0);

        QtTranslations qtTexts;
        DesktopAppearance appearance;
        appearance.applyAndFollow();
        delegate.applicationDidFinishLaunching();

        ContentView window;
        AppDelegate::startWindowTask(window);
        AppDelegate::raiseOnActivation(instance, window);
        AppDelegate::lockStorageFolder(instance, window.viewModel());
        window.show();
        exitCode = delegate.exec();
    }
    // The one way out, once the window and the folder's lock are gone (a launch from now on starts
    // a window of its own): what the user asked for reaches the disk and the keyring first.
    return AppDelegate::finishBeforeExit(exitCode);
}
