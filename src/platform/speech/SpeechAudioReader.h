#pragma once

#include "platform/speech/SpeechRecognitionResult.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// Reads any audio file FFmpeg knows as 16 kHz mono 16-bit samples, piece by piece, so a long
// recording never sits in memory whole. A damaged packet is skipped; a file that cannot be
// opened or read, or of which nothing decodes, ends with an error.
class SpeechAudioReader
{
public:
    explicit SpeechAudioReader(const QString &path);
    ~SpeechAudioReader();
    SpeechAudioReader(const SpeechAudioReader &) = delete;
    SpeechAudioReader &operator=(const SpeechAudioReader &) = delete;

    // Appends the next decoded samples. False once the audio has ended or failed.
    bool read(std::vector<int16_t> &samples);
    // Why the file could not be read; none while reading goes well and after a good end.
    const std::optional<SpeechRecognitionError> &error() const { return m_error; }

private:
    bool fail(int code, const QString &what, int avError);
    bool finish(std::vector<int16_t> &samples);
    bool convert(const AVFrame *frame, std::vector<int16_t> &samples);

    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    SwrContext *m_resampler = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    int m_stream = -1;
    bool m_draining = false;
    bool m_finished = false;
    int m_lastDecodeError = 0;
    int64_t m_samplesOut = 0;
    std::optional<SpeechRecognitionError> m_error;
};
