// Prints how the backend stand-in serves sign-ins:
//  1. sequential sign-ins, one after another: the time one costs;
//  2. 200 sign-ins sent at once, each on its own connection: the time until the last is answered,
//     how many sequential sign-ins that time would hold, and how many cores were busy meanwhile
//     (a figure that stays near 1 when sign-ins are served one at a time, however busy the
//     machine is). Beside it, the machine's own limit at that moment: 200 password hashes of the
//     same cost made at once on bare threads, without HTTP (on a shared machine the scheduler may
//     grant this process only a core or two, and then neither figure can be lower);
//  3. an unrelated request sent while those 200 are in flight: how long it waits;
//  4. a wrong password and an unknown address: the median time of each, which should match.
#include "BackendStandin.h"

#include <httplib.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The status of one sign-in on a connection of its own.
int signIn(int port, const std::string &email, const std::string &password)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(120, 0);
    const std::string body = R"({"email":")" + email + R"(","password":")" + password + R"("})";
    const auto result = client.Post("/api/auth/login", body, "application/json");
    return result ? result->status : -1;
}

// User plus system time of the whole process, in milliseconds.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    standin::BackendStandin standin;
    if (!standin.start()) {
        std::fprintf(stderr, "cannot start the stand-in: %s\n", qPrintable(standin.errorString()));
        return 1;
    }
    standin.addUser(QStringLiteral("ann@example.com"), QStringLiteral("secret1"), QStringLiteral("Ann"));
    const int port = standin.port();
    const std::string email = "ann@example.com";
    if (signIn(port, email, "secret1") != 200) { // warm up
        std::fprintf(stderr, "the first sign-in failed or timed out\n");
        return 1;
    }

    const int sequential = 20;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < sequential; ++i) {
        if (signIn(port, email, "secret1") != 200) {
            std::fprintf(stderr, "a sign-in failed\n");
            return 1;
        }
    }
    const double one = msSince(start) / sequential;
    std::printf("one sign-in alone:             %7.1f ms (mean of %d sequential)\n", one, sequential);

    const int parallel = 200;
    // The machine's limit: as many hashes at once, with no server in between.
    {
        std::latch go(parallel + 1);
        std::vector<std::thread> hashers;
        for (int i = 0; i < parallel; ++i) {
            hashers.emplace_back([&, i] {
                go.arrive_and_wait();
                standin.addUser(QStringLiteral("bare%1@example.com").arg(i), QStringLiteral("secret1"),
                                QStringLiteral("Bare"));
            });
        }
        start = Clock::now();
        go.arrive_and_wait();
        for (std::thread &hasher : hashers)
            hasher.join();
    }
    const double bare = msSince(start);

    std::latch ready(parallel + 2);
    std::atomic<int> failed = 0;
    double unrelatedMs = 0;
    std::vector<std::thread> clients;
    for (int i = 0; i < parallel; ++i) {
        clients.emplace_back([&] {
            ready.arrive_and_wait();
            if (signIn(port, email, "secret1") != 200)
                ++failed;
        });
    }
    clients.emplace_back([&] {
        ready.arrive_and_wait();
        // Sent once the sign-ins are on their way.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const Clock::time_point sent = Clock::now();
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(120, 0);
        const auto result = client.Get("/api/versions/latest");
        unrelatedMs = msSince(sent);
        if (!result || result->status != 200)
            ++failed;
    });
    start = Clock::now();
    const double cpuBefore = cpuMs();
    ready.arrive_and_wait();
    for (std::thread &client : clients)
        client.join();
    const double all = msSince(start);
    const double busy = (cpuMs() - cpuBefore) / all;
    if (failed > 0) {
        std::fprintf(stderr, "%d requests failed\n", failed.load());
        return 1;
    }
    std::printf("%d parallel sign-ins:         %7.1f ms (the time of %.1f sequential ones)\n", parallel, all,
                all / one);
    std::printf("cores busy meanwhile:          %7.1f of %u\n", busy, std::thread::hardware_concurrency());
    std::printf("same hashes on bare threads:   %7.1f ms (the machine's limit now)\n", bare);
    std::printf("unrelated request meanwhile:   %7.1f ms\n", unrelatedMs);

    std::vector<double> wrong;
    std::vector<double> unknown;
    for (int i = 0; i < 15; ++i) {
        start = Clock::now();
        const int wrongStatus = signIn(port, email, "wrong-pw");
        wrong.push_back(msSince(start));
        start = Clock::now();
        const int unknownStatus = signIn(port, "nobody@example.com", "wrong-pw");
        unknown.push_back(msSince(start));
        // -1: no answer within the client's two minutes, or none at all.
        if (wrongStatus < 0 || unknownStatus < 0) {
            std::fprintf(stderr, "a refused sign-in got no answer (timed out)\n");
            return 1;
        }
    }
    std::printf("wrong password:                %7.1f ms (median)\n", median(wrong));
    std::printf("unknown address:               %7.1f ms (median)\n", median(unknown));
    return 0;
}
