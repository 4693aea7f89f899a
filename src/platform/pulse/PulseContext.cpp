/*
 * Connects to the sound server through libpulse's threaded main loop and runs blocking lookups
 * over that connection. The loop runs from the constructor on, while readyContext() creates the
 * pa_context on demand, drops one that went bad and waits under the lock until the state callback
 * reports ready or failed. Each lookup goes through runQuery, which takes the lock, gets the ready
 * connection, starts a request whose callback fills an InfoQuery on the caller's stack and
 * signals, then waits for the operation to end. Waiting threads and loop callbacks share the
 * loop's lock and wake each other with signal().
 */
#include "platform/pulse/PulseContext.h"

PulseError PulseError::fromCode(int code)
{
    // libpulse reports failures as negative results as well as positive errno codes; dropping the
    // sign makes -3 and 3 give the same text and the same code().
    const int positive = code < 0 ? -code : code;
    return PulseError(pa_strerror(positive), positive);
}

bool PulseError::isServerNotRunning() const
{
    return m_code == PA_ERR_CONNECTIONREFUSED;
}

bool PulseError::isConnectionLost() const
{
    return m_code == PA_ERR_CONNECTIONTERMINATED;
}

std::shared_ptr<PulseContext> PulseContext::shared()
{
    // Never destroyed: streams and pool threads may still use it while the process exits.
    static auto *instance = new std::shared_ptr<PulseContext>(std::make_shared<PulseContext>());
    // Each caller gets its own shared_ptr copy, so all share ownership of the one context.
    return *instance;
}

PulseContext::PulseContext(std::string server) : m_server(std::move(server))
{
    m_loop = pa_threaded_mainloop_new();
    // A loop that cannot be created or started throws before any connection exists.
    if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0)
        throw PulseError("cannot start the sound server main loop");
}

PulseContext::~PulseContext()
{
    pa_threaded_mainloop_lock(m_loop);
    if (m_context)
        dropContext();
    // The lock is released before stopping, since stopping waits for the loop's thread, which
    // needs that lock.
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

PulseContext::Locker::Locker(PulseContext &context) : m_loop(context.m_loop)
{
    pa_threaded_mainloop_lock(m_loop);
}

PulseContext::Locker::~Locker()
{
    pa_threaded_mainloop_unlock(m_loop);
}

void PulseContext::wait()
{
    // Wakeups come from any signal(), so every caller rechecks its condition in a loop.
    pa_threaded_mainloop_wait(m_loop);
}

void PulseContext::signal()
{
    pa_threaded_mainloop_signal(m_loop, 0);
}

void PulseContext::waitFor(pa_operation *operation)
{
    if (!operation)
        return;
    // signal() wakes all waiters on any event, so the state is tested again after each wakeup.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        wait();
    pa_operation_unref(operation);
}

PulseError PulseContext::lastError()
{
    // Without a connection, refusal is reported, so isServerNotRunning() is true.
    return PulseError::fromCode(m_context ? pa_context_errno(m_context) : PA_ERR_CONNECTIONREFUSED);
}

pa_mainloop_api *PulseContext::api()
{
    return pa_threaded_mainloop_get_api(m_loop);
}

void PulseContext::dropContext()
{
    // The callback is cleared first so the state changes caused by disconnecting no longer reach
    // this object.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

pa_context *PulseContext::readyContext()
{
    // A connection that broke earlier is history: connect anew.
    if (m_context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        dropContext();
    if (!m_context) {
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Vantrell");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "app.vantrell");
        m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "Vantrell", props);
        pa_proplist_free(props);
        if (!m_context)
            throw PulseError("cannot create a sound server connection");
        // Each state change wakes the waits in the loop below.
        pa_context_set_state_callback(
            m_context, [](pa_context *, void *self) { static_cast<PulseContext *>(self)->signal(); }, this);
        // Never spawn a daemon: no server means no sound, reported at once.
        if (pa_context_connect(m_context, m_server.empty() ? nullptr : m_server.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                               nullptr)
            < 0) {
            // The error is read before dropContext(), because afterwards lastError() could only
            // report a refused connection.
            PulseError error = lastError();
            dropContext();
            throw error;
        }
    }
    // Connecting and authorizing are good but not ready states, so this waits; a failed or
    // terminated connection is dropped so that the next call connects anew.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return m_context;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            PulseError error = lastError();
            dropContext();
            throw error;
        }
        wait();
    }
}

namespace {
// Shared by the waiting thread and a loop callback, both under the lock: done marks the answer's
// end, found that an entity came, error a libpulse code.
struct Query
{
    PulseContext *context;
    bool done = false;
    bool found = false;
    int error = 0;
};

template<typename Result>
struct InfoQuery : Query
{
    Result result;
};

void serverInfoCallback(pa_context *, const pa_server_info *info, void *userdata)
{
    auto *query = static_cast<InfoQuery<PulseServerInfo> *>(userdata);
    // A null info leaves found false with no error, so runQuery yields none and serverInfo()
    // throws the connection's error.
    if (info) {
        query->found = true;
        query->result.defaultSinkName = info->default_sink_name ? info->default_sink_name : "";
        query->result.defaultSourceName = info->default_source_name ? info->default_source_name : "";
    }
    query->done = true;
    query->context->signal();
}

void sinkInfoCallback(pa_context *c, const pa_sink_info *info, int eol, void *userdata)
{
    auto *query = static_cast<InfoQuery<PulseSinkInfo> *>(userdata);
    // List callbacks run once per entry with eol 0, then once more with eol above 0 at the end or
    // below 0 on error; only that last call ends the query.
    if (eol < 0)
        query->error = pa_context_errno(c);
    if (eol == 0 && info) {
        query->found = true;
        query->result.name = info->name ? info->name : "";
        query->result.monitorSourceName = info->monitor_source_name ? info->monitor_source_name : "";
        query->result.sampleRate = info->sample_spec.rate;
        query->result.channels = info->sample_spec.channels;
        // No signal here: the waiting thread is woken by the closing call.
        return;
    }
    query->done = true;
    query->context->signal();
}

void sourceInfoCallback(pa_context *c, const pa_source_info *info, int eol, void *userdata)
{
    auto *query = static_cast<InfoQuery<PulseSourceInfo> *>(userdata);
    if (eol < 0)
        query->error = pa_context_errno(c);
    if (eol == 0 && info) {
        query->found = true;
        query->result.name = info->name ? info->name : "";
        query->result.sampleRate = info->sample_spec.rate;
        query->result.channels = info->sample_spec.channels;
        // A source that monitors a sink carries that sink's index; a real input carries
        // PA_INVALID_INDEX.
        query->result.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
        return;
    }
    query->done = true;
    query->context->signal();
}

// Runs one introspection request and waits for its answer. A request that the server answers
// with "no such entity" yields none; every other failure throws.
template<typename Result, typename Start>
std::optional<Result> runQuery(PulseContext &context, Start start)
{
    PulseContext::Locker lock(context);
    pa_context *c = context.readyContext();
    InfoQuery<Result> query{{&context}, {}};
    pa_operation *op = start(c, &query);
    // A null operation means the request could not be sent.
    if (!op)
        throw context.lastError();
    context.waitFor(op);
    if (query.found)
        return query.result;
    if (query.error == PA_ERR_NOENTITY)
        return std::nullopt;
    if (query.error != 0)
        throw PulseError::fromCode(query.error);
    if (!query.done) // the connection broke while we waited
        throw context.lastError();
    // Done with neither an entity nor an error code, as when the server-info callback got no info.
    return std::nullopt;
}
}

PulseServerInfo PulseContext::serverInfo()
{
    auto info = runQuery<PulseServerInfo>(
        *this, [](pa_context *c, void *query) { return pa_context_get_server_info(c, serverInfoCallback, query); });
    // Server info always exists on a live connection, so none here becomes the connection's error.
    if (!info)
        throw lastError();
    return *info;
}

std::optional<PulseSinkInfo> PulseContext::sinkInfo(const std::string &name)
{
    return runQuery<PulseSinkInfo>(*this, [&name](pa_context *c, void *query) {
        return pa_context_get_sink_info_by_name(c, name.c_str(), sinkInfoCallback, query);
    });
}

std::optional<PulseSourceInfo> PulseContext::sourceInfo(const std::string &name)
{
    return runQuery<PulseSourceInfo>(*this, [&name](pa_context *c, void *query) {
        return pa_context_get_source_info_by_name(c, name.c_str(), sourceInfoCallback, query);
    });
}
