#pragma once

#include "audio/AudioCaptureError.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AudioBuffer;
class AudioFileWriter;
class AudioRingBuffer;
class LevelMeter;

// What happens to each microphone buffer, on the tap thread: queued system audio is added
// sample by sample and clipped, then the mix is written and metered. One per recording; it holds
// its own references so nothing it touches can go away under it.
class CaptureTap
{
public:
    // Told, on the tap thread, of the failure that ends the capture; it must only pass it on.
    using FailureHandler = std::function<void(const AudioCaptureError &)>;

    // Where a microphone buffer lies in time: the position of its first frame in the stream, and
    // when the stream's first sample was captured.
    struct Timing
    {
        qint64 position = 0;
        std::chrono::steady_clock::time_point origin;
        double sampleRate = 0;
    };
    // How long a buffer waits at most, after its end was captured, for the system audio of the
    // same moment to come in.
    static constexpr std::chrono::milliseconds systemAudioWait{1000};
    // How far the judged start of the system stream must move before the tap follows: the
    // judgement settles by a few milliseconds at a time, and each move would cut a gap into the
    // system audio or skip a piece of it.
    static constexpr std::chrono::milliseconds systemAudioRealign{50};

    CaptureTap(std::shared_ptr<AudioFileWriter> writer, std::shared_ptr<AudioRingBuffer> ring,
               std::shared_ptr<LevelMeter> meter, FailureHandler onFailure = {});

    // Mixes in place; buffers without frames or float samples are passed over uncounted. The
    // first buffer that cannot be written is reported as the capture's failure.
    // Without timing, or while the ring does not know when its samples were captured, queued
    // system audio is added as it comes. With both, each system sample goes to the frame of the
    // moment it was captured: the buffer waits for late ones (up to systemAudioWait), and those
    // that come later still are left out rather than moved.
    void process(AudioBuffer &buffer, std::optional<Timing> timing = std::nullopt);
    // Hands the failure on, the first one only: the capture ends with it.
    void fail(const AudioCaptureError &error);
    qint64 counter() const { return m_counter; }

private:
    std::shared_ptr<AudioFileWriter> m_writer;
    std::shared_ptr<AudioRingBuffer> m_ring;
    std::shared_ptr<LevelMeter> m_meter;
    FailureHandler m_onFailure;
    bool m_failed = false;
    qint64 m_counter = 0;
    std::optional<qint64> m_systemStart; // the position at which the system stream began
    std::vector<float> m_system; // reused, so the tap allocates once per recording
};
