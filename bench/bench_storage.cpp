// Save and load of a large recordings list: 1,000 one-hour recordings, each with about 600
// transcript lines, 10 participants and a 2 KB summary.
#include "TestEnvironment.h"

#include "model/AppSettings.h"
#include "model/StorageService.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <benchmark/benchmark.h>

namespace {
QList<Recording> bigList()
{
    QList<Recording> list;
    list.reserve(1000);
    const QString words = QStringLiteral("so the next thing on our list is the budget for the third quarter ");
    for (int i = 0; i < 1000; ++i) {
        Recording r{.title = QStringLiteral("Meeting %1").arg(i),
                    .duration = 3600,
                    .audioFileName = QStringLiteral("meeting_%1.m4a").arg(i),
                    .status = RecordingStatus::completed,
                    .summary = QString(2048, u'x')};
        r.transcriptSegments.reserve(600);
        for (int s = 0; s < 600; ++s)
            r.transcriptSegments.append(TranscriptSegment{.timestamp = s * 6.0, .text = words});
        for (int p = 0; p < 10; ++p)
            r.participants.append(Participant{.name = QStringLiteral("Person %1").arg(p)});
        list.append(std::move(r));
    }
    return list;
}

void BM_SaveRecordings(benchmark::State &state)
{
    const QList<Recording> list = bigList();
    for (auto _ : state)
        StorageService::shared().saveRecordings(list);
    const QString file = AppSettings::shared().storageURL() + QStringLiteral("/recordings.json");
    state.counters["file_MB"] = QFileInfo(file).size() / 1e6;
}
BENCHMARK(BM_SaveRecordings)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadRecordings(benchmark::State &state)
{
    StorageService::shared().saveRecordings(bigList());
    qsizetype n = 0;
    for (auto _ : state)
        n = StorageService::shared().loadRecordings().size();
    state.counters["recordings"] = double(n);
}
BENCHMARK(BM_LoadRecordings)->Unit(benchmark::kMillisecond)->Iterations(3);
}

int main(int argc, char **argv)
{
    vantrell::test::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
