// Save and load of a large recordings list (bench/ThousandHours.h), each next to QJsonDocument's
// time on the same file in the same run, and the memory a process holds after loading it.
// Prints; run from the build folder: bench/bench_storage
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
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kRuns = 3;

// The best of a few runs, in seconds.
double best(const std::function<void()> &work)
{
    double fastest = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e9);
    }
    return fastest;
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

// Run in a process of its own, as at a launch: the time of a first load, and the memory that
// the process holds afterwards.
int loadAndReport(const QString &folder, bool tree)
{
    QElapsedTimer timer;
    timer.start();
    const QList<Recording> loaded = tree
        ? vantrell::test::readRecordingsThroughTree(readAll(folder + u"/recordings.json"_s))
        : StorageService::loadRecordingsFrom(folder).recordings;
    std::printf("%lld recordings in %.3f s, %s\n", static_cast<long long>(loaded.size()), timer.nsecsElapsed() / 1e9,
                qPrintable(memory()));
    return 0;
}

QString memoryAfterLoad(const QString &folder, bool tree)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {tree ? u"--load-through-tree"_s : u"--load"_s, folder});
    child.waitForFinished(-1);
    return QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
}
}

int main(int argc, char **argv)
{
    if (argc == 3)
        return loadAndReport(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[1], "--load-through-tree") == 0);

    vantrell::test::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    const QString folder = AppSettings::shared().storageURL();
    const QString file = folder + u"/recordings.json"_s;
    const QList<Recording> library = thousandHours();

    const double save = best([&] { StorageService::shared().saveRecordings(library); });
    const QByteArray bytes = readAll(file);
    const double load = best([] { StorageService::shared().loadRecordings(); });

    // The references: Qt's JSON tree on the same file, read (then the records out of it, as
    // earlier versions loaded) and written back with the same atomic replace.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const double treeParse = best([&] { QJsonDocument::fromJson(bytes); });
    const double treeLoad = best([&] { vantrell::test::readRecordingsThroughTree(bytes); });
    const double treeSave = best([&] {
        QSaveFile out(folder + u"/tree.json"_s);
        out.open(QIODevice::WriteOnly);
        out.write(document.toJson(QJsonDocument::Indented));
        out.commit();
    });

    std::printf("recordings.json: %lld recordings, %.1f MB; %d cores, load average %s\n",
                static_cast<long long>(library.size()), QFileInfo(file).size() / 1e6, QThread::idealThreadCount(),
                readAll(u"/proc/loadavg"_s).split(' ').first().constData());
    std::printf("save  %6.3f s   QJsonDocument::toJson and the same atomic write %6.3f s\n", save, treeSave);
    std::printf("load  %6.3f s   QJsonDocument::fromJson %6.3f s, with the records out of it %6.3f s\n", load,
                treeParse, treeLoad);
    std::printf("first load of a process:  %s\n", qPrintable(memoryAfterLoad(folder, false)));
    std::printf("  the same through the tree: %s\n", qPrintable(memoryAfterLoad(folder, true)));
    return 0;
}
