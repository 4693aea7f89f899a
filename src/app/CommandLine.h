#pragma once

#include <optional>

// The command line: --help, --help-all and --version print and end the process, and a command line
// the application cannot follow is refused, before anything opens a display, a window or the sound
// server. Qt's own generic options (-platform, -session, -style, ...) pass on to the application
// object.
namespace CommandLine {
// The exit status when the process ends here; nothing when the application runs.
std::optional<int> handleBeforeStart(int argc, char *argv[]);
// From here until displayOpened(), a display that cannot be opened (none named, or one nobody
// answers on) ends the process with one sentence on standard error and status 1, as a refused
// command line does, instead of Qt's abort. Qt's notes from opening it are held back meanwhile
// and printed by displayOpened(). Call just before the application object is made.
void refuseWithoutDisplay(int argc, char *argv[]);
void displayOpened();
}
