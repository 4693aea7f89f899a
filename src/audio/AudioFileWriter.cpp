/*
 * Keeps one M4aFileWriter behind a mutex, so the tap thread's write() and the main thread's
 * setFile() and close() never reach the file at the same time. Once the file reports a failure,
 * write() takes nothing more. close() moves the file out of the lock, finishes it, and then stores
 * its seconds on disk and its failure, so secondsInFile() and failure() still answer after the
 * file is gone.
 */
#include "audio/AudioFileWriter.h"

#include "audio/AudioBuffer.h"
#include "audio/AudioCaptureLog.h"
#include "platform/media/M4aFileWriter.h"
#include "platform/media/MediaError.h"

AudioFileWriter::AudioFileWriter() = default;

AudioFileWriter::~AudioFileWriter()
{
    close();
}

void AudioFileWriter::setFile(std::unique_ptr<M4aFileWriter> file)
{
    std::unique_ptr<M4aFileWriter> old;
    {
        std::lock_guard guard(m_lock);
        old = std::exchange(m_file, std::move(file));
        m_totalFrames = 0;
        m_secondsInFile = 0;
        m_closedFailure.reset();
    }
    // The old file is finished by its destructor, outside the lock.
}

bool AudioFileWriter::write(const AudioBuffer &buffer)
{
    std::lock_guard guard(m_lock);
    // A file that has already failed takes nothing more, so every later write returns false
    // without encoding.
    if (!m_file || m_file->failure())
        return false;
    const float *samples = buffer.channelData(0);
    if (!samples) {
        qCCritical(lcAudioCapture, "Write failed: %s", "the buffer holds no float samples");
        return false;
    }
    try {
        m_file->write(samples, buffer.frameLength());
    } catch (const MediaError &error) {
        qCCritical(lcAudioCapture, "Write failed: %s", error.what());
        return false;
    }
    // Counted only after the encode succeeds, so a failed buffer adds no frames.
    m_totalFrames.fetch_add(buffer.frameLength(), std::memory_order_relaxed);
    return true;
}

std::optional<MediaError> AudioFileWriter::failure() const
{
    std::lock_guard guard(m_lock);
    return m_file ? m_file->failure() : m_closedFailure;
}

void AudioFileWriter::close()
{
    std::unique_ptr<M4aFileWriter> file;
    {
        std::lock_guard guard(m_lock);
        // The file is taken out first so that finish() runs without the lock; a write that arrives
        // meanwhile finds no file and returns false.
        file = std::move(m_file);
    }
    if (!file)
        return;
    try {
        file->finish();
    } catch (const MediaError &error) {
        qCCritical(lcAudioCapture, "Write failed: %s", error.what());
    }
    std::lock_guard guard(m_lock);
    // For example, 480000 samples on disk at 48000 Hz give 10 seconds.
    m_secondsInFile = double(file->samplesOnDisk()) / file->sampleRate();
    // Kept for the owner: a file whose end was lost holds less than was written to it.
    m_closedFailure = file->failure();
}

double AudioFileWriter::secondsInFile() const
{
    std::lock_guard guard(m_lock);
    return m_secondsInFile;
}
