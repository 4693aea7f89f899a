#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <vector>

namespace vantrell::test {

// A sine wave of float samples.
std::vector<float> sineWave(double frequency, double amplitude, double seconds, int sampleRate);

// The amplitude of the `frequency` component of `samples` (Goertzel), from sample `from` on for
// `count` samples; a pure sine of amplitude A gives about A.
double toneAmplitude(const std::vector<float> &samples, int sampleRate, double frequency, size_t from = 0,
                     size_t count = 0);

// Plays a tone into a sink of the test sound server through pacat while it lives.
class TonePlayer
{
public:
    TonePlayer(const QString &sink, double frequency, double amplitude, double seconds,
               int sampleRate = 48000);
    ~TonePlayer();

private:
    QTemporaryFile m_samples;
    QProcess m_process;
};

// A sound server of a test's own, next to the shared one: `modules` are the lines of its
// start-up script after its native socket. Fails the test loudly when it does not come up.
class PrivateSoundServer
{
public:
    explicit PrivateSoundServer(const QStringList &modules);
    ~PrivateSoundServer();

    bool isRunning() const { return m_running; }
    // The libpulse server string of its socket.
    QString server() const;
    // Runs pactl against it, e.g. {"unload-module", "module-null-sink"}; true when that worked.
    bool pactl(const QStringList &arguments) const;
    // Ends it with SIGKILL, as a crashing server ends: its clients get no goodbye.
    void kill();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_running = false;
};

}
