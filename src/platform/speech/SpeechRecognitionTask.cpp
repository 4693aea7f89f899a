#include "platform/speech/SpeechRecognitionTask.h"

#include "platform/speech/SpeechAudioReader.h"
#include "platform/speech/SpeechDecoder.h"

#include <exception>
#include <vector>

using namespace Qt::Literals::StringLiterals;
namespace ErrorCode = SpeechRecognitionErrorCode;

namespace {
// 0.1 s of audio: small enough for the voice detection to close an utterance soon after a
// phrase ends.
constexpr size_t kBlock = SpeechDecoder::sampleRate / 10;

// Tasks started before the last stopAll() end early.
std::atomic<int> g_generation = 0;

SpeechRecognitionError decoderFailure()
{
    return {.code = ErrorCode::speechDecoderFailed,
            .localizedDescription = u"The speech decoder failed"_s};
}
}

SpeechRecognitionTask::SpeechRecognitionTask() : m_generation(g_generation.load()) { }

void SpeechRecognitionTask::stopAll()
{
    ++g_generation;
}

bool SpeechRecognitionTask::stopped() const
{
    return g_generation.load() != m_generation;
}

void SpeechRecognitionTask::run(const SpeechModel &model, std::unique_ptr<SpeechDecoder> decoder,
                                const SpeechRecognitionRequest &request,
                                const SpeechResultHandler &handler)
{
    m_state = State::running;
    bool ended = false;
    const auto end = [&](std::optional<SpeechRecognitionResult> result,
                         std::optional<SpeechRecognitionError> error) {
        ended = true;
        m_state = State::finishing;
        handler(result, error);
        m_state = State::completed;
    };

    try {
        SpeechAudioReader reader(request.audioFilePath);
        if (reader.error())
            return end(std::nullopt, reader.error());
        if (!decoder)
            decoder = SpeechDecoder::load(model);
        if (!decoder)
            return end(std::nullopt,
                       SpeechRecognitionError{
                           .code = ErrorCode::speechModelLoadFailed,
                           .localizedDescription = u"The speech model could not be loaded"_s});
        if (!decoder->startUtterance())
            return end(std::nullopt, decoderFailure());

        QList<SpeechTranscriptionSegment> words;
        bool inSpeech = false;
        // An utterance ends when the voice detection stops hearing speech: one long utterance
        // would shift the times of everything after a long pause.
        const auto feed = [&](std::span<const int16_t> block) {
            if (!decoder->process(block))
                return false;
            const bool heard = decoder->inSpeech();
            if (inSpeech && !heard) {
                const qsizetype before = words.size();
                if (!decoder->endUtterance(words) || !decoder->startUtterance())
                    return false;
                if (request.shouldReportPartialResults && words.size() > before)
                    handler(SpeechRecognitionResult{.segments = words, .isFinal = false},
                            std::nullopt);
            }
            inSpeech = heard;
            return true;
        };

        std::vector<int16_t> pending;
        size_t used = 0;
        while (reader.read(pending)) {
            if (stopped())
                return end(std::nullopt,
                           SpeechRecognitionError{
                               .code = ErrorCode::recognitionStopped,
                               .localizedDescription = u"Recognition stopped: the application quit"_s});
            for (; pending.size() - used >= kBlock; used += kBlock) {
                if (!feed(std::span(pending).subspan(used, kBlock)))
                    return end(std::nullopt, decoderFailure());
            }
            pending.erase(pending.begin(), pending.begin() + used);
            used = 0;
        }
        if (reader.error())
            return end(std::nullopt, reader.error());
        if (!pending.empty() && !feed(pending))
            return end(std::nullopt, decoderFailure());
        if (!decoder->endUtterance(words))
            return end(std::nullopt, decoderFailure());

        if (words.isEmpty())
            return end(std::nullopt,
                       SpeechRecognitionError{.code = ErrorCode::noSpeech,
                                              .localizedDescription = u"No speech detected"_s});
        end(SpeechRecognitionResult{.segments = words, .isFinal = true}, std::nullopt);
    } catch (const std::exception &) {
        // Out of memory on a very long file, for instance; the caller still gets its one ending.
        if (!ended)
            end(std::nullopt, decoderFailure());
    }
}
