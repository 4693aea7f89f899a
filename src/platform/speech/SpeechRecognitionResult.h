#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One recognised word.
struct SpeechTranscriptionSegment
{
    // Start and length in seconds from the beginning of the audio file.
    double timestamp = 0;
    double duration = 0;
    QString substring;
};

// The words recognised so far, in time order; the last result of a request is final.
struct SpeechRecognitionResult
{
    QList<SpeechTranscriptionSegment> segments;
    bool isFinal = false;
};

// Codes of the errors that end a request. Only noSpeech means the audio was read and held no
// words; every other code names a failure.
namespace SpeechRecognitionErrorCode {
enum : int {
    noSpeech = 1110,
    audioFileOpenFailed = 2001,
    audioDecodingFailed = 2002,
    speechModelLoadFailed = 2003,
    speechDecoderFailed = 2004,
    recognitionStopped = 2005,
    recognitionCancelled = 2006,
};
}

struct SpeechRecognitionError
{
    int code = 0;
    // English, as the recogniser reports it.
    QString localizedDescription;
    // The system's own words for what failed underneath (FFmpeg's, for a file that cannot be
    // read), when there are any.
    QString cause;
    // The system's error number behind `cause`, or 0 when it is none of the system's.
    int causeErrorNumber = 0;
};

// Called one report at a time, from the request's worker thread: zero or more non-final results,
// then exactly one final result or one error.
using SpeechResultHandler = std::function<void(const std::optional<SpeechRecognitionResult> &result,
                                               const std::optional<SpeechRecognitionError> &error)>;
