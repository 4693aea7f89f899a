#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace vantrell::test {

// A sine wave of float samples.
std::vector<float> sineWave(double frequency, double amplitude, double seconds, int sampleRate);

// The amplitude of the `frequency` component of `samples` (Goertzel), from sample `from` on for
// `count` samples; a pure sine of amplitude A gives about A.
double toneAmplitude(const std::vector<float> &samples, int sampleRate, double frequency, size_t from = 0,
                     size_t count = 0);

// A stretch of samples.
struct SampleSpan
{
    size_t from = 0;
    size_t count = 0;
    size_t end() const { return from + count; }
};

// Where a tone of `frequency` is heard: the longest run of 50 ms windows in which its amplitude
// reaches `minimum` (count 0: nowhere). On a busy machine a tone and a recording each start when
// they get to run, so tests look for the tone instead of into a fixed window.
SampleSpan findTone(const std::vector<float> &samples, int sampleRate, double frequency, double minimum);
// How many 50 ms windows lack the tone between the first and the last that hold it.
int toneGaps(const std::vector<float> &samples, int sampleRate, double frequency, double minimum);
// Until where the tone is heard: the end of the last 10 ms window in which its amplitude reaches
// `minimum`; 0 when nowhere.
size_t heardUntil(const std::vector<float> &samples, int sampleRate, double frequency, double minimum);
// From where the tone is heard: the start of the first 10 ms window in which its amplitude reaches
// `minimum`; none when nowhere.
std::optional<size_t> heardFrom(const std::vector<float> &samples, int sampleRate, double frequency, double minimum);
// The amplitude of the tone inside `span`, averaged over its 50 ms windows, without the window
// at each edge that may hold the tone only in part.
double steadyAmplitude(const std::vector<float> &samples, int sampleRate, double frequency, SampleSpan span);

// Plays a tone into a sink of the test sound server while it lives, from the moment it is made:
// whatever records from then on hears it from its start. The server itself makes the tone
// (module-sine) on its own clock, so nothing that a busy machine holds up can leave a gap in it
// that a recording would then show.
class TonePlayer
{
public:
    TonePlayer(const QString &sink, int frequency, double amplitude);
    ~TonePlayer();
    TonePlayer(const TonePlayer &) = delete;
    TonePlayer &operator=(const TonePlayer &) = delete;

private:
    int m_module = -1;
    int m_input = -1; // the module's sink input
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
