/*
 * One process-wide instance serves the application. Each probe runs its blocking sound-server
 * queries through runBlocking and stores the result through a setter that emits the matching
 * signal. requestAllPermissions awaits the three probes in order, and it marks everything checked
 * only if the object still exists after each one.
 */
#include "audio/PermissionService.h"

#include "audio/MicrophoneInput.h"
#include "audio/RunBlocking.h"
#include "platform/pulse/PulseContext.h"

#include <QPointer>

PermissionService &PermissionService::shared()
{
    static PermissionService *instance = new PermissionService(); // never destroyed
    return *instance;
}

PermissionService::PermissionService() : PermissionService(PulseContext::shared()) {}

PermissionService::PermissionService(std::shared_ptr<PulseContext> context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{}

QCoro::Task<> PermissionService::requestAllPermissions()
{
    // After each co_await the object may already be destroyed; the QPointer lets the coroutine
    // stop without touching members.
    QPointer<PermissionService> self(this);
    auto microphone = requestMicrophone();
    co_await microphone;
    if (!self)
        co_return;
    auto speech = requestSpeechRecognition();
    co_await speech;
    if (!self)
        co_return;
    auto screen = checkScreenCapture();
    co_await screen;
    if (!self)
        co_return;
    setAllPermissionsChecked(true);
}

QCoro::Task<> PermissionService::requestMicrophone()
{
    QPointer<PermissionService> self(this);
    // The lambda holds its own copy of the shared_ptr, so the connection outlives the blocking
    // call even if the service goes away.
    auto probe = runBlocking([context = m_context] { return MicrophoneInput::find(*context).has_value(); });
    const bool granted = co_await probe;
    if (self)
        setMicrophoneGranted(granted);
}

QCoro::Task<> PermissionService::requestSpeechRecognition()
{
    // Granted at once, with nothing to wait for.
    setSpeechGranted(true);
    co_return;
}

QCoro::Task<> PermissionService::checkScreenCapture()
{
    QPointer<PermissionService> self(this);
    // What capturing the system audio needs: an output device whose monitor can be recorded.
    auto probe = runBlocking([context = m_context] {
        try {
            const PulseServerInfo server = context->serverInfo();
            // Without a default output device there is no monitor to record, so screen capture is
            // not granted.
            if (server.defaultSinkName.empty())
                return false;
            const std::optional<PulseSinkInfo> sink = context->sinkInfo(server.defaultSinkName);
            // All three must hold: the sink exists, it names a monitor, and that monitor source
            // can be looked up.
            return sink && !sink->monitorSourceName.empty() && context->sourceInfo(sink->monitorSourceName).has_value();
        } catch (const PulseError &) {
            return false;
        }
    });
    const bool granted = co_await probe;
    if (self)
        setScreenCaptureGranted(granted);
}

// Emits on every call, even when the value is unchanged.
void PermissionService::setMicrophoneGranted(bool value)
{
    m_microphoneGranted = value;
    emit microphoneGrantedChanged(value);
}

void PermissionService::setSpeechGranted(bool value)
{
    m_speechGranted = value;
    emit speechGrantedChanged(value);
}

void PermissionService::setScreenCaptureGranted(bool value)
{
    m_screenCaptureGranted = value;
    emit screenCaptureGrantedChanged(value);
}

void PermissionService::setAllPermissionsChecked(bool value)
{
    m_allPermissionsChecked = value;
    emit allPermissionsCheckedChanged(value);
}
