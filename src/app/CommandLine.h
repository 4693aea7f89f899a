#pragma once

#include <optional>

// The command line: --help and --version print and end the process before anything opens a
// display, a window or the sound server.
namespace CommandLine {
// The exit code when the command line asks only for text; nothing when the application runs.
std::optional<int> handleBeforeStart(int argc, char *argv[]);
}
