#include "SoundTools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cmath>

namespace vantrell::test {

std::vector<float> sineWave(double frequency, double amplitude, double seconds, int sampleRate)
{
    std::vector<float> samples(size_t(seconds * sampleRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(amplitude * std::sin(2 * M_PI * frequency * double(i) / sampleRate));
    return samples;
}

double toneAmplitude(const std::vector<float> &samples, int sampleRate, double frequency, size_t from, size_t count)
{
    if (from >= samples.size())
        return 0;
    if (count == 0 || from + count > samples.size())
        count = samples.size() - from;
    const double w = 2 * M_PI * frequency / sampleRate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(count);
}

SampleSpan findTone(const std::vector<float> &samples, int sampleRate, double frequency, double minimum)
{
    const size_t window = size_t(sampleRate / 20);
    SampleSpan longest, current;
    for (size_t from = 0; from + window <= samples.size(); from += window) {
        if (toneAmplitude(samples, sampleRate, frequency, from, window) >= minimum) {
            if (current.count == 0)
                current.from = from;
            current.count += window;
            if (current.count > longest.count)
                longest = current;
        } else {
            current = {};
        }
    }
    return longest;
}

int toneGaps(const std::vector<float> &samples, int sampleRate, double frequency, double minimum)
{
    const size_t window = size_t(sampleRate / 20);
    int gaps = 0, pending = 0;
    bool heard = false;
    for (size_t from = 0; from + window <= samples.size(); from += window) {
        if (toneAmplitude(samples, sampleRate, frequency, from, window) >= minimum) {
            gaps += heard ? pending : 0;
            pending = 0;
            heard = true;
        } else {
            ++pending;
        }
    }
    return gaps;
}

size_t heardUntil(const std::vector<float> &samples, int sampleRate, double frequency, double minimum)
{
    const size_t window = size_t(sampleRate / 100);
    for (size_t end = samples.size() - samples.size() % window; end >= window; end -= window) {
        if (toneAmplitude(samples, sampleRate, frequency, end - window, window) >= minimum)
            return end;
    }
    return 0;
}

double steadyAmplitude(const std::vector<float> &samples, int sampleRate, double frequency, SampleSpan span)
{
    const size_t window = size_t(sampleRate / 20);
    double sum = 0;
    int windows = 0;
    for (size_t from = span.from + window; from + 2 * window <= span.end(); from += window, ++windows)
        sum += toneAmplitude(samples, sampleRate, frequency, from, window);
    return windows ? sum / windows : 0;
}

TonePlayer::TonePlayer(const QString &sink, double frequency, double amplitude, double seconds, int sampleRate)
{
    static std::atomic<int> players = 0;
    m_name = QStringLiteral("vantrell-tone-%1-%2").arg(QCoreApplication::applicationPid()).arg(++players);
    const std::vector<float> samples = sineWave(frequency, amplitude, seconds, sampleRate);
    if (!m_samples.open()
        || m_samples.write(reinterpret_cast<const char *>(samples.data()), qint64(samples.size() * sizeof(float)))
            != qint64(samples.size() * sizeof(float))
        || !m_samples.flush())
        qFatal("cannot write the tone: %s", qPrintable(m_samples.errorString()));
    m_process.setProgram(QStringLiteral("pacat"));
    m_process.setArguments({QStringLiteral("--playback"), QStringLiteral("--device=") + sink,
                            QStringLiteral("--format=float32le"), QStringLiteral("--rate=%1").arg(sampleRate),
                            QStringLiteral("--channels=1"),
                            // A deep buffer: on a busy machine pacat may wait long for the CPU,
                            // and a gap in the tone would fail whatever listens to it.
                            QStringLiteral("--latency-msec=500"), QStringLiteral("--stream-name=") + m_name});
    // From a file, not a pipe: a pipe holds a third of a second, and a test whose event loop
    // is held up longer on a busy machine would leave gaps in the tone.
    m_process.setStandardInputFile(m_samples.fileName());
    m_process.start();
    if (!m_process.waitForStarted())
        qFatal("cannot start pacat: %s", qPrintable(m_process.errorString()));
}

TonePlayer::~TonePlayer()
{
    m_process.kill();
    m_process.waitForFinished();
}

bool TonePlayer::waitUntilPlaying(int timeoutMs)
{
    // The server lists the stream once it is connected; it plays from its first buffer on.
    const QByteArray listed = "media.name = \"" + m_name.toUtf8() + '"';
    return QTest::qWaitFor(
        [&] {
            QProcess list;
            list.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
            return list.waitForFinished() && list.readAllStandardOutput().contains(listed);
        },
        timeoutMs);
}

PrivateSoundServer::PrivateSoundServer(const QStringList &modules)
{
    const QString dir = m_dir.path();
    QFile script(dir + QStringLiteral("/server.pa"));
    if (!script.open(QIODevice::WriteOnly))
        qFatal("cannot write the sound server script");
    script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1/native\n")
                     .arg(dir)
                     .toUtf8());
    for (const QString &line : modules)
        script.write(line.toUtf8() + '\n');
    script.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    env.insert(QStringLiteral("HOME"), dir);
    env.remove(QStringLiteral("PULSE_SERVER"));
    // Off the session bus: every server there claims one well-known name, and a second server
    // that finds it taken gives up, so tests that run at once could not each have their own.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + dir + QStringLiteral("/no-bus"));
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--use-pid-file=no"),
                     QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                     QStringLiteral("--log-level=error"), QStringLiteral("-F"), script.fileName()});
    if (!m_process.waitForStarted())
        qFatal("cannot start pulseaudio: %s", qPrintable(m_process.errorString()));
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        if (pactl({QStringLiteral("info")})) {
            m_running = true;
            return;
        }
        QThread::msleep(50);
    }
}

PrivateSoundServer::~PrivateSoundServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        kill();
}

bool PrivateSoundServer::pactl(const QStringList &arguments) const
{
    QProcess probe;
    probe.setStandardOutputFile(QProcess::nullDevice());
    probe.setStandardErrorFile(QProcess::nullDevice());
    probe.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + server()} + arguments);
    return probe.waitForFinished() && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

void PrivateSoundServer::kill()
{
    m_process.kill();
    m_process.waitForFinished();
    m_running = false;
}

QString PrivateSoundServer::server() const
{
    return QStringLiteral("unix:") + m_dir.path() + QStringLiteral("/native");
}

}
