#include "platform/pulse/PulseRecordStream.h"

#include <algorithm>
#include <cstring>

PulseRecordStream::PulseRecordStream(std::shared_ptr<PulseContext> context, const std::string &source,
                                     uint32_t sampleRate, const char *name, WhenSourceGoes whenSourceGoes)
    : m_context(std::move(context)), m_rate(sampleRate)
{
    PulseContext::Locker lock(*m_context);
    pa_context *c = m_context->readyContext();
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, sampleRate, 1};
    pa_channel_map map;
    pa_channel_map_init_mono(&map);
    m_stream = pa_stream_new(c, name, &format, &map);
    if (!m_stream)
        throw m_context->lastError();
    pa_stream_set_state_callback(
        m_stream,
        [](pa_stream *s, void *self) {
            auto *stream = static_cast<PulseRecordStream *>(self);
            // Only now: once failed, the stream lets go of its connection and its error.
            if (pa_stream_get_state(s) == PA_STREAM_FAILED)
                stream->m_failure = pa_strerror(pa_context_errno(pa_stream_get_context(s)));
            stream->m_context->signal();
        },
        this);
    pa_stream_set_read_callback(
        m_stream, [](pa_stream *, size_t, void *self) { static_cast<PulseRecordStream *>(self)->arrived(); }, this);
    // Without an explicit fragment size a new stream can deliver nothing for seconds; the size is
    // only an upper bound, so readers must take chunks of any length.
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);
    attr.fragsize = 4096 * sizeof(float);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY
                                         | (whenSourceGoes == WhenSourceGoes::fail ? PA_STREAM_DONT_MOVE : 0));
    if (pa_stream_connect_record(m_stream, source.c_str(), &attr, flags) < 0) {
        PulseError error = m_context->lastError();
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        throw error;
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state)) {
            PulseError error = m_context->lastError();
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
            throw error;
        }
        m_context->wait();
    }
}

PulseRecordStream::~PulseRecordStream()
{
    PulseContext::Locker lock(*m_context);
    if (m_graceTimer)
        m_context->api()->time_free(m_graceTimer);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
}

void PulseRecordStream::stop(std::chrono::milliseconds beyond)
{
    PulseContext::Locker lock(*m_context);
    if (m_stopping)
        return;
    m_stopping = true;
    // What the source captures from now on is after the stop; what it captured before may still
    // be on its way from the server.
    m_stoppedAt = Clock::now() + beyond;
    if (pa_stream_get_state(m_stream) == PA_STREAM_READY) {
        m_graceTimer = pa_context_rttime_new(
            pa_stream_get_context(m_stream),
            pa_rtclock_now() + std::chrono::duration_cast<std::chrono::microseconds>(beyond + stopGrace).count(),
            [](pa_mainloop_api *api, pa_time_event *event, const struct timeval *, void *self) {
                auto *stream = static_cast<PulseRecordStream *>(self);
                api->time_free(event);
                stream->m_graceTimer = nullptr;
                stream->m_graceOver = true;
                stream->m_context->signal();
            },
            this);
    }
    m_context->signal();
}

std::optional<PulseRecordStream::Clock::time_point> PulseRecordStream::origin()
{
    PulseContext::Locker lock(*m_context);
    return m_origin;
}

std::optional<int64_t> PulseRecordStream::stopPosition() const
{
    if (!m_origin)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::microseconds>(m_stoppedAt - *m_origin).count() * int64_t(m_rate)
        / 1000000;
}

void PulseRecordStream::arrived()
{
    // Every sample arrives after it was captured: the newest one that has arrived, at position
    // (taken + readable), was captured at the latest now. The earliest such bound over all
    // arrivals is the closest to the truth, whatever delayed the others.
    const size_t readable = pa_stream_readable_size(m_stream);
    if (!m_stopping && readable != size_t(-1) && readable > 0) {
        const int64_t newest = m_position + int64_t(readable / sizeof(float));
        const Clock::time_point bound = Clock::now() - std::chrono::microseconds(newest * 1000000 / int64_t(m_rate));
        if (!m_origin || bound < *m_origin)
            m_origin = bound;
    }
    m_context->signal();
}

std::string PulseRecordStream::failure()
{
    PulseContext::Locker lock(*m_context);
    return m_failure;
}

bool PulseRecordStream::takeReadable(std::vector<float> &out)
{
    bool took = false;
    while (pa_stream_readable_size(m_stream) > 0) {
        const void *data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            break;
        const size_t count = bytes / sizeof(float);
        if (data) {
            const float *samples = static_cast<const float *>(data);
            out.insert(out.end(), samples, samples + count);
        } else {
            out.insert(out.end(), count, 0.0f); // a gap in the server's data
        }
        pa_stream_drop(m_stream);
        m_position += int64_t(count);
        took = took || count > 0;
    }
    return took;
}

bool PulseRecordStream::read(std::vector<float> &out)
{
    PulseContext::Locker lock(*m_context);
    for (;;) {
        if (m_finished)
            return false;
        if (m_stopping) {
            const size_t before = out.size();
            const int64_t first = m_position;
            takeReadable(out);
            const std::optional<int64_t> end = stopPosition();
            bool done = !end || m_graceOver || !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream));
            if (end && m_position >= *end) {
                // What the source captured after the stop is left out.
                out.resize(before + size_t(std::clamp<int64_t>(*end - first, 0, int64_t(out.size() - before))));
                done = true;
            }
            if (done) {
                m_finished = true;
                return out.size() > before;
            }
            if (out.size() > before)
                return true;
            m_context->wait();
            continue;
        }
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream))) {
            m_finished = true;
            if (m_failure.empty()) // ended, though not by us
                m_failure = pa_strerror(PA_ERR_CONNECTIONTERMINATED);
            return false;
        }
        if (takeReadable(out))
            return true;
        m_context->wait();
    }
}
