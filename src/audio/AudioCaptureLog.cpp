#include "audio/AudioCaptureLog.h"

// Progress lines are off unless QT_LOGGING_RULES turns them on
// ("com.vantrell.app.AudioCapture.info=true"); failures always show.
Q_LOGGING_CATEGORY(lcAudioCapture, "com.vantrell.app.AudioCapture", QtWarningMsg)
