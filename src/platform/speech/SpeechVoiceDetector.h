#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct fe_s;
struct cmd_ln_s;

// The recogniser's own voice detection without the recognition: says for each block of 16 kHz
// samples whether speech is heard. It costs a few milliseconds per second of audio, so the
// whole file can be scanned for pauses ahead of the decoders. Used by one thread at a time.
class SpeechVoiceDetector
{
public:
    // Detects with the settings of a loaded decoder; none when they do not make a detector.
    static std::unique_ptr<SpeechVoiceDetector> create(cmd_ln_s *decoderConfig);
    ~SpeechVoiceDetector();
    SpeechVoiceDetector(const SpeechVoiceDetector &) = delete;
    SpeechVoiceDetector &operator=(const SpeechVoiceDetector &) = delete;

    // Takes the next samples of the stream; whether speech is heard at their end.
    bool hears(std::span<const int16_t> samples);
    // The mean features of the speech heard so far; empty before any speech.
    std::vector<float> cepstralMean() const;

private:
    explicit SpeechVoiceDetector(fe_s *frontEnd);

    fe_s *m_frontEnd;
    // Room for the features of one call.
    void *m_features;
    int m_size;
    std::vector<double> m_sum;
    int64_t m_frames = 0;
};
