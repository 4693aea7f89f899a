#pragma once

#include "platform/media/MediaError.h"

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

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
    // and when the encoder fails: the first failure is logged and ends the writing to this file,
    // since the rest of a recording cannot be kept once a part of it is lost (a full disk).
    bool write(const AudioBuffer &buffer);
    // The failure that ended the writing to the current file, or once it is closed to the last
    // one, if one did: a write that failed, or the file's end that could not be written at the
    // close. setFile() clears it.
    std::optional<MediaError> failure() const;
    // Finishes and closes the file; a write in progress completes first. The count stays.
    void close();
    // Frames written since the last setFile(); readable from any thread.
    qint64 totalFrames() const { return m_totalFrames.load(std::memory_order_relaxed); }
    // Seconds of audio that the last closed file holds: all that was written, or after a failure
    // what reached the disk before it.
    double secondsInFile() const;

private:
    mutable std::mutex m_lock; // held for one whole encode
    std::unique_ptr<M4aFileWriter> m_file;
    std::atomic<qint64> m_totalFrames = 0;
    double m_secondsInFile = 0;
    std::optional<MediaError> m_closedFailure; // of the last closed file
};
