/*
 * Runs one request on the caller's thread. It opens the audio, takes or loads a decoder, cuts the
 * samples into parts at pauses and pushes them to a SpeechPartQueue, while taking words back in
 * order and reporting partial results. Every return goes through end(), which puts a stop reason
 * in place of the outcome when the task was cancelled or stopAll() ran after it was made, then
 * waits for the queue's workers. Stops are noticed by polling a shared generation counter against
 * the one captured at construction.
 */
#include "platform/speech/SpeechRecognitionTask.h"

#include "platform/speech/SpeechAudioCutter.h"
#include "platform/speech/SpeechAudioReader.h"
#include "platform/speech/SpeechDecoder.h"
#include "platform/speech/SpeechPartQueue.h"
#include "platform/speech/SpeechVoiceDetector.h"

#include <chrono>
#include <exception>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
namespace ErrorCode = SpeechRecognitionErrorCode;

namespace {
// How often a request waiting for its decoders looks whether it was stopped.
constexpr auto kPoll = 50ms;

// Tasks started before the last stopAll() end early.
std::atomic<int> g_generation = 0;

SpeechRecognitionError decoderFailure()
{
    return {.code = ErrorCode::speechDecoderFailed, .localizedDescription = u"The speech decoder failed"_s};
}
}

// A stopAll() before construction does not stop this task; one after it does, even before run().
SpeechRecognitionTask::SpeechRecognitionTask() : m_generation(g_generation.load()) {}

void SpeechRecognitionTask::stopAll()
{
    // Only tasks already constructed see a different value; later ones capture the new one.
    ++g_generation;
}

void SpeechRecognitionTask::cancel()
{
    m_cancelled = true;
}

SpeechRecognitionError SpeechRecognitionTask::cancelledError()
{
    return {.code = ErrorCode::recognitionCancelled, .localizedDescription = u"Recognition cancelled"_s};
}

std::optional<SpeechRecognitionError> SpeechRecognitionTask::stopReason() const
{
    // A cancel wins when both a cancel and a stopAll happened.
    if (m_cancelled)
        return cancelledError();
    if (g_generation.load() != m_generation)
        return SpeechRecognitionError{.code = ErrorCode::recognitionStopped,
                                      .localizedDescription = u"Recognition stopped: the application quit"_s};
    return std::nullopt;
}

void SpeechRecognitionTask::run(const SpeechModel &model, std::unique_ptr<SpeechDecoder> decoder,
                                const SpeechRecognitionRequest &request, const SpeechResultHandler &handler)
{
    m_state = State::running;
    bool ended = false;
    std::shared_ptr<SpeechPartQueue> queue;
    // ended keeps the catch below from reporting a second time when an exception escapes from
    // end() itself.
    const auto end = [&](std::optional<SpeechRecognitionResult> result, std::optional<SpeechRecognitionError> error) {
        ended = true;
        m_state = State::finishing;
        // A file deleted after a cancel fails to open: the cancel is what the caller awaits.
        if (auto reason = stopReason()) {
            result.reset();
            error = std::move(reason);
        }
        // The handler hears the outcome before the wait for workers, which may last until each
        // reaches its next block.
        handler(result, error);
        // Complete once no decoder works for this request any more.
        if (queue)
            queue->stopAndWait();
        // Completed only after stopAndWait() returned, so no worker of this request decodes any
        // more.
        m_state = State::completed;
    };

    try {
        if (auto reason = stopReason())
            return end(std::nullopt, reason);
        SpeechAudioReader reader(request.audioFilePath);
        if (reader.error())
            return end(std::nullopt, reader.error());
        // A decoder handed in is reused; either way it becomes the queue's first worker's decoder.
        if (!decoder)
            decoder = SpeechDecoder::load(model);
        if (!decoder)
            return end(std::nullopt,
                       SpeechRecognitionError{.code = ErrorCode::speechModelLoadFailed,
                                              .localizedDescription = u"The speech model could not be loaded"_s});
        // Taken before the decoder moves into the queue; it stays on this thread for cutting and
        // for the mean of each part.
        const std::unique_ptr<SpeechVoiceDetector> detector = decoder->voiceDetector();
        if (!detector)
            return end(std::nullopt, decoderFailure());
        // The audio is cut at pauses into parts that the decoders recognise side by side.
        SpeechAudioCutter cutter([&detector](std::span<const int16_t> block) { return detector->hears(block); });
        queue = std::make_shared<SpeechPartQueue>(model, std::move(decoder));

        QList<SpeechTranscriptionSegment> words;
        bool finished = false;
        bool failed = false;
        // Takes the words the decoders delivered in time order and reports them.
        const auto collect = [&](std::chrono::milliseconds wait) {
            SpeechPartQueue::News news = queue->take(wait);
            // Both are overwritten on each take and reflect the queue as of that take.
            failed = news.failed;
            finished = news.finished;
            if (news.words.isEmpty())
                return;
            words.append(std::move(news.words));
            // A partial result carries every word so far, not just the new ones, and none goes out
            // once finished or failed, so the ending is the last report.
            if (request.shouldReportPartialResults && !finished && !failed)
                handler(SpeechRecognitionResult{.segments = words, .isFinal = false}, std::nullopt);
        };

        std::vector<int16_t> samples;
        std::vector<SpeechAudioCutter::Part> parts;
        const auto queueParts = [&] {
            for (SpeechAudioCutter::Part &part : parts) {
                // While the queue is full, words are collected in 50 ms waits, so reading pauses
                // until a worker takes a part.
                while (!queue->hasRoom() && !failed && !stopReason())
                    collect(kPoll);
                if (failed || stopReason())
                    break;
                // All parts completed by one append get the same mean, since the detector does not
                // advance inside this loop.
                queue->push(std::move(part), detector->cepstralMean());
            }
            parts.clear();
        };
        while (reader.read(samples)) {
            cutter.append(samples, parts);
            samples.clear();
            queueParts();
            // A zero wait picks up delivered words without holding back the reading.
            collect(0ms);
            if (auto reason = stopReason())
                return end(std::nullopt, reason);
            if (failed)
                return end(std::nullopt, decoderFailure());
        }
        // Only here does a false from read() turn out to be a failure rather than the end of the
        // audio.
        if (reader.error())
            return end(std::nullopt, reader.error());
        // The remainder becomes the last part even when it is shorter than the cutter's shortest.
        if (std::optional<SpeechAudioCutter::Part> last = cutter.finish())
            parts.push_back(std::move(*last));
        queueParts();
        // Closed after the last push, so finished can only become true once every part was queued.
        queue->close();
        // A stop reason is checked before failure, and failure before finished, so a failure seen
        // with finished still ends in an error.
        for (;;) {
            if (auto reason = stopReason())
                return end(std::nullopt, reason);
            if (failed)
                return end(std::nullopt, decoderFailure());
            if (finished)
                break;
            collect(kPoll);
        }

        // Audio that held only fillers or silence ends as noSpeech rather than as an empty final
        // result.
        if (words.isEmpty())
            return end(
                std::nullopt,
                SpeechRecognitionError{.code = ErrorCode::noSpeech, .localizedDescription = u"No speech detected"_s});
        end(SpeechRecognitionResult{.segments = words, .isFinal = true}, std::nullopt);
    } catch (const std::exception &) {
        // Out of memory on a very long file, for instance; the caller still gets its one ending.
        if (!ended)
            end(std::nullopt, decoderFailure());
    }
}
