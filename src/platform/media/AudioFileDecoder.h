#pragma once

#include <QString>

#include <cstdint>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

// Decodes the audio of a file into interleaved float samples: by default at the file's own
// sample rate, one channel for a mono file and two for anything with more; or converted to a
// given rate and channel count. Not thread-safe: one thread at a time.
class AudioFileDecoder
{
public:
    struct Output
    {
        int sampleRate = 0; // 0: the file's own
        int channels = 0; // 0: 1 for a mono file, else 2
    };

    // Opens the file and reads its length. Throws MediaError with FFmpeg's text and code, e.g.
    // "No such file or directory" or "Invalid data found when processing input". Anything but a
    // regular file (a pipe, a socket, a device, a folder) fails at once as a missing file.
    explicit AudioFileDecoder(const QString &path);
    AudioFileDecoder(const QString &path, Output output);
    ~AudioFileDecoder();
    AudioFileDecoder(const AudioFileDecoder &) = delete;
    AudioFileDecoder &operator=(const AudioFileDecoder &) = delete;

    double duration() const { return m_duration; } // seconds; 0 when the file does not say
    int sampleRate() const { return m_sampleRate; } // of the decoded samples
    int channels() const { return m_channels; } // of the decoded samples: 1 or 2
    int fileChannels() const { return m_fileChannels; } // as stored in the file
    QString codecName() const { return m_codecName; }

    // Appends the next decoded samples to `out`. False at the end of the audio. A damaged
    // packet is skipped; lastDecodeError() then tells the last such failure.
    bool decode(std::vector<float> &out);
    int lastDecodeError() const { return m_lastDecodeError; }
    // Moves to `seconds` (clamped to the file): the next sample decode() yields is exactly the
    // one at that time. Throws MediaError.
    void seek(double seconds);

private:
    // A null frame drains what the resampler still holds.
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
    int64_t m_nextSample = 0; // the index of the next sample that decode() yields
    int64_t m_discardBefore = 0; // samples before this index are dropped (exact seeking)
    int m_fileSampleRate = 0;
    int m_lastDecodeError = 0;
    bool m_flushed = false; // the decoder has been told the input ended
    bool m_drained = false; // the resampler has given its last samples
    bool m_positionUnknown = true; // the next frame's time stamp fixes m_nextSample
};
