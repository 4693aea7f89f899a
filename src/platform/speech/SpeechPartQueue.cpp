#include "platform/speech/SpeechPartQueue.h"

#include "platform/speech/SpeechDecoder.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <exception>

namespace {
// Parts waiting per worker: enough that no worker waits for the reader.
constexpr size_t kWaitingPerWorker = 2;
// 0.1 s of audio: the decoder's voice detection closes an utterance soon after a phrase ends,
// and a stop is noticed within that.
constexpr size_t kBlock = SpeechDecoder::sampleRate / 10;

// Never destroyed: a request waits for its own workers, so none runs when the process ends.
QThreadPool &decodingPool()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("speech decoders"));
        p->setMaxThreadCount(SpeechPartQueue::maxWorkers());
        return p;
    }();
    return *pool;
}
}

int SpeechPartQueue::maxWorkers()
{
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

SpeechPartQueue::SpeechPartQueue(SpeechModel model, std::unique_ptr<SpeechDecoder> decoder)
    : m_model(std::move(model)), m_firstDecoder(std::move(decoder))
{}

SpeechPartQueue::~SpeechPartQueue() = default;

bool SpeechPartQueue::hasRoom() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting.size() < kWaitingPerWorker * size_t(maxWorkers());
}

void SpeechPartQueue::push(SpeechAudioCutter::Part part, std::vector<float> cepstralMean)
{
    bool launch = false;
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(
            {.index = m_progress.size(), .part = std::move(part), .cepstralMean = std::move(cepstralMean)});
        m_progress.emplace_back();
        launch = int(m_waiting.size()) > m_idle && m_workers < maxWorkers();
        if (launch)
            ++m_workers;
    }
    m_changed.notify_all();
    if (launch)
        launchWorker();
}

void SpeechPartQueue::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        ++m_version;
    }
    m_changed.notify_all();
}

SpeechPartQueue::News SpeechPartQueue::take(std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, wait, [this] { return m_version != m_seen; });
    m_seen = m_version;
    News news{.failed = m_failed};
    for (; m_next < m_progress.size(); ++m_next) {
        Progress &part = m_progress[m_next];
        news.words.append(std::move(part.words));
        part.words.clear();
        if (!part.done)
            break;
    }
    news.finished = m_closed && m_next == m_progress.size();
    return news;
}

void SpeechPartQueue::stopAndWait()
{
    // A worker not started yet ends as soon as it starts; it needs no decoder.
    std::unique_ptr<SpeechDecoder> unused;
    std::unique_lock lock(m_mutex);
    m_stop = true;
    unused = std::move(m_firstDecoder);
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_running == 0; });
}

void SpeechPartQueue::launchWorker()
{
    decodingPool().start([self = shared_from_this()] { self->work(); });
}

void SpeechPartQueue::work()
{
    std::unique_ptr<SpeechDecoder> decoder;
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) {
            --m_workers;
            return;
        }
        ++m_running;
        decoder = std::move(m_firstDecoder);
    }
    bool failed = false;
    bool loaded = true;
    try {
        if (!decoder)
            decoder = SpeechDecoder::load(m_model);
        loaded = decoder != nullptr;
        while (decoder) {
            std::unique_lock lock(m_mutex);
            ++m_idle;
            m_changed.wait(lock, [this] { return m_stop || m_closed || !m_waiting.empty(); });
            --m_idle;
            if (m_stop || m_waiting.empty())
                break;
            const Waiting next = std::move(m_waiting.front());
            m_waiting.pop_front();
            lock.unlock();
            if (!decode(*decoder, next)) {
                failed = true;
                break;
            }
        }
    } catch (const std::exception &) {
        // Out of memory, for instance.
        failed = true;
    }
    decoder.reset();
    {
        std::lock_guard lock(m_mutex);
        --m_running;
        --m_workers;
        // A worker whose model did not load leaves the parts to the others; with none left
        // they would never be decoded.
        if (failed || (!loaded && m_workers == 0))
            m_failed = true;
        ++m_version;
    }
    m_changed.notify_all();
}

bool SpeechPartQueue::decode(SpeechDecoder &decoder, const Waiting &next)
{
    const SpeechAudioCutter::Part &part = next.part;
    // A new stream counts word times from the part's start; the mean of what was heard so far
    // stands in for the adaptation a decoder that heard everything before would have made.
    if (!decoder.startStream())
        return false;
    decoder.setCepstralMean(next.cepstralMean);
    if (!decoder.startUtterance())
        return false;
    const double offset = double(part.firstSample) / SpeechDecoder::sampleRate;
    QList<SpeechTranscriptionSegment> words;
    const auto deliver = [&](bool done) {
        {
            std::lock_guard lock(m_mutex);
            Progress &progress = m_progress[next.index];
            for (SpeechTranscriptionSegment &word : words) {
                word.timestamp += offset;
                progress.words.append(std::move(word));
            }
            progress.done = done;
            ++m_version;
        }
        words.clear();
        m_changed.notify_all();
    };

    // An utterance ends when the voice detection stops hearing speech: one long utterance
    // would shift the times of everything after a long pause.
    const std::span<const int16_t> samples(part.samples);
    bool inSpeech = false;
    for (size_t at = 0; at < samples.size(); at += kBlock) {
        if (m_stop)
            return true;
        if (!decoder.process(samples.subspan(at, std::min(kBlock, samples.size() - at))))
            return false;
        const bool heard = decoder.inSpeech();
        if (inSpeech && !heard) {
            if (!decoder.endUtterance(words) || !decoder.startUtterance())
                return false;
            if (!words.isEmpty())
                deliver(false);
        }
        inSpeech = heard;
    }
    if (!decoder.endUtterance(words))
        return false;
    deliver(true);
    return true;
}
