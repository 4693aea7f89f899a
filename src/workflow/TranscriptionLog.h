#pragma once

#include <QLoggingCategory>

// The transcription log: progress at info level, off unless enabled, failures at critical level.
Q_DECLARE_LOGGING_CATEGORY(tLogger)
