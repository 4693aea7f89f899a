#include "app/CommandLine.h"

#include "backend/APIService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {
// As tools built on getopt end on a command line they cannot follow.
constexpr int usageError = 2;
constexpr int writeError = 1;

struct QtOption
{
    const char *name;
    const char *valueName; // empty for a switch
    const char *description;
};

// The generic options Qt's application object takes from the command line, so a session manager
// or a user may still pass them; the X11 ones too, as which platform runs is not known yet.
constexpr QtOption qtOptions[] = {
    {"platform", "name[:options]", "The Qt platform plugin, with its options."},
    {"platformpluginpath", "path", "The folder of the platform plugins."},
    {"platformtheme", "theme", "The platform theme."},
    {"plugin", "plugin", "A further plugin to load; may be given more than once."},
    {"qwindowgeometry", "geometry", "The window's geometry, for example 1100x720+50+50."},
    {"qwindowicon", "icon", "The window icon."},
    {"qwindowtitle", "title", "The window title."},
    {"reverse", "", "Lays the interface out from right to left."},
    {"session", "session", "Restores a session of the desktop's session manager."},
    {"style", "style", "The widget style."},
    {"stylesheet", "file", "A Qt style sheet file."},
    {"widgetcount", "", "Prints how many widgets are left at the end."},
    {"display", "display", "The X display, instead of $DISPLAY."},
    {"name", "name", "The X instance name."},
    {"nograb", "", "Never grabs the mouse (for debuggers)."},
    {"dograb", "", "Grabs the mouse even in a debugger."},
    {"visual", "id", "The X visual."},
    {"geometry", "geometry", "The same as --qwindowgeometry."},
    {"icon", "icon", "The same as --qwindowicon."},
    {"title", "title", "The same as --qwindowtitle."},
};

void describe(QCommandLineParser &parser, bool listQtOptions)
{
    parser.setApplicationDescription(u"Records meetings, transcribes them on this computer and summarizes them."_s);
    // Qt's options are single words after one dash ("-platform xcb", "-session ID").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    for (const QtOption &qt : qtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name), QString::fromLatin1(qt.description),
                                  QString::fromLatin1(qt.valueName));
        if (!listQtOptions)
            option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

QString helpText(const QCommandLineParser &parser)
{
    const QString defaultURL = QString::fromLatin1(APIService::defaultBaseURL);
    return parser.helpText() + u"\nEnvironment:\n"_s
        + u"  VANTRELL_API_URL     The Vantrell service's address (https, or http to this\n"_s
        + u"                       computer), instead of "_s + defaultURL + u".\n"_s
        + u"  VANTRELL_APPEARANCE  light or dark, instead of the desktop's colour scheme.\n"_s;
}

QString programName()
{
    return QFileInfo(QCoreApplication::arguments().constFirst()).fileName();
}

bool write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size())
        && std::fflush(stream) == 0;
}

// The answer the command line asked for; one that did not reach its reader (a full disk, a closed
// output) is a failure, not a success.
int answer(const QString &text)
{
    if (write(stdout, text))
        return 0;
    const int error = errno;
    write(stderr,
          programName() + u": cannot write the answer: "_s + QString::fromLocal8Bit(std::strerror(error)) + u'\n');
    return writeError;
}

int refuse(const QCommandLineParser &parser, const QString &error)
{
    write(stderr, programName() + u": "_s + error + u"\n\n"_s + helpText(parser));
    return usageError;
}

// Opening the display: Qt's notes while it opens, and what the program is called.
struct DisplayOpening
{
    std::mutex mutex;
    QtMessageHandler previous = nullptr;
    QString program;
    struct Note
    {
        QtMsgType type;
        QByteArray category;
        QString text;
    };
    QList<Note> notes;
};

DisplayOpening &displayOpening()
{
    static DisplayOpening opening;
    return opening;
}

void whileOpeningTheDisplay(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    DisplayOpening &opening = displayOpening();
    // Qt ends the process this way when no platform plugin can start, as without a display.
    if (type == QtFatalMsg && text.contains(u"platform plugin"_s)) {
        write(stderr,
              opening.program
                  + u": cannot open a window: no display can be reached (neither DISPLAY nor WAYLAND_DISPLAY "
                    u"names one that answers).\n"_s);
        std::fflush(nullptr);
        ::_exit(writeError);
    }
    if (type == QtFatalMsg) {
        // Anything else fatal goes where it would have gone.
        opening.previous(type, context, text);
        return;
    }
    std::lock_guard lock(opening.mutex);
    opening.notes.append({type, QByteArray(context.category ? context.category : ""), text});
}
}

std::optional<int> CommandLine::handleBeforeStart(int argc, char *argv[])
{
    // A plain core application: it needs no display, unlike the application that follows it.
    QCoreApplication core(argc, argv);
    QCommandLineParser parser;
    describe(parser, false);
    if (!parser.parse(QCoreApplication::arguments()))
        return refuse(parser, parser.errorText());
    // The application opens no files: anything else, also after "--", is a mistake.
    if (const QStringList extra = parser.positionalArguments(); !extra.isEmpty())
        return refuse(parser, u"Unexpected argument '"_s + extra.constFirst() + u"'."_s);
    if (parser.isSet(u"help-all"_s)) {
        QCommandLineParser withQtOptions;
        describe(withQtOptions, true);
        return answer(helpText(withQtOptions));
    }
    if (parser.isSet(u"help"_s))
        return answer(helpText(parser));
    if (parser.isSet(u"version"_s))
        return answer(QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n');
    return std::nullopt;
}

void CommandLine::refuseWithoutDisplay(int argc, char *argv[])
{
    DisplayOpening &opening = displayOpening();
    opening.program = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : u"vantrell"_s;
    opening.previous = qInstallMessageHandler(whileOpeningTheDisplay);
}

void CommandLine::displayOpened()
{
    DisplayOpening &opening = displayOpening();
    QList<DisplayOpening::Note> notes;
    {
        std::lock_guard lock(opening.mutex);
        qInstallMessageHandler(opening.previous);
        notes.swap(opening.notes);
    }
    for (const DisplayOpening::Note &note : notes) {
        const QMessageLogContext context(nullptr, 0, nullptr, note.category.constData());
        qt_message_output(note.type, context, note.text);
    }
}
