#pragma once

#include "platform/speech/SpeechModel.h"
#include "platform/speech/SpeechRecognitionRequest.h"
#include "platform/speech/SpeechRecognitionResult.h"

#include <atomic>
#include <memory>
#include <optional>

class SpeechDecoder;

// One running recognition. It holds what it needs itself, so it runs to its end even when the
// recogniser that started it is gone. Only cancel() and the application's exit stop it early.
class SpeechRecognitionTask
{
public:
    enum class State { starting = 0, running = 1, finishing = 2, completed = 4 };

    State state() const { return m_state.load(); }

    // Ends the recognition at once with the error recognitionCancelled, unless it has ended
    // already; its decoders stop within a block of audio. Any thread may call it.
    void cancel();

    // The error a cancelled recognition ends with.
    static SpeechRecognitionError cancelledError();

    // Ends every running task at its next block with the error recognitionStopped. Called as the
    // application object goes away, so quitting does not wait for a long recording's
    // recognition; tasks started later run normally.
    static void stopAll();

private:
    friend class SpeechRecognizer;
    SpeechRecognitionTask();
    void run(const SpeechModel &model, std::unique_ptr<SpeechDecoder> decoder, const SpeechRecognitionRequest &request,
             const SpeechResultHandler &handler);
    // Why the task has to end early, if it has to.
    std::optional<SpeechRecognitionError> stopReason() const;

    std::atomic<State> m_state = State::starting;
    std::atomic<bool> m_cancelled = false;
    const int m_generation;
};
