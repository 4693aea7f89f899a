#pragma once

#include "platform/speech/SpeechAudioCutter.h"
#include "platform/speech/SpeechModel.h"
#include "platform/speech/SpeechRecognitionResult.h"

#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class SpeechDecoder;

// The parts of one recognition and the decoders working on them. The request's thread queues
// the parts in time order; workers on a process-wide pool each hold one decoder and decode part
// after part; the request's thread takes the words back in time order, each part's times moved
// by where the part starts. Workers start only while parts wait for one.
class SpeechPartQueue : public std::enable_shared_from_this<SpeechPartQueue>
{
public:
    // Decoders working at once, for one request and in the whole process: the cores, at most 4.
    // Each holds a model of about 100 MB.
    static int maxWorkers();

    // The first worker decodes with `decoder`; any further one loads its own from `model`.
    SpeechPartQueue(SpeechModel model, std::unique_ptr<SpeechDecoder> decoder);
    ~SpeechPartQueue();

    // Whether another part may be queued: a few parts per worker wait at most, so the audio is
    // not read far ahead of the decoders.
    bool hasRoom() const;
    // `cepstralMean`: the mean features of the speech heard up to the part's end, so a decoder
    // that comes to the part from elsewhere hears it as if it had listened from the start.
    void push(SpeechAudioCutter::Part part, std::vector<float> cepstralMean);
    // No part follows.
    void close();

    struct News
    {
        // The words heard since the last take, in time order.
        QList<SpeechTranscriptionSegment> words;
        // Every part is decoded and no part follows.
        bool finished = false;
        // A decoder failed; the words are incomplete.
        bool failed = false;
    };
    // Waits up to `wait` for words, the end or a failure, then hands over what is new.
    News take(std::chrono::milliseconds wait);

    // The workers end at their next block; returns once none is decoding any more.
    void stopAndWait();

private:
    struct Waiting
    {
        size_t index = 0;
        SpeechAudioCutter::Part part;
        std::vector<float> cepstralMean;
    };
    struct Progress
    {
        QList<SpeechTranscriptionSegment> words;
        bool done = false;
    };

    void work();
    bool decode(SpeechDecoder &decoder, const Waiting &part);
    void launchWorker();

    const SpeechModel m_model;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unique_ptr<SpeechDecoder> m_firstDecoder;
    std::deque<Waiting> m_waiting;
    std::deque<Progress> m_progress;
    // The first part whose words were not all taken.
    size_t m_next = 0;
    // Launched and not ended; of them, running and waiting for a part.
    int m_workers = 0;
    int m_running = 0;
    int m_idle = 0;
    bool m_closed = false;
    bool m_failed = false;
    // Counts every change the request's thread waits for.
    uint64_t m_version = 0;
    uint64_t m_seen = 0;
    std::atomic<bool> m_stop = false;
};
