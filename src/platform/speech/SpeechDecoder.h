#pragma once

#include "platform/speech/SpeechModel.h"
#include "platform/speech/SpeechRecognitionResult.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct ps_decoder_s;
struct cmd_ln_s;

class SpeechVoiceDetector;

// One pocketsphinx decoder with a loaded model. Word times count from the start of the stream
// (its creation or the last startStream()). Used by one thread at a time.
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

    // Starts a new stream: word times count from here again, and the noise level is learnt anew.
    bool startStream();
    // Starts the decoder's running mean of the features from the given one (from the voice
    // detection's cepstralMean()): the first words of a part are heard as well as later ones.
    // An empty mean leaves it as it is.
    void setCepstralMean(std::span<const float> mean);
    bool startUtterance();
    bool process(std::span<const int16_t> samples);
    // Whether the voice detection hears speech in what was processed last.
    bool inSpeech() const;
    // Ends the utterance and appends its words, fillers and pronunciation variants removed.
    bool endUtterance(QList<SpeechTranscriptionSegment> &words);

    // A voice detection with this decoder's settings, for a stream of its own.
    std::unique_ptr<SpeechVoiceDetector> voiceDetector() const;

private:
    SpeechDecoder(cmd_ln_s *config, ps_decoder_s *decoder);

    cmd_ln_s *m_config;
    ps_decoder_s *m_decoder;
    double m_framesPerSecond;
};
