#pragma once

#include <QLoggingCategory>

// The transcription log: progress at info level, failures at warning level.
Q_DECLARE_LOGGING_CATEGORY(tLogger)
