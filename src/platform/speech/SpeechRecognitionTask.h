#pragma once

#include "platform/speech/SpeechModel.h"
#include "platform/speech/SpeechRecognitionRequest.h"
#include "platform/speech/SpeechRecognitionResult.h"

#include <atomic>
#include <memory>

class SpeechDecoder;

// One running recognition. It holds what it needs itself, so it runs to its end even when the
// recogniser that started it is gone; nothing cancels it.
class SpeechRecognitionTask
{
public:
    enum class State { starting = 0, running = 1, finishing = 2, completed = 4 };

    State state() const { return m_state.load(); }

private:
    friend class SpeechRecognizer;
    SpeechRecognitionTask() = default;
    void run(const SpeechModel &model, std::unique_ptr<SpeechDecoder> decoder,
             const SpeechRecognitionRequest &request, const SpeechResultHandler &handler);

    std::atomic<State> m_state = State::starting;
};
