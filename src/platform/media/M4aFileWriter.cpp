/*
 * Encodes mono float samples into fragmented MP4 through FFmpeg's AAC encoder and "ipod" muxer.
 * Samples go from write through encode into an audio FIFO; encodeFrames cuts the FIFO into
 * encoder-sized frames whose timestamps count samples, and receivePackets hands the resulting
 * packets to the muxer. After each second of samples, encode ends a fragment and records the byte
 * offset and sample count that a later failure cuts the file back to. Once m_failure is set, write
 * rethrows it and finish only truncates. release nulls m_format, so finish then returns at once.
 */
#include "platform/media/M4aFileWriter.h"

#include "platform/media/FfmpegLibraries.h"
#include "platform/media/MediaError.h"

#include <QFile>

#include <climits>
#include <cstdlib>

namespace {
void check(int result)
{
    if (result < 0)
        throw MediaError::fromCode(result);
}

const AVCodec *aacEncoder()
{
    const AVCodec *codec = ff::avcodec_find_encoder_by_name("aac");
    if (!codec)
        throw MediaError::fromCode(AVERROR_ENCODER_NOT_FOUND);
    return codec;
}
}

// Picks the nearest rate; a tie goes to the higher one. With rates 44100 and 48000 and rate 46050,
// both are 1950 away, so 48000 wins. Returns rate unchanged when FFmpeg cannot load or the encoder
// lists no rates.
int M4aFileWriter::supportedSampleRate(int rate)
{
    const AVCodec *codec = nullptr;
    try {
        codec = ff::avcodec_find_encoder_by_name("aac");
    } catch (const MediaError &) {
        // Without FFmpeg the writer itself reports why.
    }
    if (!codec || !codec->supported_samplerates)
        return rate;
    // 0 means no pick yet; the list itself ends with 0.
    int best = 0;
    for (const int *r = codec->supported_samplerates; *r != 0; ++r) {
        const long distance = std::labs(long(*r) - rate);
        const long bestDistance = std::labs(long(best) - rate);
        if (best == 0 || distance < bestDistance || (distance == bestDistance && *r > best))
            best = *r;
    }
    return best;
}

M4aFileWriter::M4aFileWriter(const QString &path, int sampleRate) : m_path(path), m_sampleRate(sampleRate)
{
    // Runs outside the try: nothing is allocated yet, so there is nothing to release.
    ff::load();
    bool created = false;
    try {
        const AVCodec *codec = aacEncoder();
        check(ff::avformat_alloc_output_context2(&m_format, nullptr, "ipod", nullptr));
        m_stream = ff::avformat_new_stream(m_format, nullptr);
        m_encoder = ff::avcodec_alloc_context3(codec);
        if (!m_stream || !m_encoder)
            check(AVERROR(ENOMEM));
        m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP; // for one channel the same memory as plain float
        m_encoder->sample_rate = sampleRate;
        ff::av_channel_layout_default(&m_encoder->ch_layout, 1);
        m_encoder->bit_rate = bitRate;
        // One tick per sample: at 48000 Hz a timestamp of 48000 is one second.
        m_encoder->time_base = AVRational{1, sampleRate};
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(ff::avcodec_open2(m_encoder, codec, nullptr));
        check(ff::avcodec_parameters_from_context(m_stream->codecpar, m_encoder));
        // The muxer may still change the stream's time base when it writes the header, which is
        // why receivePackets rescales.
        m_stream->time_base = m_encoder->time_base;

        // "file:" keeps FFmpeg from reading a protocol into the path.
        const QByteArray url = "file:" + QFile::encodeName(path);
        check(ff::avio_open(&m_format->pb, url.constData(), AVIO_FLAG_WRITE));
        // Set only after avio_open succeeded, so the catch removes a file only when this writer
        // opened it.
        created = true;
        AVDictionary *options = nullptr;
        // An empty moov up front and a fragment per flush: readable after a crash.
        ff::av_dict_set(&options, "movflags", "empty_moov+default_base_moof", 0);
        const int written = ff::avformat_write_header(m_format, &options);
        // Freed before the check so a failing header leaks no options.
        ff::av_dict_free(&options);
        check(written);
        // On the disk now, so a disk without room fails the start, not the first second.
        ff::avio_flush(m_format->pb);
        check(m_format->pb->error);
        // The header's end is the first point a failure can cut back to.
        m_bytesOnDisk = ff::avio_tell(m_format->pb);

        // Room for four frames at first; av_audio_fifo_write grows the FIFO when more arrives.
        m_fifo = ff::av_audio_fifo_alloc(m_encoder->sample_fmt, 1, m_encoder->frame_size * 4);
        m_frame = ff::av_frame_alloc();
        m_packet = ff::av_packet_alloc();
        if (!m_fifo || !m_frame || !m_packet)
            check(AVERROR(ENOMEM));
    } catch (...) {
        // Frees whatever was allocated before the failure; null pointers are skipped.
        release();
        if (created)
            QFile::remove(path);
        throw;
    }
}

M4aFileWriter::~M4aFileWriter()
{
    try {
        // Any error here is dropped, since a destructor must not throw.
        finish();
    } catch (const MediaError &) {}
}

void M4aFileWriter::write(const float *samples, int64_t count)
{
    if (m_failure)
        throw *m_failure;
    // m_format is null once finished or released, so writing after finish throws EINVAL.
    if (!m_format)
        throw MediaError::fromCode(AVERROR(EINVAL));
    try {
        encode(samples, count);
    } catch (const MediaError &error) {
        m_failure = error;
        throw;
    }
}

void M4aFileWriter::encode(const float *samples, int64_t count)
{
    while (count > 0) {
        // The FIFO takes int counts, so a long buffer goes in as several chunks.
        const int chunk = int(std::min<int64_t>(count, INT_MAX / 2));
        void *planes[1] = {const_cast<float *>(samples)};
        if (ff::av_audio_fifo_write(m_fifo, planes, chunk) < chunk)
            throw MediaError::fromCode(AVERROR(ENOMEM));
        samples += chunk;
        count -= chunk;
        m_samplesSinceFlush += chunk;
        encodeFrames(false);
    }
    // Checked once per call, so a fragment holds at least one second. At 48000 Hz with 1024-sample
    // writes, the 47th write reaches 48128 and flushes.
    if (m_samplesSinceFlush >= m_sampleRate) {
        m_samplesSinceFlush = 0;
        // Ends the current fragment; without the explicit flush nothing reaches the disk for
        // about 20 seconds.
        check(ff::av_write_frame(m_format, nullptr));
        ff::avio_flush(m_format->pb);
        check(m_format->pb->error);
        m_bytesOnDisk = ff::avio_tell(m_format->pb);
        // Uses the muxed end, not m_nextPts: the encoder holds samples back until it emits their
        // packets.
        m_samplesOnDisk = m_samplesMuxed;
    }
}

void M4aFileWriter::finish()
{
    if (!m_format)
        return;
    if (m_failure) {
        cutBackToLastFragment();
        return;
    }
    try {
        // The final pass also encodes a last frame shorter than frame_size. The null frame then
        // makes the encoder drain, and receivePackets runs until EOF.
        encodeFrames(true);
        check(ff::avcodec_send_frame(m_encoder, nullptr));
        receivePackets();
        check(ff::av_write_trailer(m_format));
        check(ff::avio_closep(&m_format->pb));
    } catch (const MediaError &error) {
        m_failure = error;
        cutBackToLastFragment();
        throw;
    }
    release();
    // After draining, every sample fed in has been muxed and written.
    m_samplesOnDisk = m_nextPts;
}

void M4aFileWriter::cutBackToLastFragment()
{
    release();
    // What a failed write left on the disk is a fragment cut off anywhere; without it the file
    // ends cleanly, as one whose writer was killed after a flush.
    QFile::resize(m_path, m_bytesOnDisk);
}

void M4aFileWriter::encodeFrames(bool final)
{
    const int frameSize = m_encoder->frame_size;
    // Normally takes only whole frames; with final it also takes the remainder.
    while (ff::av_audio_fifo_size(m_fifo) >= frameSize || (final && ff::av_audio_fifo_size(m_fifo) > 0)) {
        const int n = std::min(frameSize, ff::av_audio_fifo_size(m_fifo));
        ff::av_frame_unref(m_frame);
        m_frame->nb_samples = n;
        m_frame->format = m_encoder->sample_fmt;
        m_frame->sample_rate = m_encoder->sample_rate;
        check(ff::av_channel_layout_copy(&m_frame->ch_layout, &m_encoder->ch_layout));
        check(ff::av_frame_get_buffer(m_frame, 0));
        if (ff::av_audio_fifo_read(m_fifo, reinterpret_cast<void **>(m_frame->data), n) != n)
            throw MediaError::fromCode(AVERROR_BUG);
        // Timestamps count samples, following the encoder's 1/sampleRate time base.
        m_frame->pts = m_nextPts;
        m_nextPts += n;
        check(ff::avcodec_send_frame(m_encoder, m_frame));
        receivePackets();
    }
}

void M4aFileWriter::receivePackets()
{
    for (;;) {
        const int result = ff::avcodec_receive_packet(m_encoder, m_packet);
        // EAGAIN means the encoder needs more input; EOF follows the drain in finish.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        check(result);
        // Taken before the rescale, so it stays in samples.
        const int64_t end = m_packet->pts + m_packet->duration; // in samples
        ff::av_packet_rescale_ts(m_packet, m_encoder->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        check(ff::av_interleaved_write_frame(m_format, m_packet));
        m_samplesMuxed = end;
    }
}

void M4aFileWriter::release()
{
    ff::av_packet_free(&m_packet);
    ff::av_frame_free(&m_frame);
    // av_audio_fifo_free takes the pointer itself, so it is cleared here; the same holds for the
    // format context below.
    if (m_fifo) {
        ff::av_audio_fifo_free(m_fifo);
        m_fifo = nullptr;
    }
    ff::avcodec_free_context(&m_encoder);
    if (m_format) {
        // The I/O context is closed separately, before the format context is freed.
        if (m_format->pb)
            ff::avio_closep(&m_format->pb);
        ff::avformat_free_context(m_format);
        m_format = nullptr;
    }
    m_stream = nullptr;
}
