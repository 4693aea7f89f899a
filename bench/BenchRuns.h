#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// Conditions and figures shared by the benchmarks that run in two conditions: as the machine is,
// and with busy loops of their own on top.
namespace bench {

// The one-minute load average as the kernel reports it.
inline QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').first() : QByteArray("?");
}

// Processes that each keep a core busy while this lives.
class BusyLoops
{
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto loop = std::make_unique<QProcess>();
            loop->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            loop->waitForStarted();
            m_loops.push_back(std::move(loop));
        }
    }
    ~BusyLoops()
    {
        for (auto &loop : m_loops) {
            loop->kill();
            loop->waitForFinished();
        }
    }
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

// The fastest and the middle value of a few runs.
struct Spread
{
    double best = 0;
    double median = 0;
};

inline Spread spreadOf(QList<double> values)
{
    if (values.isEmpty())
        return {};
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.first(), median};
}

// A wait that gave up: says so on standard error, and the benchmark ends non-zero (exitCode()),
// as the figures taken around it are not to be trusted.
// The window on an X server of its own, as on a desktop: DISPLAY and the platform point at it.
// False, said, when the server does not start.
inline bool ownDisplay(QProcess &xvfb)
{
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForReadyRead(30000)) {
        std::fprintf(stderr, "Xvfb did not start within 30 s\n");
        return false;
    }
    qputenv("DISPLAY", ":" + xvfb.readLine().trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

inline bool &timedOutFlag()
{
    static bool timedOut = false;
    return timedOut;
}

inline void timedOut(const char *what)
{
    std::fprintf(stderr, "timed out: %s\n", what);
    timedOutFlag() = true;
}

// Non-zero once any wait has timed out.
inline int exitCode()
{
    return timedOutFlag() ? 1 : 0;
}

}
