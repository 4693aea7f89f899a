// Save and load of a large recordings list of varied text, made anew from a seed (printed; --seed N
// makes the same again), each beside a reference in the same run, the two taking turns: the save
// beside copying the same bytes with `dd conv=fsync`, the first load of a process beside
// simdjson's DOM parser reading the same file in a fresh process, and the load of a running
// process beside QJsonDocument. Loads and their references run on the same cores: one core, where
// both read on one thread, then two, where the store reads on two and simdjson on one. Median and
// best of a few runs of the wall time, the median processor time, and for the fresh processes the
// peak memory of each (a process that only starts, for scale). The loads are measured on the list
// in the store's own layout and laid out as other tools write it (indented by two spaces, and
// minified); --layout store|two-spaces|minified measures one of them only.
// Prints; run from the build folder: bench/bench_storage [--seed N] [--layout NAME]
#include "BenchRuns.h"
#include "GeneratedLibrary.h"
#include "JsonLayout.h"
#include "TestEnvironment.h"
#include "TreeRecordReader.h"

#include "model/AppSettings.h"
#include "model/RecordJson.h"
#include "model/StorageService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <simdjson.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <sched.h>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kRuns = 5;

// Wall seconds of a few runs and their median processor seconds.
struct Runs
{
    QList<double> wall;
    QList<double> cpu;
    bench::Spread seconds() const { return bench::spreadOf(wall); }
    double processor() const { return bench::spreadOf(cpu).median; }
};

// One run of `work` added to `runs`; its processor time counted for `who`.
void timeOnce(Runs &runs, int who, const std::function<void()> &work)
{
    const double cpu = bench::cpuSeconds(who);
    QElapsedTimer timer;
    timer.start();
    work();
    runs.wall << timer.nsecsElapsed() / 1e9;
    runs.cpu << bench::cpuSeconds(who) - cpu;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The resident memory of this process now and at its peak, in MB.
QMap<QByteArray, double> memory()
{
    QMap<QByteArray, double> status;
    for (const QByteArray &line : readAll(u"/proc/self/status"_s).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        status[line.left(colon)] = line.mid(colon + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return status;
}

// A process of its own, as at a launch: the seconds and processor seconds of a first load (the
// store's, or simdjson's DOM; or nothing, for the cost of a process alone), then the memory it
// holds and its peak, measured while the result still lives, as the list does in the window.
int loadAndReport(const QString &how, const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = bench::cpuSeconds(RUSAGE_SELF);
    qsizetype count = 0;
    simdjson::dom::parser parser;
    QList<Recording> recordings;
    if (how == u"--load-dom"_s) {
        const simdjson::dom::element document = parser.load((folder + u"/recordings.json"_s).toStdString());
        count = qsizetype(document.get_array().size());
    } else if (how == u"--load"_s) {
        recordings = StorageService::loadRecordingsFrom(folder).recordings;
        count = recordings.size();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double processor = bench::cpuSeconds(RUSAGE_SELF) - cpu;
    const QMap<QByteArray, double> status = memory();
    std::printf("%.6f %.6f %.1f %.1f %lld\n", seconds, processor, status["VmRSS"], status["VmHWM"],
                static_cast<long long>(count));
    return 0;
}

struct Fresh
{
    Runs runs;
    QList<double> resident;
    QList<double> peak;
    qsizetype count = 0;
};

// The first `count` of the cores this process may run on.
cpu_set_t firstCores(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    return chosen;
}

void freshLoad(Fresh &fresh, const QString &how, const QString &folder, const cpu_set_t &cores)
{
    QProcess child;
    child.setChildProcessModifier([cores] { sched_setaffinity(0, sizeof cores, &cores); });
    child.start(QCoreApplication::applicationFilePath(), {how, folder});
    child.waitForFinished(-1);
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    fresh.runs.wall << figures.value(0).toDouble();
    fresh.runs.cpu << figures.value(1).toDouble();
    fresh.resident << figures.value(2).toDouble();
    fresh.peak << figures.value(3).toDouble();
    fresh.count = figures.value(4).toLongLong();
}

// A layout of the list: the store's own (none), or another tool's.
struct Layout
{
    const char *option;
    const char *name;
    std::optional<vantrell::test::JsonLayout> relaid;
};

// The file in the given layout: the store's own is saved by the store, and measured with the
// saves; another is written as that tool would.
void measure(const QList<Recording> &library, int cores, const Layout &layout)
{
    const QString folder = AppSettings::shared().storageURL();
    const QString file = folder + u"/recordings.json"_s;
    StorageService::shared().saveRecordings(library);
    StorageService::shared().waitForSaves();
    if (layout.relaid) {
        const QByteArray text = vantrell::test::relaid(readAll(file), *layout.relaid);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
            std::printf("could not write the list %s\n", layout.name);
    }
    Runs save, copy, load, tree;
    Fresh first, dom, bare;
    const QByteArray bytes = readAll(file);
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    const cpu_set_t chosen = firstCores(cores);
    // This thread's cores are those the store's readers take.
    const auto onChosen = [&](const std::function<void()> &work) {
        sched_setaffinity(0, sizeof chosen, &chosen);
        work();
        sched_setaffinity(0, sizeof all, &all);
    };
    // Each side beside its reference in turns, so a change of the machine's load meets both.
    for (int i = 0; i < kRuns; ++i) {
        if (!layout.relaid) {
            timeOnce(save, RUSAGE_SELF, [&] {
                StorageService::shared().saveRecordings(library);
                StorageService::shared().waitForSaves();
            });
            timeOnce(copy, RUSAGE_CHILDREN, [&] {
                QProcess::execute(u"dd"_s,
                                  {u"if="_s + file, u"of="_s + folder + u"/copy.json"_s, u"bs=1M"_s, u"conv=fsync"_s,
                                   u"status=none"_s});
            });
        }
        freshLoad(first, u"--load"_s, folder, chosen);
        freshLoad(dom, u"--load-dom"_s, folder, chosen);
        freshLoad(bare, u"--start"_s, folder, chosen);
        onChosen([&] { timeOnce(load, RUSAGE_SELF, [&] { StorageService::loadRecordingsFrom(folder); }); });
        onChosen([&] { timeOnce(tree, RUSAGE_SELF, [&] { vantrell::test::readRecordingsThroughTree(bytes); }); });
    }
    QFile::remove(folder + u"/copy.json"_s);
    int readers = 0;
    onChosen([&] { readers = recordjson::readerThreads(); });

    std::printf("the list %s, %.1f MB; loads on %d core%s (the store reads on %d thread%s, simdjson on one), load "
                "average %s; seconds, median / best of %d, and median processor seconds:\n",
                layout.name, QFileInfo(file).size() / 1e6, CPU_COUNT(&chosen), CPU_COUNT(&chosen) == 1 ? "" : "s",
                readers, readers == 1 ? "" : "s", bench::loadAverage().constData(), kRuns);
    const auto line = [](const char *name, const Runs &ours, const char *reference, const Runs &theirs) {
        std::printf("  %-24s %6.3f / %6.3f  cpu %6.3f   %-32s %6.3f / %6.3f  cpu %6.3f  (%.2f x, cpu %.2f x)\n", name,
                    ours.seconds().median, ours.seconds().best, ours.processor(), reference, theirs.seconds().median,
                    theirs.seconds().best, theirs.processor(), ours.seconds().median / theirs.seconds().median,
                    ours.processor() / theirs.processor());
    };
    if (!layout.relaid)
        line("save", save, "dd conv=fsync copy of the file", copy);
    line("first load of a process", first.runs, "simdjson DOM, fresh process", dom.runs);
    line("load, running process", load, "QJsonDocument with the records", tree);
    const auto mb = [](const QList<double> &values) { return bench::spreadOf(values).median; };
    // Peak beside peak, each in a process of its own; the result still held when measured.
    std::printf("  peak memory of a fresh process, median: store %.0f MB, simdjson DOM %.0f MB (%.2f x); a process "
                "that only starts %.0f MB\n",
                mb(first.peak), mb(dom.peak), mb(first.peak) / mb(dom.peak), mb(bare.peak));
    std::printf("  resident with the result held: store %.0f MB (%lld recordings), simdjson DOM %.0f MB (%lld)\n",
                mb(first.resident), static_cast<long long>(first.count), mb(dom.resident),
                static_cast<long long>(dom.count));
}
}

int main(int argc, char **argv)
{
    // A child started for a fresh load; "--seed N" and "--layout NAME" have as many arguments.
    if (argc == 3 && qstrcmp(argv[1], "--seed") != 0 && qstrcmp(argv[1], "--layout") != 0)
        return loadAndReport(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));

    vantrell::test::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    const quint32 seed = bench::seedFrom(app.arguments());
    const QList<Recording> library = bench::generatedLibrary(seed);
    std::printf("seed %u; recordings.json: %lld recordings; %d cores\n", seed, static_cast<long long>(library.size()),
                QThread::idealThreadCount());
    const Layout layouts[] = {{"store", "in the store's own layout", std::nullopt},
                              {"two-spaces", "indented by two spaces", vantrell::test::JsonLayout::twoSpaces()},
                              {"minified", "minified", vantrell::test::JsonLayout::minified()}};
    const qsizetype layoutAt = app.arguments().indexOf(u"--layout"_s);
    const QString only = layoutAt > 0 ? app.arguments().value(layoutAt + 1) : QString();
    for (const Layout &layout : layouts) {
        if (!only.isEmpty() && only != QLatin1String(layout.option))
            continue;
        for (int cores : {1, 2}) {
            if (cores <= QThread::idealThreadCount())
                measure(library, cores, layout);
        }
    }
    return 0;
}
