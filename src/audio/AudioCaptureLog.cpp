#include "audio/AudioCaptureLog.h"

Q_LOGGING_CATEGORY(lcAudioCapture, "com.vantrell.app.AudioCapture")
