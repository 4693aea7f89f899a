#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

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
            // Ended with the benchmark also when it crashes, so no loop outlives it.
            loop->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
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

// User plus system time of this thread (RUSAGE_THREAD), of the whole process (RUSAGE_SELF) or of
// the children it has waited for (RUSAGE_CHILDREN).
inline double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The most memory this process has held at once.
inline long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Nanoseconds on a clock that only goes forward: the wall's, and this thread's processor time.
inline qint64 wallNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Runs this thread's event loop, as the app runs it, for `ms` or until `done` holds; false when
// the time ran out first. QTest's waits sleep up to 10 ms between turns, which a measured stall
// would take in.
inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

template<typename Done>
bool runUntil(Done done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(timeoutMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// The longest time the event loop of the thread it lives on could not turn: a 1 ms timer, whose
// timeouts come once per turn at most, keeps the longest gap between two of them. It measures
// from its start, counting the gap still open when asked.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
        start();
    }
    void start()
    {
        m_longest = 0;
        m_last = wallNanoseconds();
        m_lastBusy = threadCpuNanoseconds();
        m_timer.start();
    }
    double longestMs() const { return double(std::max(m_longest, wallNanoseconds() - m_last)) / 1e6; }
    // The longest gap so far, and measuring starts again from now.
    double takeLongestMs()
    {
        const double longest = longestMs();
        start();
        return longest;
    }
    // Where the longest gap began (wallNanoseconds()), how long it was and how much of it the
    // thread was busy rather than waiting.
    qint64 longestFrom() const { return m_longestFrom; }
    qint64 longestNanoseconds() const { return m_longest; }
    qint64 longestBusy() const { return m_longestBusy; }

private:
    void tick()
    {
        const qint64 now = wallNanoseconds();
        const qint64 busy = threadCpuNanoseconds();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestFrom = m_last;
            m_longestBusy = busy - m_lastBusy;
        }
        m_last = now;
        m_lastBusy = busy;
    }

    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_lastBusy = 0;
    qint64 m_longest = 0;
    qint64 m_longestFrom = 0;
    qint64 m_longestBusy = 0;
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

// A wait that gave up: says so on standard error, and the benchmark ends non-zero (exitCode()),
// as the figures taken around it are not to be trusted.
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
