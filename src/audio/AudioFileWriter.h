#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>

class AudioBuffer;
class M4aFileWriter;

// Appends each finished (mixed) microphone buffer to the open capture file and counts the frames
// that reached it. The tap thread writes; the main thread sets and closes the file.
class AudioFileWriter
{
public:
    AudioFileWriter();
    ~AudioFileWriter();

    // The file to write to from now on; its frame count starts at 0. Replacing a file finishes
    // the old one.
    void setFile(std::unique_ptr<M4aFileWriter> file);
    // Appends the buffer's frames of channel 0 (the capture file is mono). False without a file,
    // and when the encoder fails (logged; the file stays set and the next buffer is tried).
    bool write(const AudioBuffer &buffer);
    // Finishes and closes the file; a write in progress completes first. The count stays.
    void close();
    // Frames written since the last setFile(); readable from any thread.
    qint64 totalFrames() const { return m_totalFrames.load(std::memory_order_relaxed); }

private:
    std::mutex m_lock; // held for one whole encode
    std::unique_ptr<M4aFileWriter> m_file;
    std::atomic<qint64> m_totalFrames = 0;
};
