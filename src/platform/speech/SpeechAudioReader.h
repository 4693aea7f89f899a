#pragma once

#include "platform/media/AudioFileDecoder.h"
#include "platform/speech/SpeechRecognitionResult.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Reads any audio file FFmpeg knows as 16 kHz mono 16-bit samples, piece by piece, so a long
// recording never sits in memory whole. A damaged packet is skipped; a file that cannot be
// opened, or of which nothing decodes, ends with an error.
class SpeechAudioReader
{
public:
    explicit SpeechAudioReader(const QString &path);

    // Appends the next decoded samples. False once the audio has ended or failed.
    bool read(std::vector<int16_t> &samples);
    // Why the file could not be read; none while reading goes well and after a good end.
    const std::optional<SpeechRecognitionError> &error() const { return m_error; }

private:
    std::unique_ptr<AudioFileDecoder> m_decoder;
    std::vector<float> m_buffer;
    int64_t m_samplesOut = 0;
    std::optional<SpeechRecognitionError> m_error;
};
