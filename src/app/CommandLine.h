#pragma once

#include <optional>

// The command line: --help, --help-all and --version print and end the process, and a command line
// the application cannot follow is refused, before anything opens a display, a window or the sound
// server. Qt's own generic options (-platform, -session, -style, ...) pass on to the application
// object.
namespace CommandLine {
// The exit status when the process ends here; nothing when the application runs.
std::optional<int> handleBeforeStart(int argc, char *argv[]);
}
