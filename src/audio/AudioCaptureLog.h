#pragma once

#include <QLoggingCategory>

// The capture log: every line of the microphone, the system audio and the file writer. Progress
// goes to the info level, off unless enabled, failures to the critical level.
Q_DECLARE_LOGGING_CATEGORY(lcAudioCapture)
