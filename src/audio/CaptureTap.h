#pragma once

#include "audio/AudioCaptureError.h"

#include <QtGlobal>

#include <functional>
#include <memory>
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

    CaptureTap(std::shared_ptr<AudioFileWriter> writer, std::shared_ptr<AudioRingBuffer> ring,
               std::shared_ptr<LevelMeter> meter, FailureHandler onFailure = {});

    // Mixes in place; buffers without frames or float samples are passed over uncounted. The
    // first buffer that cannot be written is reported as the capture's failure.
    void process(AudioBuffer &buffer);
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
    std::vector<float> m_system; // reused, so the tap allocates once per recording
};
