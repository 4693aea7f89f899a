// Photographs every registered screen in light and dark and in English and German:
//   vantrell-screenshots DIR [SCREEN...]
// writes DIR/<screen>-<light|dark>-<en|de>.png. Runs in a temporary home, so the settings and
// recordings of whoever runs it are never touched. scripts/screenshots runs it under Xvfb.

#include "Screens.h"

#include "model/AppSettings.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

// Unsetting the XDG variables makes any location derived from them fall back to its default under
// the new HOME rather than the caller's own folders.
void useHome(const QString &home)
{
    qputenv("HOME", QFile::encodeName(home));
    for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qunsetenv(var);
    QDir(home).mkpath(QStringLiteral("Documents"));
}

// Runs a nested event loop for the given milliseconds, so pending timers, layouts and animations
// get processed before a grab; the timer is parented to the loop and so goes away with it.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}

int main(int argc, char *argv[])
{
    // The temporary folder is removed when main returns, early returns included.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "screenshots: cannot create a temporary home\n");
        return 1;
    }
    // Set before the application object exists, so it and everything built afterwards see only the
    // temporary home.
    useHome(home.path());
    // Screens that sign in keep their token in memory: never in the caller's keyring.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrell-screenshots");

    QApplication app(argc, argv);
    // Drops the program name: the first remaining argument is the output folder, any others name
    // screens to keep.
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: vantrell-screenshots DIR [SCREEN...]\n");
        return 2;
    }
    const QDir out(args.first());
    if (!QDir().mkpath(out.absolutePath())) {
        std::fprintf(stderr, "screenshots: cannot create %s\n", qPrintable(out.absolutePath()));
        return 1;
    }
    const QStringList only = args.mid(1);
    QApplication::setWindowIcon(Symbols::appIcon());

    int written = 0;
    // A screen name that matches nothing is skipped silently; only a run that wrote nothing at all
    // is reported as an error.
    for (const Screen &screen : screens()) {
        if (!only.isEmpty() && !only.contains(screen.name))
            continue;
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            for (AppLanguage language : {AppLanguage::english, AppLanguage::german}) {
                // Theme and language are set before the factory runs, as the factories expect.
                Theme::apply(appearance);
                AppSettings::shared().setAppLanguage(language);
                // Each shot builds its own widget, which is deleted when the iteration ends.
                std::unique_ptr<QWidget> widget(screen.make());
                widget->resize(screen.size);
                widget->show();
                // Long enough for layouts, springs and fades to come to rest.
                settle(600);
                if (screen.open) {
                    screen.open(widget.get());
                    settle(400);
                }
                const QString file = out.filePath(
                    QStringLiteral("%1-%2-%3.png")
                        .arg(screen.name,
                             appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light"),
                             rawValue(language)));
                // Screens with an open step are grabbed from the screen area under the widget,
                // because their menus are separate windows that grabbing the widget alone would
                // leave out.
                const QImage shot = screen.open
                    ? widget->screen()
                          ->grabWindow(0, widget->mapToGlobal(QPoint()).x(), widget->mapToGlobal(QPoint()).y(),
                                       widget->width(), widget->height())
                          .toImage()
                    : widget->grab().toImage();
                // The first failure stops the run with status 1; files already written are kept.
                if (shot.isNull() || !shot.save(file)) {
                    std::fprintf(stderr, "screenshots: could not write %s\n", qPrintable(file));
                    return 1;
                }
                std::printf("%s\n", qPrintable(file));
                ++written;
            }
        }
    }
    if (written == 0) {
        std::fprintf(stderr, "screenshots: no screen matched\n");
        return 1;
    }
    return 0;
}
