#pragma once

#include "platform/speech/SpeechModel.h"
#include "platform/speech/SpeechRecognitionResult.h"

#include <cstdint>
#include <memory>
#include <span>

struct ps_decoder_s;
struct cmd_ln_s;

// One pocketsphinx decoder with a loaded model. Word times count from the decoder's creation,
// so every request gets a new one. Used by one thread at a time.
class SpeechDecoder
{
public:
    // None when the model does not load (missing or unusable files).
    static std::unique_ptr<SpeechDecoder> load(const SpeechModel &model);
    ~SpeechDecoder();
    SpeechDecoder(const SpeechDecoder &) = delete;
    SpeechDecoder &operator=(const SpeechDecoder &) = delete;

    // 16 kHz mono samples.
    static constexpr int sampleRate = 16000;

    bool startUtterance();
    bool process(std::span<const int16_t> samples);
    // Whether the voice detection hears speech in what was processed last.
    bool inSpeech() const;
    // Ends the utterance and appends its words, fillers and pronunciation variants removed.
    bool endUtterance(QList<SpeechTranscriptionSegment> &words);

private:
    SpeechDecoder(cmd_ln_s *config, ps_decoder_s *decoder);

    cmd_ln_s *m_config;
    ps_decoder_s *m_decoder;
    double m_framesPerSecond;
};
