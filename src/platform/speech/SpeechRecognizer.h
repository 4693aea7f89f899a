#pragma once

#include "platform/speech/SpeechModel.h"
#include "platform/speech/SpeechRecognitionRequest.h"
#include "platform/speech/SpeechRecognitionResult.h"
#include "platform/speech/SpeechRecognitionTask.h"

#include <QString>

#include <memory>

class SpeechDecoder;

enum class SpeechAuthorizationStatus { notDetermined = 0, denied = 1, restricted = 2, authorized = 3 };

// The recogniser of one locale, on pocketsphinx. Recognition never leaves the device. Use one
// recogniser from one thread at a time; its tasks run on a thread pool of their own.
class SpeechRecognizer
{
public:
    // Linux gates no speech recognition: whoever runs the application may use it.
    static SpeechAuthorizationStatus requestAuthorization();

    // None when no model is installed for the locale (see SpeechModel). Cheap: loads nothing.
    static std::unique_ptr<SpeechRecognizer> create(const QString &localeIdentifier);
    ~SpeechRecognizer();
    SpeechRecognizer(const SpeechRecognizer &) = delete;
    SpeechRecognizer &operator=(const SpeechRecognizer &) = delete;

    QString localeIdentifier() const { return m_locale; }
    // Whether the model loads. Blocks while it loads (about half a second), so call it off the
    // main thread; the loaded decoder serves the next request.
    bool isAvailable();
    bool supportsOnDeviceRecognition() const { return true; }

    // Recognises the whole file: a worker thread reads it and cuts it at the pauses the voice
    // detection hears into parts, which up to SpeechPartQueue::maxWorkers() decoders recognise
    // side by side, each in 0.1 s blocks split into utterances by voice detection. Reports to
    // the handler one at a time from the reading thread: when partial results are asked for, a
    // non-final result with all words so far in time order whenever an utterance adds to them
    // (the last one excepted); then one final result with all words, or one error. A file
    // without a single word ends with noSpeech, "No speech detected".
    std::shared_ptr<SpeechRecognitionTask> recognitionTask(const SpeechRecognitionRequest &request,
                                                           SpeechResultHandler handler);

private:
    SpeechRecognizer(QString locale, SpeechModel model);

    QString m_locale;
    SpeechModel m_model;
    std::unique_ptr<SpeechDecoder> m_spare;
};
