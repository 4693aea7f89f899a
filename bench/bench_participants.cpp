// What a summary that names many people costs the window: the longest time its thread answers
// nothing (the longest gap between the ticks of a 1 ms timer) while the summary arrives, while
// the Participants tab opens, and while it scrolls to its last row, with the thread's processor
// time and the process's peak memory. Counts: 200, 2,000, 20,000 names and as many as fit in the
// largest answer the client takes. Each count runs beside its reference, interleaved: a summary
// of the same size without names. Names are drawn from several alphabets in several lengths.
// The window is the real one (ContentView, signed in, on Xvfb with the xcb platform), its
// summaries answered by the backend stand-in; each count runs in a process of its own. A phase
// that runs past kPhaseLimitSeconds ends its count with a message, and the run with status 2.
// Needs the test services (scripts/dev-services). Prints; run from the build folder:
// bench/bench_participants
#include "AwaitTask.h"
#include "BenchRuns.h"
#include "StandinServer.h"
#include "TestEnvironment.h"

#include "app/AppDelegate.h"
#include "app/ContentView.h"
#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "backend/TokenStore.h"
#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "ui/detail/ParticipantsTabView.h"
#include "ui/detail/RecordingDetailView.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kUser = u"ann@vantrell.local"_s;
const QString kPassword = u"correct-horse"_s;
constexpr int kPhaseLimitSeconds = 180;
// What the window gets to settle after each step: layouts and paints that were posted.
constexpr int kSettleMs = 400;

double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Ends the process when a phase runs past the limit: the work is on the window's thread, so
// nothing on it could stop it.
class Watchdog
{
public:
    Watchdog()
        : m_thread([this] {
              std::unique_lock lock(m_mutex);
              while (!m_quit) {
                  if (m_phase.empty()) {
                      m_wake.wait(lock);
                      continue;
                  }
                  const std::string phase = m_phase;
                  if (!m_wake.wait_for(lock, std::chrono::seconds(kPhaseLimitSeconds),
                                       [&] { return m_quit || m_phase != phase; })) {
                      std::fprintf(stdout, "\nTIMED OUT: %s ran past %d s\n", phase.c_str(), kPhaseLimitSeconds);
                      std::fflush(stdout);
                      _exit(2);
                  }
              }
          })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void enter(const std::string &phase)
    {
        {
            std::lock_guard lock(m_mutex);
            m_phase = phase;
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_phase;
    bool m_quit = false;
    std::thread m_thread;
};

// Names as a summary service writes them, from several alphabets, one to three words of
// varied length each.
class NameSource
{
public:
    explicit NameSource(unsigned seed) : m_random(seed) {}

    QString next()
    {
        static const QList<std::pair<char32_t, char32_t>> alphabets{
            {U'a', U'z'}, // Latin
            {U'\u00e0', U'\u00ff'}, // Latin with marks
            {U'\u0430', U'\u044f'}, // Cyrillic
            {U'\u03b1', U'\u03c9'}, // Greek
            {U'\u05d0', U'\u05ea'}, // Hebrew
            {U'\u0915', U'\u0939'}, // Devanagari
            {U'\u4e00', U'\u9fa5'}, // Han
            {U'\uac00', U'\ud7a3'}, // Hangul
        };
        const auto &[low, high] = alphabets[pick(0, int(alphabets.size()) - 1)];
        const bool han = low >= U'\u4e00';
        const int words = pick(1, 3);
        QString name;
        for (int w = 0; w < words; ++w) {
            if (w)
                name += u' ';
            const int letters = han ? pick(1, 3) : pick(2, 11);
            for (int i = 0; i < letters; ++i) {
                char32_t c = char32_t(pick(int(low), int(high)));
                if (i == 0 && low == U'a')
                    c = c - U'a' + U'A';
                name += QString::fromUcs4(&c, 1);
            }
        }
        return name;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    std::mt19937 m_random;
};

QByteArray answerOf(const QString &summary)
{
    return QJsonDocument(QJsonObject{{u"summary"_s, summary}}).toJson(QJsonDocument::Compact);
}

// A summary with a participants line of count names; count 0 takes as many as fit the largest
// answer the client accepts.
QString summaryWithNames(int &count, unsigned seed)
{
    const QString head = u"## Weekly planning\nWe went through the numbers and agreed on the next steps.\n"_s
                         u"- Budget reviewed\n- Hiring plan set\n\nPARTICIPANTS: "_s;
    NameSource names(seed);
    QString text = head;
    // A tenth under the cap: answers of 4,128,733 and 4,194,284 bytes were refused as too large in
    // trials, one of 3,825,247 taken.
    const qint64 cap = APIService::maxAnswerBytes * 9 / 10 - answerOf(head).size();
    qint64 bytes = 0;
    int made = 0;
    while (count == 0 || made < count) {
        const QString name = names.next();
        const qint64 more = (made ? 2 : 0) + name.toUtf8().size();
        if (count == 0 && bytes + more > cap)
            break;
        if (made)
            text += u", "_s;
        text += name;
        bytes += more;
        ++made;
    }
    count = made;
    return text;
}

// The same size of text as plain summary lines.
QString summaryWithoutNames(qsizetype bytes)
{
    QString text = u"## Weekly planning\n"_s;
    int line = 0;
    // ASCII only: its length is its size.
    while (text.size() < bytes)
        text += u"- point %1 of the meeting, with what was said about it\n"_s.arg(++line);
    return text;
}

struct Figures
{
    double arriveMs = 0;
    double arriveCpu = 0;
    double openMs = 0;
    double openCpu = 0;
    double scrollMs = 0;
    double scrollCpu = 0;
    int stored = 0;
    bool lastShown = false;
    long peak = 0;
};

RecordingDetailView *detailOf(ContentView &window)
{
    return qobject_cast<RecordingDetailView *>(window.detailContent());
}

Figures run(AuthService &auth, vantrell::test::StandinServer &server, Watchdog &watchdog, const QString &summary,
            const std::string &label, const char *what)
{
    Recording recording{.title = u"Planning"_s,
                        .audioFileName = u"planning.m4a"_s,
                        .status = RecordingStatus::completed,
                        .transcriptSegments = {TranscriptSegment{.timestamp = 0, .text = u"Let us begin."_s}}};
    StorageService::shared().saveRecordings({recording});
    server.script("POST", u"/api/summarize"_s, {.status = 200, .body = answerOf(summary)});

    Figures figures;
    ContentView window(auth);
    window.resize(1100, 760);
    window.show();
    RecorderViewModel &viewModel = window.viewModel();
    if (!QTest::qWaitForWindowExposed(&window)
        || !bench::runUntil([&] { return !viewModel.isLoading() && viewModel.recordings().size() == 1; }, 30000)) {
        std::fprintf(stderr, "the window did not show its recordings\n");
        std::exit(1);
    }
    viewModel.setSelectedRecording(viewModel.recordings().first());
    if (!bench::runUntil([&] { return detailOf(window) != nullptr; }, 30000)) {
        std::fprintf(stderr, "the recording did not open\n");
        std::exit(1);
    }
    bench::runFor(kSettleMs);
    bench::StallMeter stall;

    watchdog.enter(label + ": the summary arrives");
    double cpu = threadCpuSeconds();
    stall.start();
    vantrell::test::await(viewModel.summarizeRecording(viewModel.recordings().first()), kPhaseLimitSeconds * 1000);
    bench::runFor(kSettleMs);
    figures.arriveMs = stall.longestMs();
    figures.arriveCpu = threadCpuSeconds() - cpu;
    figures.stored = int(viewModel.recordings().first().participants.size());
    if (viewModel.recordings().first().status != RecordingStatus::completed) {
        std::fprintf(stderr, "the summary failed: %s\n", qPrintable(viewModel.errorMessage().value_or(QString())));
        std::exit(1);
    }
    std::printf("  %-10s %7d names stored: arrives %8.1f ms (cpu %6.2f s) | ", what, figures.stored, figures.arriveMs,
                figures.arriveCpu);
    std::fflush(stdout);

    RecordingDetailView *detail = detailOf(window);
    if (!detail) {
        std::fprintf(stderr, "no detail view after the summary\n");
        std::exit(1);
    }
    watchdog.enter(label + ": the tab opens");
    cpu = threadCpuSeconds();
    stall.start();
    detail->selectTab(RecordingDetailView::participantsTab);
    bench::runFor(kSettleMs);
    figures.openMs = stall.longestMs();
    figures.openCpu = threadCpuSeconds() - cpu;
    std::printf("tab opens %8.1f ms (cpu %6.2f s) | ", figures.openMs, figures.openCpu);
    std::fflush(stdout);

    auto *tab = qobject_cast<ParticipantsTabView *>(detail->tabContent());
    if (!tab || !tab->findChild<QAbstractScrollArea *>()) {
        std::fprintf(stderr, "the participants tab did not open\n");
        std::exit(1);
    }
    QScrollBar *bar = tab->findChild<QAbstractScrollArea *>()->verticalScrollBar();
    watchdog.enter(label + ": the tab scrolls to its end");
    cpu = threadCpuSeconds();
    stall.start();
    bar->setValue(bar->maximum());
    bench::runFor(kSettleMs);
    figures.scrollMs = stall.longestMs();
    figures.scrollCpu = threadCpuSeconds() - cpu;
    const QList<Participant> &participants = viewModel.recordings().first().participants;
    if (participants.isEmpty()) {
        figures.lastShown = true;
    } else {
        QWidget *last = tab->row(participants.last().id);
        figures.lastShown = last && last->isVisible() && !last->visibleRegion().isEmpty();
    }
    watchdog.enter({});
    figures.peak = bench::peakKilobytes();
    std::printf("scrolled to the end %8.1f ms (cpu %5.2f s), last row shown %s | peak %7ld KiB\n", figures.scrollMs,
                figures.scrollCpu, figures.lastShown ? "yes" : "NO", figures.peak);
    std::fflush(stdout);
    return figures;
}

// One count and its reference, in a process of its own: a phase that runs past the limit ends
// only its own count.
int runCount(int argc, char **argv, int count)
{
    QProcess xvfb;
    if (!bench::ownDisplay(xvfb))
        return 1;
    int result = 0;
    {
        QApplication app(argc, argv);
        // As the app does.
        AppDelegate::limitPaintingThreads();
        QLoggingCategory::setFilterRules(u"com.vantrell.*.info=false"_s);
        AppSettings::shared().setHasCompletedSetup(true);
        AppSettings::shared().setAutoTranscribe(false);
        AppSettings::shared().setAutoSummarize(false);
        vantrell::test::StandinServer server;
        server.addUser(kUser, kPassword, u"Ann"_s);
        // The summary step asks the process's client.
        qputenv("VANTRELL_API_URL", server.baseURL().toUtf8());
        TokenStore tokens;
        APIService api(server.baseURL(), tokens);
        AuthService auth(api);
        vantrell::test::await(auth.login(kUser, kPassword));
        Watchdog watchdog;
        int names = count;
        const QString withNames = summaryWithNames(names, 2026u + unsigned(count));
        const qsizetype bytes = answerOf(withNames).size();
        std::printf("%d names, an answer of %lld bytes (cap %lld), load average %s:\n", names, qlonglong(bytes),
                    qlonglong(APIService::maxAnswerBytes), bench::loadAverage().constData());
        std::fflush(stdout);
        const QString without = summaryWithoutNames(withNames.toUtf8().size());
        run(auth, server, watchdog, without, std::to_string(names) + " names' reference", "reference");
        const Figures f = run(auth, server, watchdog, withNames, std::to_string(names) + " names", "names");
        if (!f.lastShown)
            result = 1;
    }
    xvfb.terminate();
    xvfb.waitForFinished(10000);
    return result;
}
}

int main(int argc, char **argv)
{
    vantrell::test::TestEnvironment environment;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        std::fprintf(stderr, "no test services: source scripts/dev-services\n");
        return 1;
    }
    if (argc == 3 && QByteArray(argv[1]) == "--count")
        return runCount(argc, argv, QByteArray(argv[2]).toInt());

    std::printf("longest stall of the window's thread (goal <= 200 ms); 0 names asked: as many as fit the cap\n");
    std::fflush(stdout);
    int result = 0;
    for (int count : {200, 2000, 20000, 0}) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedChannels);
        one.start(QString::fromLocal8Bit(argv[0]), {u"--count"_s, QString::number(count)});
        one.waitForFinished(-1);
        if (one.exitStatus() != QProcess::NormalExit || one.exitCode() != 0) {
            std::printf("\n  (the run of %d names ended with status %d)\n", count, one.exitCode());
            result = one.exitCode() == 2 ? 2 : std::max(result, 1);
        }
    }
    return result;
}
