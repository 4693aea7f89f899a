/*
 * Wraps one pocketsphinx decoder and its configuration, both built by load() from the model's
 * three paths and freed by the destructor. The calls go in order: startStream, optionally
 * setCepstralMean, startUtterance, process in blocks, then endUtterance. Each call returns false
 * when the library reports a negative result. endUtterance turns segment frames into seconds with
 * the configured frame rate and drops fillers.
 */
#include "platform/speech/SpeechDecoder.h"

#include "platform/speech/SpeechVoiceDetector.h"

#include <QFile>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <mutex>

namespace {
// pocketsphinx writes hundreds of lines per utterance to stderr; its log is process-wide.
void silenceLibraryLog()
{
    // Only the first load, on whichever thread, changes the library's process-wide log setting,
    // even when several decoders load at once.
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

// "<s>", "</s>", "<sil>", "[NOISE]", "++BREATH++": sounds, not words.
bool isFiller(const char *word)
{
    // word[1] is read only when word[0] is '+', so a one-character word reads its terminator and
    // nothing beyond it.
    return word[0] == '<' || word[0] == '[' || (word[0] == '+' && word[1] == '+');
}

// "read(2)" is the second pronunciation of "read".
QString withoutVariant(const char *word)
{
    QString text = QString::fromUtf8(word);
    if (text.endsWith(u')')) {
        const qsizetype open = text.lastIndexOf(u'(');
        // Requiring open > 0 keeps a word that starts with '(' from becoming empty; "read(2)" has
        // its '(' at 4 and becomes "read".
        if (open > 0)
            text.truncate(open);
    }
    return text;
}
}

std::unique_ptr<SpeechDecoder> SpeechDecoder::load(const SpeechModel &model)
{
    silenceLibraryLog();
    const QByteArray hmm = QFile::encodeName(model.acousticModel);
    const QByteArray lm = QFile::encodeName(model.languageModel);
    const QByteArray dict = QFile::encodeName(model.dictionary);
    // The argument list ends with a null pointer; every other setting takes its default from
    // ps_args().
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), nullptr);
    if (!config)
        return nullptr;
    ps_decoder_t *decoder = ps_init(config);
    if (!decoder) {
        // Here the configuration is still this function's to free; on success both pointers pass
        // to the object.
        cmd_ln_free_r(config);
        return nullptr;
    }
    return std::unique_ptr<SpeechDecoder>(new SpeechDecoder(config, decoder));
}

// Kept as a double so frame counts divide into fractional seconds.
SpeechDecoder::SpeechDecoder(cmd_ln_s *config, ps_decoder_s *decoder)
    : m_config(config), m_decoder(decoder), m_framesPerSecond(cmd_ln_int32_r(config, "-frate"))
{}

SpeechDecoder::~SpeechDecoder()
{
    ps_free(m_decoder);
    cmd_ln_free_r(m_config);
}

bool SpeechDecoder::startStream()
{
    return ps_start_stream(m_decoder) >= 0;
}

void SpeechDecoder::setCepstralMean(std::span<const float> mean)
{
    feat_t *features = ps_get_feat(m_decoder);
    // A mean whose length differs from the feature vector's, or a decoder without a live mean,
    // leaves the decoder unchanged, just as an empty mean does.
    if (!features || !features->cmn_struct || int32(mean.size()) != features->cmn_struct->veclen)
        return;
    // Converted element by element into the library's feature type before it is handed over.
    const std::vector<mfcc_t> values(mean.begin(), mean.end());
    cmn_live_set(features->cmn_struct, values.data());
}

bool SpeechDecoder::startUtterance()
{
    return ps_start_utt(m_decoder) >= 0;
}

bool SpeechDecoder::process(std::span<const int16_t> samples)
{
    return ps_process_raw(m_decoder, samples.data(), samples.size(), FALSE, FALSE) >= 0;
}

bool SpeechDecoder::inSpeech() const
{
    return ps_get_in_speech(m_decoder) != 0;
}

bool SpeechDecoder::endUtterance(QList<SpeechTranscriptionSegment> &words)
{
    if (ps_end_utt(m_decoder) < 0)
        return false;
    int32 score = 0;
    const char *hypothesis = ps_get_hyp(m_decoder, &score);
    // An empty hypothesis still counts as success: the utterance held no words and nothing is
    // appended.
    if (!hypothesis || !*hypothesis)
        return true;
    for (ps_seg_t *seg = ps_seg_iter(m_decoder); seg; seg = ps_seg_next(seg)) {
        const char *word = ps_seg_word(seg);
        if (isFiller(word))
            continue;
        int startFrame = 0;
        int endFrame = 0;
        ps_seg_frames(seg, &startFrame, &endFrame);
        // The end frame is inclusive, hence the +1: at 100 frames per second, frames 120 to 169
        // give timestamp 1.2 s and duration 0.5 s.
        words.append({.timestamp = startFrame / m_framesPerSecond,
                      .duration = (endFrame - startFrame + 1) / m_framesPerSecond,
                      .substring = withoutVariant(word)});
    }
    return true;
}

std::unique_ptr<SpeechVoiceDetector> SpeechDecoder::voiceDetector() const
{
    // Built from the decoder's live configuration, so detection uses the same settings as
    // decoding.
    return SpeechVoiceDetector::create(ps_get_config(m_decoder));
}
