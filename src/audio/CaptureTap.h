#pragma once

#include <QtGlobal>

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
    CaptureTap(std::shared_ptr<AudioFileWriter> writer, std::shared_ptr<AudioRingBuffer> ring,
               std::shared_ptr<LevelMeter> meter);

    // Mixes in place; buffers without frames or float samples are passed over uncounted.
    void process(AudioBuffer &buffer);
    qint64 counter() const { return m_counter; }

private:
    std::shared_ptr<AudioFileWriter> m_writer;
    std::shared_ptr<AudioRingBuffer> m_ring;
    std::shared_ptr<LevelMeter> m_meter;
    qint64 m_counter = 0;
    std::vector<float> m_system; // reused, so the tap allocates once per recording
};
