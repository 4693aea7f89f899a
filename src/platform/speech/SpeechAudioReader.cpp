/*
 * Opens the file through AudioFileDecoder at the speech decoder's rate in one channel, then turns
 * each decoded float buffer into 16-bit samples appended to the caller's vector. Open failures are
 * sorted into two error codes in the constructor. A decode error counts only when nothing came out
 * before it. Once decoding ends or fails, the decoder is released, so every later read() returns
 * false at once.
 */
#include "platform/speech/SpeechAudioReader.h"

#include "platform/media/MediaError.h"
#include "platform/speech/SpeechDecoder.h"

extern "C" {
#include <libavutil/error.h>
}

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
namespace ErrorCode = SpeechRecognitionErrorCode;

namespace {
// Joins the request-level text with the media library's message, as "Could not open the audio
// file: <cause>", and keeps the library's error number.
SpeechRecognitionError failure(int code, const QString &what, const MediaError &error)
{
    const QString cause = QString::fromUtf8(error.what());
    return SpeechRecognitionError{.code = code,
                                  .localizedDescription = what + u": "_s + cause,
                                  .cause = cause,
                                  .causeErrorNumber = error.errorNumber()};
}
}

SpeechAudioReader::SpeechAudioReader(const QString &path)
{
    try {
        m_decoder = std::make_unique<AudioFileDecoder>(
            path, AudioFileDecoder::Output{.sampleRate = SpeechDecoder::sampleRate, .channels = 1});
    } catch (const MediaError &e) {
        // A file that opens but has no audio stream counts as a decoding failure, not an open
        // failure.
        m_error = e.code() == AVERROR_STREAM_NOT_FOUND
            ? failure(ErrorCode::audioDecodingFailed, u"The file holds no audio that can be decoded"_s, e)
            : failure(ErrorCode::audioFileOpenFailed, u"Could not open the audio file"_s, e);
    }
}

bool SpeechAudioReader::read(std::vector<int16_t> &samples)
{
    if (!m_decoder || m_error)
        return false;
    m_buffer.clear();
    if (!m_decoder->decode(m_buffer)) {
        // An error after at least one sample came out ends reading as a good end: error() stays
        // empty.
        if (m_samplesOut == 0 && m_decoder->lastDecodeError() < 0)
            m_error = failure(ErrorCode::audioDecodingFailed, u"Could not decode the audio file"_s,
                              MediaError::fromCode(m_decoder->lastDecodeError()));
        m_decoder.reset();
        return false;
    }
    samples.reserve(samples.size() + m_buffer.size());
    // Clamping first keeps out-of-range values from wrapping: 1.2 becomes 32767 and -1.0 becomes
    // -32767.
    for (float v : m_buffer)
        samples.push_back(int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
    m_samplesOut += qint64(m_buffer.size());
    return true;
}
