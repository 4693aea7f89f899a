#include "platform/speech/SpeechAudioReader.h"

#include "platform/speech/SpeechDecoder.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <mutex>

using namespace Qt::Literals::StringLiterals;
namespace ErrorCode = SpeechRecognitionErrorCode;

namespace {
QString avErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}
}

SpeechAudioReader::SpeechAudioReader(const QString &path)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });

    // "file:" keeps FFmpeg from reading a protocol ("http:", "concat:") into the path.
    const QByteArray file = "file:" + QFile::encodeName(path);
    int rc = avformat_open_input(&m_format, file.constData(), nullptr, nullptr);
    if (rc < 0) {
        fail(ErrorCode::audioFileOpenFailed, u"Could not open the audio file"_s, rc);
        return;
    }
    if ((rc = avformat_find_stream_info(m_format, nullptr)) < 0) {
        fail(ErrorCode::audioFileOpenFailed, u"Could not read the audio file"_s, rc);
        return;
    }
    const AVCodec *decoder = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (m_stream < 0) {
        fail(ErrorCode::audioDecodingFailed, u"The file holds no audio that can be decoded"_s,
             m_stream);
        return;
    }
    m_codec = avcodec_alloc_context3(decoder);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_codec || !m_packet || !m_frame) {
        fail(ErrorCode::audioDecodingFailed, u"Could not decode the audio file"_s, AVERROR(ENOMEM));
        return;
    }
    if ((rc = avcodec_parameters_to_context(m_codec, m_format->streams[m_stream]->codecpar)) < 0
        || (rc = avcodec_open2(m_codec, decoder, nullptr)) < 0)
        fail(ErrorCode::audioDecodingFailed, u"Could not decode the audio file"_s, rc);
}

SpeechAudioReader::~SpeechAudioReader()
{
    swr_free(&m_resampler);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
}

bool SpeechAudioReader::fail(int code, const QString &what, int avError)
{
    m_error = SpeechRecognitionError{.code = code,
                                     .localizedDescription = what + u": "_s + avErrorText(avError)};
    m_finished = true;
    return false;
}

bool SpeechAudioReader::read(std::vector<int16_t> &samples)
{
    while (!m_finished) {
        const int received = avcodec_receive_frame(m_codec, m_frame);
        if (received == 0) {
            const bool ok = convert(m_frame, samples);
            av_frame_unref(m_frame);
            return ok;
        }
        // A damaged frame: keep what the rest of the file holds.
        if (received != AVERROR(EAGAIN) && received != AVERROR_EOF)
            m_lastDecodeError = received;
        if (m_draining || received == AVERROR_EOF)
            return finish(samples);
        const int rc = av_read_frame(m_format, m_packet);
        if (rc == AVERROR_EOF) {
            m_draining = true;
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        if (rc < 0)
            return fail(ErrorCode::audioFileOpenFailed, u"Could not read the audio file"_s, rc);
        if (m_packet->stream_index == m_stream) {
            const int sent = avcodec_send_packet(m_codec, m_packet);
            if (sent < 0 && sent != AVERROR(EAGAIN))
                m_lastDecodeError = sent;
        }
        av_packet_unref(m_packet);
    }
    return false;
}

bool SpeechAudioReader::finish(std::vector<int16_t> &samples)
{
    m_finished = true;
    const size_t before = samples.size();
    if (m_resampler && !convert(nullptr, samples))
        return false;
    if (m_samplesOut == 0 && m_lastDecodeError < 0)
        return fail(ErrorCode::audioDecodingFailed, u"Could not decode the audio file"_s,
                    m_lastDecodeError);
    return samples.size() > before;
}

bool SpeechAudioReader::convert(const AVFrame *frame, std::vector<int16_t> &samples)
{
    if (!m_resampler) {
        // A layout without named channels gets the usual one for its channel count.
        AVChannelLayout in;
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
            av_channel_layout_copy(&in, &frame->ch_layout);
        else
            av_channel_layout_default(&in, frame->ch_layout.nb_channels);
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        int rc = swr_alloc_set_opts2(&m_resampler, &mono, AV_SAMPLE_FMT_S16,
                                     SpeechDecoder::sampleRate, &in,
                                     AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (rc >= 0)
            rc = swr_init(m_resampler);
        if (rc < 0)
            return fail(ErrorCode::audioDecodingFailed, u"Could not decode the audio file"_s, rc);
    }
    const int inCount = frame ? frame->nb_samples : 0;
    const int room = swr_get_out_samples(m_resampler, inCount);
    if (room <= 0)
        return true;
    const size_t old = samples.size();
    samples.resize(old + room);
    uint8_t *out[1] = {reinterpret_cast<uint8_t *>(samples.data() + old)};
    const int got = swr_convert(m_resampler, out, room,
                                frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr,
                                inCount);
    if (got < 0) {
        samples.resize(old);
        return fail(ErrorCode::audioDecodingFailed, u"Could not decode the audio file"_s, got);
    }
    samples.resize(old + got);
    m_samplesOut += got;
    return true;
}
