#pragma once

#include <QString>

#include <cstdint>

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVAudioFifo;
struct AVFrame;
struct AVPacket;

// Writes mono float samples as AAC into an .m4a file. The file is fragmented MP4 whose fragments
// reach the disk every second of audio, so a process killed while recording leaves a file that
// plays up to its last second. Not thread-safe: one thread at a time.
class M4aFileWriter
{
public:
    static constexpr int64_t bitRate = 128000;

    // Creates the file and writes its header. Throws MediaError with FFmpeg's text.
    M4aFileWriter(const QString &path, int sampleRate);
    // Finishes the file if finish() has not run; errors are dropped here.
    ~M4aFileWriter();
    M4aFileWriter(const M4aFileWriter &) = delete;
    M4aFileWriter &operator=(const M4aFileWriter &) = delete;

    // Encodes the samples; throws MediaError.
    void write(const float *samples, int64_t count);
    // Encodes what is left, writes the end of the file and closes it; throws MediaError. Once
    // finished (also after a failure), further calls do nothing.
    void finish();

    int sampleRate() const { return m_sampleRate; }
    // The sample rate the AAC encoder takes that is nearest to `rate`.
    static int supportedSampleRate(int rate);

private:
    void encodeFrames(bool final);
    void receivePackets();
    void release();

    int m_sampleRate = 0;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_encoder = nullptr;
    AVStream *m_stream = nullptr;
    AVAudioFifo *m_fifo = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    int64_t m_nextPts = 0;
    int64_t m_samplesSinceFlush = 0;
};
