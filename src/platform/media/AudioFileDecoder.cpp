/*
 * Opens a regular file through FFmpeg, picks its best audio stream, and sets up a decoder and a
 * resampler that turn each frame into interleaved float samples at the chosen rate and channel
 * count. decode() pulls frames from the codec and feeds it packets read from the file when it asks
 * for more; at the end of the file it flushes the codec, then drains the resampler once. seek()
 * moves the demuxer back a little before the target and sets a discard point. convert() then
 * counts samples from the first frame's time stamp and drops those before the target, so the
 * output starts exactly there.
 */
#include "platform/media/AudioFileDecoder.h"

#include "platform/file/RegularFile.h"
#include "platform/media/FfmpegLibraries.h"
#include "platform/media/MediaError.h"

#include <algorithm>
#include <cmath>

namespace {
// Only negative results throw, so a stream index can be checked the same way as an error code.
void check(int result)
{
    if (result < 0)
        throw MediaError::fromCode(result);
}

// AAC and its kin need the frame before a position to decode it cleanly.
constexpr int64_t seekPreroll = 4096;
}

AudioFileDecoder::AudioFileDecoder(const QString &path) : AudioFileDecoder(path, Output{}) {}

AudioFileDecoder::AudioFileDecoder(const QString &path, Output output)
{
    ff::load();
    try {
        // Only a regular file, so a pipe in its place cannot hold the open; FFmpeg reads the very
        // file that was checked. "file:" keeps FFmpeg from reading a protocol into the name.
        const RegularFile file(path);
        // A missing or non-regular file throws with its errno as an FFmpeg code, e.g. ENOENT for a
        // pipe.
        if (!file.isOpen())
            check(AVERROR(file.error()));
        // FFmpeg opens the /proc path itself, so its own descriptor stays valid after `file`
        // closes at the end of the block.
        const QByteArray url = "file:" + file.name();
        check(ff::avformat_open_input(&m_format, url.constData(), nullptr, nullptr));
        check(ff::avformat_find_stream_info(m_format, nullptr));
        const AVCodec *decoder = nullptr;
        m_streamIndex = ff::av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        // A negative result, such as a file with no audio stream, throws here.
        check(m_streamIndex);
        AVStream *stream = m_format->streams[m_streamIndex];
        m_codec = ff::avcodec_alloc_context3(decoder);
        if (!m_codec)
            check(AVERROR(ENOMEM));
        check(ff::avcodec_parameters_to_context(m_codec, stream->codecpar));
        // Lets the decoder give frame time stamps in the stream's time base, which convert()
        // rescales.
        m_codec->pkt_timebase = stream->time_base;
        check(ff::avcodec_open2(m_codec, decoder, nullptr));
        m_fileSampleRate = m_codec->sample_rate;
        m_fileChannels = m_codec->ch_layout.nb_channels;
        // Without a rate or a channel count the resampler cannot be set up, so the file counts as
        // invalid data.
        if (m_fileSampleRate <= 0 || m_fileChannels <= 0)
            check(AVERROR_INVALIDDATA);
        m_sampleRate = output.sampleRate > 0 ? output.sampleRate : m_fileSampleRate;
        // With no channel count asked for, a 6-channel file gives 2 channels and a mono file 1;
        // the resampler mixes them down.
        m_channels = output.channels > 0 ? output.channels : (m_fileChannels >= 2 ? 2 : 1);
        m_codecName = QString::fromLatin1(decoder->name);

        // A layout without named channels gets the usual one for its channel count.
        // Zeroed: copying into a layout first releases what it held, which must not be stack bytes.
        AVChannelLayout in{};
        if (m_codec->ch_layout.order != AV_CHANNEL_ORDER_NATIVE)
            ff::av_channel_layout_default(&in, m_fileChannels);
        else
            check(ff::av_channel_layout_copy(&in, &m_codec->ch_layout));
        AVChannelLayout out{};
        ff::av_channel_layout_default(&out, m_channels);
        const int made = ff::swr_alloc_set_opts2(&m_resampler, &out, AV_SAMPLE_FMT_FLT, m_sampleRate, &in,
                                                 m_codec->sample_fmt, m_fileSampleRate, 0, nullptr);
        // Freed before the check, so the copied layout does not leak when allocation failed.
        ff::av_channel_layout_uninit(&in);
        check(made);
        check(ff::swr_init(m_resampler));

        // For example, a stream duration of 441000 in a 1/44100 time base gives 10 seconds; with
        // neither duration known it stays 0.
        if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
            m_duration = double(m_format->duration) / AV_TIME_BASE;
        else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            m_duration = double(stream->duration) * av_q2d(stream->time_base);

        m_packet = ff::av_packet_alloc();
        m_frame = ff::av_frame_alloc();
        if (!m_packet || !m_frame)
            check(AVERROR(ENOMEM));
    } catch (...) {
        release();
        throw;
    }
}

AudioFileDecoder::~AudioFileDecoder()
{
    release();
}

// The FFmpeg free calls take null and reset each pointer, so this also works on a half-built
// decoder.
void AudioFileDecoder::release()
{
    ff::av_frame_free(&m_frame);
    ff::av_packet_free(&m_packet);
    ff::swr_free(&m_resampler);
    ff::avcodec_free_context(&m_codec);
    ff::avformat_close_input(&m_format);
}

bool AudioFileDecoder::decode(std::vector<float> &out)
{
    // The bound keeps a file whose packets keep failing from looping forever; giving up reads as
    // the end.
    for (int attempts = 0; attempts < 100000; ++attempts) {
        const int received = ff::avcodec_receive_frame(m_codec, m_frame);
        if (received == 0) {
            const bool produced = convert(m_frame, out);
            ff::av_frame_unref(m_frame);
            // A frame whose samples were all dropped, e.g. before a seek target, is passed over.
            if (produced)
                return true;
            continue;
        }
        // The first EOF drains the resampler through convert(nullptr); any later call reports the
        // end.
        if (received == AVERROR_EOF) {
            if (m_drained)
                return false;
            m_drained = true;
            return convert(nullptr, out);
        }
        if (received != AVERROR(EAGAIN)) {
            m_lastDecodeError = received; // a frame that failed to decode: go on with the next
            continue;
        }
        if (m_flushed)
            return false;
        const int read = ff::av_read_frame(m_format, m_packet);
        if (read < 0) {
            // End of the file (or unreadable from here on): let the decoder give what it holds.
            m_flushed = true;
            // A null packet starts draining: the codec gives back its buffered frames, then EOF.
            ff::avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        // Packets of other streams are dropped.
        if (m_packet->stream_index == m_streamIndex) {
            const int sent = ff::avcodec_send_packet(m_codec, m_packet);
            if (sent < 0 && sent != AVERROR(EAGAIN))
                m_lastDecodeError = sent; // a damaged packet is skipped
        }
        ff::av_packet_unref(m_packet);
    }
    return false;
}

bool AudioFileDecoder::convert(AVFrame *frame, std::vector<float> &out)
{
    // With no frame, a count of 0 asks the resampler only for what it still buffers.
    const int inCount = frame ? frame->nb_samples : 0;
    if (frame && inCount <= 0)
        return false;
    // After a seek, the first frame's stamp fixes the count: pts 88200 in a 1/44100 time base at
    // 16000 Hz gives sample 32000.
    if (frame && m_positionUnknown) {
        const int64_t pts = frame->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE)
            m_nextSample =
                ff::av_rescale_q(pts, m_format->streams[m_streamIndex]->time_base, AVRational{1, m_sampleRate});
        m_positionUnknown = false;
    }
    // An upper bound; `out` grows by that many frames times the channel count and is cut back to
    // what swr_convert wrote.
    const int room = ff::swr_get_out_samples(m_resampler, inCount);
    if (room <= 0)
        return false;
    const size_t start = out.size();
    out.resize(start + size_t(room) * m_channels);
    uint8_t *planes[1] = {reinterpret_cast<uint8_t *>(out.data() + start)};
    const int converted = ff::swr_convert(
        m_resampler, planes, room, frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr, inCount);
    // A failed conversion counts as no samples.
    const int64_t got = std::max(converted, 0);
    out.resize(start + size_t(got) * m_channels);

    // With m_discardBefore 48000, m_nextSample 47000 and got 1024, 1000 frames are dropped and 24
    // kept.
    const int64_t drop = std::clamp<int64_t>(m_discardBefore - m_nextSample, 0, got);
    out.erase(out.begin() + std::ptrdiff_t(start), out.begin() + std::ptrdiff_t(start + drop * m_channels));
    m_nextSample += got;
    return got > drop;
}

void AudioFileDecoder::seek(double seconds)
{
    if (m_duration > 0)
        seconds = std::min(seconds, m_duration);
    seconds = std::max(seconds, 0.0);
    // At 16000 Hz, 2.5 s gives target 40000; decoding starts at 35904, and the backward flag lands
    // on a keyframe at or before that.
    const int64_t target = std::llround(seconds * m_sampleRate);
    AVStream *stream = m_format->streams[m_streamIndex];
    const int64_t from =
        ff::av_rescale_q(std::max<int64_t>(target - seekPreroll, 0), AVRational{1, m_sampleRate}, stream->time_base);
    check(ff::av_seek_frame(m_format, m_streamIndex, from, AVSEEK_FLAG_BACKWARD));
    // Clears the buffered samples from before the seek.
    ff::avcodec_flush_buffers(m_codec);
    check(ff::swr_init(m_resampler));
    m_flushed = false;
    m_drained = false;
    m_discardBefore = target;
    // An estimate until the first decoded frame's stamp replaces it.
    m_nextSample = ff::av_rescale_q(from, stream->time_base, AVRational{1, m_sampleRate});
    m_positionUnknown = true;
}
