#include "app/AppDelegate.h"
#include "app/ContentView.h"
#include "ui/kit/Theme.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantrell"));
    QApplication::setApplicationName(QStringLiteral("Vantrell"));
    QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    Theme::apply(Theme::preferredAppearance());
    AppDelegate::limitPaintingThreads();

    AppDelegate delegate;
    delegate.quitOnTerminationSignals();
    delegate.applicationDidFinishLaunching();

    // One window per process: two would each save their own list over the other's.
    ContentView window;
    AppDelegate::startWindowTask(window);
    window.show();
    return app.exec();
}
