#pragma once

#include "platform/media/MediaError.h"

#include <QString>

#include <cstdint>
#include <optional>

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVAudioFifo;
struct AVFrame;
struct AVPacket;

// Writes mono float samples as AAC into an .m4a file. The file is fragmented MP4 whose fragments
// reach the disk every second of audio, so a process killed while recording leaves a file that
// plays up to its last second. A write that fails (a full disk) ends the writing for good: the
// file is then cut back to its last whole fragment, so it plays up to there and nothing
// half-written follows. Not thread-safe: one thread at a time.
class M4aFileWriter
{
public:
    static constexpr int64_t bitRate = 128000;

    // Creates the file and writes its header to the disk. Throws MediaError with FFmpeg's text,
    // and then leaves no file behind.
    M4aFileWriter(const QString &path, int sampleRate);
    // Finishes the file if finish() has not run; errors are dropped here.
    ~M4aFileWriter();
    M4aFileWriter(const M4aFileWriter &) = delete;
    M4aFileWriter &operator=(const M4aFileWriter &) = delete;

    // Encodes the samples; throws MediaError. After a failure every further call throws it again.
    void write(const float *samples, int64_t count);
    // Encodes what is left, writes the end of the file and closes it. After a failed write it
    // only closes the file and cuts it back to its last whole fragment. Throws MediaError when
    // the end cannot be written (the file is then cut back the same way). Once finished, further
    // calls do nothing.
    void finish();

    int sampleRate() const { return m_sampleRate; }
    // The failure that ended the writing, if one did.
    const std::optional<MediaError> &failure() const { return m_failure; }
    // Samples of audio that the file holds on disk: those of its whole fragments so far, and
    // after a successful finish() all that were written.
    int64_t samplesOnDisk() const { return m_samplesOnDisk; }
    // The sample rate the AAC encoder takes that is nearest to `rate`.
    static int supportedSampleRate(int rate);

private:
    void encode(const float *samples, int64_t count);
    void encodeFrames(bool final);
    void receivePackets();
    void release();
    // Closes the file and cuts off whatever follows its last whole fragment.
    void cutBackToLastFragment();

    QString m_path;
    int m_sampleRate = 0;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_encoder = nullptr;
    AVStream *m_stream = nullptr;
    AVAudioFifo *m_fifo = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    int64_t m_nextPts = 0;
    int64_t m_samplesSinceFlush = 0;
    int64_t m_samplesMuxed = 0; // the end of the last packet handed to the muxer
    int64_t m_samplesOnDisk = 0;
    int64_t m_bytesOnDisk = 0; // the end of the last whole fragment (or of the header)
    std::optional<MediaError> m_failure;
};
