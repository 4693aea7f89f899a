#pragma once

#include <QCoroTask>
#include <QObject>

#include <memory>

class PulseContext;

// The shared record of what the application may use: the microphone, speech recognition and
// screen recording (which on this platform means the system audio). Linux asks the user nothing,
// so each request is an honest probe that never prompts and never blocks the main thread. Main
// thread only.
class PermissionService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool microphoneGranted READ microphoneGranted NOTIFY microphoneGrantedChanged)
    Q_PROPERTY(bool speechGranted READ speechGranted NOTIFY speechGrantedChanged)
    Q_PROPERTY(bool screenCaptureGranted READ screenCaptureGranted NOTIFY screenCaptureGrantedChanged)
    Q_PROPERTY(bool allPermissionsChecked READ allPermissionsChecked NOTIFY allPermissionsCheckedChanged)

public:
    static PermissionService &shared();
    // With a sound-server connection of its own (tests); the application uses shared().
    explicit PermissionService(std::shared_ptr<PulseContext> context, QObject *parent = nullptr);

    // The microphone, then speech recognition, then the screen-recording probe, one after the
    // other; then allPermissionsChecked turns true for good. Never throws.
    QCoro::Task<> requestAllPermissions();
    // Granted when the sound server answers and has a default output device whose monitor can be
    // recorded: the system audio the capture records. Never throws.
    QCoro::Task<> checkScreenCapture();

    bool microphoneGranted() const { return m_microphoneGranted; }
    bool speechGranted() const { return m_speechGranted; }
    bool screenCaptureGranted() const { return m_screenCaptureGranted; }
    bool allPermissionsChecked() const { return m_allPermissionsChecked; }

signals:
    void microphoneGrantedChanged(bool microphoneGranted);
    void speechGrantedChanged(bool speechGranted);
    void screenCaptureGrantedChanged(bool screenCaptureGranted);
    void allPermissionsCheckedChanged(bool allPermissionsChecked);

private:
    PermissionService();

    // Granted when the sound server answers and its default source is a real input, the same
    // test as the capture's "no microphone".
    QCoro::Task<> requestMicrophone();
    // Recognition runs on the device and needs nobody's consent; a missing language model is
    // reported by the transcription, not here.
    QCoro::Task<> requestSpeechRecognition();

    void setMicrophoneGranted(bool value);
    void setSpeechGranted(bool value);
    void setScreenCaptureGranted(bool value);
    void setAllPermissionsChecked(bool value);

    bool m_microphoneGranted = false;
    bool m_speechGranted = false;
    bool m_screenCaptureGranted = false;
    bool m_allPermissionsChecked = false;
    std::shared_ptr<PulseContext> m_context;
};
