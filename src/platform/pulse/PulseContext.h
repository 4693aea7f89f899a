#pragma once

#include "platform/pulse/PulseError.h"

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct PulseServerInfo
{
    std::string defaultSinkName; // empty when the server has no output device
    std::string defaultSourceName; // empty when it has no input device
};

struct PulseSinkInfo
{
    std::string name;
    std::string monitorSourceName;
    uint32_t sampleRate = 0;
    uint8_t channels = 0;
};

struct PulseSourceInfo
{
    std::string name;
    uint32_t sampleRate = 0;
    uint8_t channels = 0;
    bool isMonitor = false; // the monitor of an output, not a real input
};

// One connection to the sound server on libpulse's threaded main loop. Every stream of the
// process is a client of the shared one. The loop runs from construction; the connection is made
// on first use and made again after the server went away, so a server that starts later is found.
//
// Locking: everything that touches libpulse objects holds the loop's lock (Locker). The loop's
// callbacks run with the lock held, on the loop's own thread. The blocking calls below wait on
// the loop and must never run on the loop's thread or with the lock already held.
class PulseContext
{
public:
    static std::shared_ptr<PulseContext> shared();

    // `server` is a libpulse server string ("unix:/run/.../native"); empty means the usual
    // lookup ($PULSE_SERVER, client.conf, the user's runtime folder).
    explicit PulseContext(std::string server = {});
    ~PulseContext();
    PulseContext(const PulseContext &) = delete;
    PulseContext &operator=(const PulseContext &) = delete;

    // Blocking queries, connecting first when needed; throw PulseError.
    PulseServerInfo serverInfo();
    // None when no device of that name exists.
    std::optional<PulseSinkInfo> sinkInfo(const std::string &name);
    std::optional<PulseSourceInfo> sourceInfo(const std::string &name);

    class Locker
    {
    public:
        explicit Locker(PulseContext &context);
        ~Locker();
        Locker(const Locker &) = delete;
        Locker &operator=(const Locker &) = delete;

    private:
        pa_threaded_mainloop *m_loop;
    };

    // With the lock held: the ready connection, connecting (and waiting) first when there is
    // none. Throws PulseError with the server's text, e.g. "Connection refused".
    pa_context *readyContext();
    // With the lock held: sleeps until a callback signals; the lock is released meanwhile.
    void wait();
    // Wakes every thread in wait(). Safe from the loop's callbacks and with the lock held.
    void signal();
    // With the lock held: waits until the operation has finished, then releases it.
    void waitFor(pa_operation *operation);
    // With the lock held: the last error of the connection.
    PulseError lastError();
    // The loop's event interface, to free a time event made with pa_context_rttime_new().
    pa_mainloop_api *api();

private:
    void dropContext();

    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    std::string m_server;
};
