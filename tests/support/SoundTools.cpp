/*
 * Makes and analyses float sample buffers: toneAmplitude measures one frequency with the Goertzel
 * recurrence, and the scans below apply it to fixed windows. It also drives pulseaudio through
 * pactl. TonePlayer ties a loaded sine module to its lifetime; PrivateSoundServer does the same
 * for a server on a temporary socket with its own script and environment.
 */
#include "SoundTools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include <cmath>
#include <optional>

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
    // A zero or overlong count means up to the end of the buffer.
    if (count == 0 || from + count > samples.size())
        count = samples.size() - from;
    const double w = 2 * M_PI * frequency / sampleRate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count; ++i) {
        // Goertzel recurrence: each sample plus 2cos(w) times the last state minus the one before;
        // the squared magnitude comes from the final two states.
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // The magnitude is about A·count/2 for a sine of amplitude A at the frequency, so
    // 2·sqrt(power)/count recovers A; power is clamped at 0 against rounding.
    return 2 * std::sqrt(std::max(power, 0.0)) / double(count);
}

SampleSpan findTone(const std::vector<float> &samples, int sampleRate, double frequency, double minimum)
{
    // Windows are 50 ms, e.g. 2205 samples at 44100 Hz; a partial window at the end is ignored.
    const size_t window = size_t(sampleRate / 20);
    SampleSpan longest, current;
    for (size_t from = 0; from + window <= samples.size(); from += window) {
        if (toneAmplitude(samples, sampleRate, frequency, from, window) >= minimum) {
            // A run starts at a loud window that follows a quiet one and is copied into longest
            // whenever it grows past it, so on a tie the earlier run is kept.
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
            // Quiet windows count only once a loud window follows, and never before the first loud
            // one: loud, quiet, quiet, loud, quiet gives 2.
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
    // Scans backwards from the last whole 10 ms window; a buffer shorter than one window skips the
    // loop and returns 0.
    for (size_t end = samples.size() - samples.size() % window; end >= window; end -= window) {
        if (toneAmplitude(samples, sampleRate, frequency, end - window, window) >= minimum)
            return end;
    }
    return 0;
}

std::optional<size_t> heardFrom(const std::vector<float> &samples, int sampleRate, double frequency, double minimum)
{
    const size_t window = size_t(sampleRate / 100);
    for (size_t from = 0; from + window <= samples.size(); from += window) {
        if (toneAmplitude(samples, sampleRate, frequency, from, window) >= minimum)
            return from;
    }
    return std::nullopt;
}

double steadyAmplitude(const std::vector<float> &samples, int sampleRate, double frequency, SampleSpan span)
{
    const size_t window = size_t(sampleRate / 20);
    double sum = 0;
    int windows = 0;
    // Leaves out the first window and the last: a span of five windows starting at 0 averages the
    // windows at 1, 2 and 3.
    for (size_t from = span.from + window; from + 2 * window <= span.end(); from += window, ++windows)
        sum += toneAmplitude(samples, sampleRate, frequency, from, window);
    // A span shorter than three windows holds no window and gives 0.
    return windows ? sum / windows : 0;
}

namespace {
// What pactl prints on the test sound server; none when it fails.
std::optional<QByteArray> pactlOutput(const QStringList &arguments)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), arguments);
    // A timeout, crash or non-zero exit gives none.
    if (!pactl.waitForFinished() || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return std::nullopt;
    return pactl.readAllStandardOutput();
}
}

TonePlayer::TonePlayer(const QString &sink, int frequency, double amplitude)
{
    bool ok = false;
    // load-module prints the new module's index; output that is not a number aborts the test.
    m_module = pactlOutput({QStringLiteral("load-module"), QStringLiteral("module-sine"),
                            QStringLiteral("sink=") + sink, QStringLiteral("frequency=%1").arg(frequency)})
                   .value_or(QByteArray())
                   .trimmed()
                   .toInt(&ok);
    if (!ok)
        qFatal("cannot play a tone into %s", qPrintable(sink));
    // The module's sine has an amplitude of 0.5; its sink input's volume, as a linear factor
    // (with a decimal point: pactl takes a whole number as a raw volume), scales it.
    const QList<QByteArray> inputs =
        pactlOutput({QStringLiteral("list"), QStringLiteral("sink-inputs")}).value_or(QByteArray()).split('\n');
    int input = -1;
    for (const QByteArray &line : inputs) {
        const QByteArray text = line.trimmed();
        // Each "Sink Input #N" header is remembered, so a matching Owner Module line below it
        // names that input as the module's.
        if (text.startsWith("Sink Input #"))
            input = text.mid(12).toInt();
        else if (text == "Owner Module: " + QByteArray::number(m_module))
            m_input = input;
    }
    // An amplitude of 0.25 gives the factor 0.5000.
    if (m_input < 0
        || !pactlOutput({QStringLiteral("set-sink-input-volume"), QString::number(m_input),
                         QString::number(amplitude / 0.5, 'f', 4)}))
        qFatal("cannot set the tone's amplitude");
}

TonePlayer::~TonePlayer()
{
    pactlOutput({QStringLiteral("unload-module"), QString::number(m_module)});
}

PrivateSoundServer::PrivateSoundServer(const QStringList &modules)
{
    const QString dir = m_dir.path();
    QFile script(dir + QStringLiteral("/server.pa"));
    if (!script.open(QIODevice::WriteOnly))
        qFatal("cannot write the sound server script");
    // The socket lives in the temporary folder and takes clients without a cookie, so server() can
    // name it and pactl can connect.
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
    // -n skips the default script so only this one loads; without daemonizing, QProcess watches
    // the server itself, and the idle and exit options keep it up until it is ended here.
    m_process.start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--use-pid-file=no"),
                     QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                     QStringLiteral("--log-level=error"), QStringLiteral("-F"), script.fileName()});
    if (!m_process.waitForStarted())
        qFatal("cannot start pulseaudio: %s", qPrintable(m_process.errorString()));
    // A busy machine may take seconds to start it.
    const QDeadlineTimer deadline(60000);
    // Polls pactl info every 50 ms until it works, the server exits or 60 s pass; in the last two
    // cases m_running stays false.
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
    // SIGTERM first, then SIGKILL through kill() if the server is still running after 5 s.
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
