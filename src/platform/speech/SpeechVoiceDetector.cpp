#include "platform/speech/SpeechVoiceDetector.h"

#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/cmd_ln.h>
#include <sphinxbase/fe.h>

namespace {
// Frames the front end may hand back per call: it holds back a few frames of speech start.
constexpr int kFrames = 64;
}

std::unique_ptr<SpeechVoiceDetector> SpeechVoiceDetector::create(cmd_ln_s *decoderConfig)
{
    // The front end takes a reference to the settings of its own, whatever its header says about
    // taking over the caller's (sphinxbase 0.8+5prealpha): one more here kept every decoder's
    // settings alive for good.
    fe_t *frontEnd = fe_init_auto_r(decoderConfig);
    if (!frontEnd)
        return nullptr;
    if (fe_start_utt(frontEnd) < 0) {
        fe_free(frontEnd);
        return nullptr;
    }
    return std::unique_ptr<SpeechVoiceDetector>(new SpeechVoiceDetector(frontEnd));
}

SpeechVoiceDetector::SpeechVoiceDetector(fe_s *frontEnd)
    : m_frontEnd(frontEnd),
      m_features(ckd_calloc_2d(kFrames, fe_get_output_size(frontEnd), sizeof(mfcc_t))),
      m_size(fe_get_output_size(frontEnd)),
      m_sum(size_t(m_size), 0.0)
{}

SpeechVoiceDetector::~SpeechVoiceDetector()
{
    ckd_free_2d(m_features);
    fe_free(m_frontEnd);
}

bool SpeechVoiceDetector::hears(std::span<const int16_t> samples)
{
    const int16 *next = samples.data();
    size_t left = samples.size();
    while (left > 0) {
        int32 frames = kFrames;
        int32 first = 0;
        const size_t before = left;
        auto **features = static_cast<mfcc_t **>(m_features);
        if (fe_process_frames(m_frontEnd, &next, &left, features, &frames, &first) < 0
            || (left == before && frames == 0))
            break;
        // Only frames of speech come out: silence is removed before the features.
        for (int32 frame = 0; frame < frames; ++frame) {
            for (int i = 0; i < m_size; ++i)
                m_sum[size_t(i)] += features[frame][i];
        }
        m_frames += frames;
    }
    return fe_get_vad_state(m_frontEnd) != 0;
}

std::vector<float> SpeechVoiceDetector::cepstralMean() const
{
    std::vector<float> mean;
    if (m_frames == 0)
        return mean;
    mean.reserve(m_sum.size());
    for (double sum : m_sum)
        mean.push_back(float(sum / double(m_frames)));
    return mean;
}
