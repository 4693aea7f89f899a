#pragma once

#include <QString>

// How a request should be recognised. Recognition always runs on this device.
enum class SpeechTaskHint { unspecified = 0, dictation = 1, search = 2, confirmation = 3 };

// One request: recognise a whole stored audio file.
struct SpeechRecognitionRequest
{
    QString audioFilePath;
    // A non-final result with all words so far after each utterance.
    bool shouldReportPartialResults = true;
    // Always met: no model here runs off the device.
    bool requiresOnDeviceRecognition = false;
    // The models here know no punctuation, so this changes nothing; words come bare.
    bool addsPunctuation = false;
    // Changes nothing here: one language model serves every kind of speech.
    SpeechTaskHint taskHint = SpeechTaskHint::unspecified;
};
