#pragma once

#include <QString>

#include <cstdint>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

// Decodes the audio of a file into interleaved float samples at the file's own sample rate, one
// channel for a mono file and two for anything with more. Not thread-safe: one thread at a time.
class AudioFileDecoder
{
public:
    // Opens the file and reads its length. Throws MediaError with FFmpeg's text, e.g.
    // "No such file or directory" or "Invalid data found when processing input".
    explicit AudioFileDecoder(const QString &path);
    ~AudioFileDecoder();
    AudioFileDecoder(const AudioFileDecoder &) = delete;
    AudioFileDecoder &operator=(const AudioFileDecoder &) = delete;

    double duration() const { return m_duration; } // seconds; 0 when the file does not say
    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }         // of the decoded samples: 1 or 2
    int fileChannels() const { return m_fileChannels; } // as stored in the file
    QString codecName() const { return m_codecName; }

    // Appends the next decoded samples to `out`. False at the end of the audio. A damaged
    // packet is skipped.
    bool decode(std::vector<float> &out);
    // Moves to `seconds` (clamped to the file): the next sample decode() yields is exactly the
    // one at that time. Throws MediaError.
    void seek(double seconds);

private:
    bool convert(AVFrame *frame, std::vector<float> &out);
    void release();

    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    SwrContext *m_resampler = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    int m_streamIndex = -1;
    double m_duration = 0;
    int m_sampleRate = 0;
    int m_channels = 0;
    int m_fileChannels = 0;
    QString m_codecName;
    int64_t m_nextSample = 0;     // the index of the next sample that decode() yields
    int64_t m_discardBefore = 0;  // samples before this index are dropped (exact seeking)
    bool m_flushed = false;       // the decoder has been told the input ended
    bool m_positionUnknown = true; // the next frame's time stamp fixes m_nextSample
};
