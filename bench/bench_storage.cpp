// Save and load of a large recordings list of varied text (bench/ThousandHours.h), each beside a
// reference in the same run: the save beside copying the same bytes with `dd conv=fsync`, the
// first load of a process beside simdjson's DOM parser reading the same file in a fresh process,
// and the load of a running process beside QJsonDocument. Median and best of a few runs, with the
// memory a process holds after its first load; as the machine is and with 16 busy loops on top.
// Prints; run from the build folder: bench/bench_storage
#include "BenchRuns.h"
#include "TestEnvironment.h"
#include "ThousandHours.h"
#include "TreeRecordReader.h"

#include "model/AppSettings.h"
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

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kRuns = 5;

// Seconds of each of a few runs.
bench::Spread timed(const std::function<void()> &work)
{
    QList<double> seconds;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        seconds << timer.nsecsElapsed() / 1e9;
    }
    return bench::spreadOf(seconds);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The resident memory of this process now and at its peak, in MB.
QString memory()
{
    QMap<QByteArray, double> status;
    for (const QByteArray &line : readAll(u"/proc/self/status"_s).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        status[line.left(colon)] = line.mid(colon + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return u"%1 MB resident, %2 MB at the peak"_s.arg(status["VmRSS"], 0, 'f', 0).arg(status["VmHWM"], 0, 'f', 0);
}

// A process of its own, as at a launch: the seconds of a first load (the store's, or simdjson's
// DOM), then the memory the process holds.
int loadAndReport(const QString &how, const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype count = 0;
    if (how == u"--load-dom"_s) {
        simdjson::dom::parser parser;
        const simdjson::dom::element document = parser.load((folder + u"/recordings.json"_s).toStdString());
        count = qsizetype(document.get_array().size());
    } else {
        count = StorageService::loadRecordingsFrom(folder).recordings.size();
    }
    std::printf("%.6f %lld recordings, %s\n", timer.nsecsElapsed() / 1e9, static_cast<long long>(count),
                qPrintable(memory()));
    return 0;
}

struct Fresh
{
    bench::Spread seconds;
    QString memory;
};

Fresh freshLoads(const QString &how, const QString &folder)
{
    QList<double> seconds;
    QString last;
    for (int i = 0; i < kRuns; ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {how, folder});
        child.waitForFinished(-1);
        last = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
        seconds << last.section(u' ', 0, 0).toDouble();
    }
    return {bench::spreadOf(seconds), last.section(u' ', 1)};
}

void measure(const char *condition, const QList<Recording> &library)
{
    const QString folder = AppSettings::shared().storageURL();
    const QString file = folder + u"/recordings.json"_s;
    const bench::Spread save = timed([&] {
        StorageService::shared().saveRecordings(library);
        StorageService::shared().waitForSaves();
    });
    const bench::Spread copy = timed([&] {
        QProcess::execute(
            u"dd"_s,
            {u"if="_s + file, u"of="_s + folder + u"/copy.json"_s, u"bs=1M"_s, u"conv=fsync"_s, u"status=none"_s});
    });
    QFile::remove(folder + u"/copy.json"_s);
    const Fresh first = freshLoads(u"--load"_s, folder);
    const Fresh dom = freshLoads(u"--load-dom"_s, folder);
    const bench::Spread load = timed([&] { StorageService::loadRecordingsFrom(folder); });
    const QByteArray bytes = readAll(file);
    const bench::Spread tree = timed([&] { vantrell::test::readRecordingsThroughTree(bytes); });

    std::printf("%s (load average %s); seconds, median / best of %d:\n", condition, bench::loadAverage().constData(),
                kRuns);
    std::printf("  save                    %6.3f / %6.3f   dd conv=fsync copy of the file %6.3f / %6.3f  (%.2f x)\n",
                save.median, save.best, copy.median, copy.best, save.median / copy.median);
    std::printf("  first load of a process %6.3f / %6.3f   simdjson DOM, fresh process    %6.3f / %6.3f  (%.2f x)\n",
                first.seconds.median, first.seconds.best, dom.seconds.median, dom.seconds.best,
                first.seconds.median / dom.seconds.median);
    std::printf("  load, running process   %6.3f / %6.3f   QJsonDocument with the records %6.3f / %6.3f  (%.2f x)\n",
                load.median, load.best, tree.median, tree.best, load.median / tree.median);
    std::printf("  after the first load: %s; simdjson DOM: %s\n", qPrintable(first.memory), qPrintable(dom.memory));
}
}

int main(int argc, char **argv)
{
    if (argc == 3)
        return loadAndReport(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));

    vantrell::test::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    const QList<Recording> library = thousandHours();
    StorageService::shared().saveRecordings(library);
    StorageService::shared().waitForSaves();
    std::printf("recordings.json: %lld recordings, %.1f MB; %d cores\n", static_cast<long long>(library.size()),
                QFileInfo(AppSettings::shared().storageURL() + u"/recordings.json"_s).size() / 1e6,
                QThread::idealThreadCount());
    measure("as the machine is", library);
    bench::BusyLoops busy(16);
    measure("with 16 busy loops", library);
    return 0;
}
