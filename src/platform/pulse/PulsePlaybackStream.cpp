/*
 * Plays interleaved little-endian float audio through a libpulse stream on the default output. The
 * constructor creates the stream, connects it corked with a server queue sized from bufferSeconds
 * and waits under the lock until it is ready or failed. Loop callbacks for state, write requests
 * and drain completion record the failure code or drain result and call Notify, so the writing
 * thread wakes and uses writableFrames, write, setCorked, flush or drain under the context's lock.
 * m_drain holds the pending drain so flush, a new drain or the destructor can cancel it.
 */
#include "platform/pulse/PulsePlaybackStream.h"

#include <algorithm>
#include <cstring>

PulsePlaybackStream::PulsePlaybackStream(std::shared_ptr<PulseContext> context, uint32_t sampleRate, uint8_t channels,
                                         const char *name, double bufferSeconds, Notify notify)
    : m_context(std::move(context)), m_notify(std::move(notify)), m_frameBytes(sizeof(float) * channels)
{
    PulseContext::Locker lock(*m_context);
    pa_context *c = m_context->readyContext();
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, sampleRate, channels};
    pa_channel_map map;
    // The extend variant builds a map for any channel count instead of failing on unusual ones.
    pa_channel_map_init_extend(&map, channels, PA_CHANNEL_MAP_DEFAULT);
    m_stream = pa_stream_new(c, name, &format, &map);
    if (!m_stream)
        throw m_context->lastError();
    // The state callback wakes both a connecting constructor and, later, the writing thread.
    pa_stream_set_state_callback(
        m_stream,
        [](pa_stream *s, void *self) {
            auto *stream = static_cast<PulsePlaybackStream *>(self);
            // Why, as it happens: any later call on the connection overwrites its last error.
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)) && stream->m_failure == 0) {
                pa_context *connection = pa_stream_get_context(s);
                // A connection that is itself gone is reported as lost rather than by its own
                // errno.
                stream->m_failure = PA_CONTEXT_IS_GOOD(pa_context_get_state(connection)) ? pa_context_errno(connection)
                                                                                         : PA_ERR_CONNECTIONTERMINATED;
                // A code of 0 would read as not failed and be overwritten later, so it becomes
                // PA_ERR_UNKNOWN.
                if (stream->m_failure == 0)
                    stream->m_failure = PA_ERR_UNKNOWN;
            }
            // Wakes the constructor's connect loop and any other waiter.
            stream->m_context->signal();
            if (stream->m_notify)
                stream->m_notify();
        },
        this);
    pa_stream_set_write_callback(
        m_stream,
        [](pa_stream *, size_t, void *self) {
            auto *stream = static_cast<PulsePlaybackStream *>(self);
            if (stream->m_notify)
                stream->m_notify();
        },
        this);
    // The buffer is the server's own queue, not the device's latency: a writer held up for less
    // than that is never heard, while cork and flush still act on the device at once. Playback
    // starts, also after a flush, once a tenth of a second is queued.
    const auto usec = [](double seconds) { return pa_usec_t(seconds * 1e6); };
    pa_buffer_attr attr;
    // Filling with 0xff sets each field to -1, which libpulse takes as its default; only tlength
    // and prebuf are chosen. At 48000 Hz stereo and 0.5 s, tlength is 192000 bytes and prebuf
    // 38400.
    std::memset(&attr, 0xff, sizeof attr);
    attr.tlength = uint32_t(pa_usec_to_bytes(usec(bufferSeconds), &format));
    // The minimum keeps prebuf within tlength when the buffer is under 0.1 s.
    attr.prebuf = uint32_t(pa_usec_to_bytes(usec(std::min(bufferSeconds, 0.1)), &format));
    // Corked start means nothing plays until setCorked(false); the timing flags keep latency()
    // answerable from interpolated data.
    const auto flags =
        pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    bool connected = pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr) >= 0;
    while (connected && pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
            connected = false;
        else
            m_context->wait();
    }
    if (!connected) {
        // The error is read first, and the callbacks are cleared so none reaches this object once
        // the constructor throws.
        PulseError error = m_context->lastError();
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        throw error;
    }
}

PulsePlaybackStream::~PulsePlaybackStream()
{
    PulseContext::Locker lock(*m_context);
    // The drain and the callbacks are cancelled before disconnecting so none reaches the destroyed
    // object.
    cancelDrain();
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
}

size_t PulsePlaybackStream::writableFrames() const
{
    const size_t bytes = pa_stream_writable_size(m_stream);
    // size_t(-1) is libpulse's error result and counts as no room; otherwise 4000 bytes in stereo
    // give 500 frames.
    return bytes == size_t(-1) ? 0 : bytes / m_frameBytes;
}

void PulsePlaybackStream::write(const float *samples, size_t frames)
{
    if (frames > 0)
        pa_stream_write(m_stream, samples, frames * m_frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
}

void PulsePlaybackStream::setCorked(bool corked)
{
    // m_corked mirrors the last request, so repeats send nothing; the operation is released at
    // once, as its result is not awaited.
    if (corked == m_corked)
        return;
    m_corked = corked;
    if (pa_operation *op = pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(op);
}

void PulsePlaybackStream::flush()
{
    // What a drain would play out is dropped, so the drain is cancelled first.
    cancelDrain();
    if (pa_operation *op = pa_stream_flush(m_stream, nullptr, nullptr))
        pa_operation_unref(op);
}

void PulsePlaybackStream::drain()
{
    cancelDrain();
    m_drain = pa_stream_drain(
        m_stream,
        [](pa_stream *, int success, void *self) {
            auto *stream = static_cast<PulsePlaybackStream *>(self);
            // A drain that failed or was cancelled reports success 0, leaving drained() false.
            stream->m_drained = success != 0;
            if (stream->m_notify)
                stream->m_notify();
        },
        this);
}

void PulsePlaybackStream::cancelDrain()
{
    if (m_drain) {
        // Cancelling keeps the drain callback from running later; m_drained is reset in every
        // case.
        pa_operation_cancel(m_drain);
        pa_operation_unref(m_drain);
        m_drain = nullptr;
    }
    m_drained = false;
}

bool PulsePlaybackStream::failed() const
{
    return !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream));
}

PulseError PulsePlaybackStream::failure() const
{
    return PulseError::fromCode(m_failure);
}

double PulsePlaybackStream::bufferSeconds() const
{
    const pa_buffer_attr *attr = pa_stream_get_buffer_attr(m_stream);
    // The granted tlength converted back: 192000 bytes at 48000 Hz stereo give 0.5 s; no
    // attributes give 0.
    return attr ? double(pa_bytes_to_usec(attr->tlength, pa_stream_get_sample_spec(m_stream))) / 1e6 : 0.0;
}

std::optional<double> PulsePlaybackStream::latency() const
{
    pa_usec_t usec = 0;
    int negative = 0;
    if (failed() || pa_stream_get_latency(m_stream, &usec, &negative) < 0)
        return std::nullopt;
    // A negative latency, the device being ahead of the writer, reads as 0.
    return negative ? 0.0 : double(usec) / 1e6;
}
