// Prints what an hour of transcript costs the transcript tab: building it, its memory, and one
// position update of the player (ten a second while playing) with the repaint that follows,
// next to the same for a short transcript. Runs offscreen; needs no sound server.
#include "TestEnvironment.h"

#include "audio/AudioPlayerService.h"
#include "model/AppSettings.h"
#include "model/Recording.h"
#include "platform/media/M4aFileWriter.h"
#include "ui/detail/TranscriptTabView.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double kHour = 3600;
// About fifteen words every few seconds, as the recogniser cuts them.
constexpr double kLineSeconds = 4.5;

QString silentFile(double seconds)
{
    const QString path = QDir(AppSettings::shared().audioDirectory()).filePath(QStringLiteral("bench.m4a"));
    if (!QFile::exists(path)) {
        const int rate = 8000;
        const std::vector<float> silence(static_cast<size_t>(rate), 0.0f);
        M4aFileWriter writer(path, rate);
        for (double written = 0; written < seconds; written += 1)
            writer.write(silence.data(), int64_t(silence.size()));
        writer.finish();
    }
    return path;
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void measure(AudioPlayerService &player, int lines)
{
    Recording recording;
    for (int i = 0; i < lines; ++i)
        recording.transcriptSegments.append(TranscriptSegment{
            .timestamp = i * kLineSeconds,
            .text =
                QStringLiteral("and then we went through the numbers of line %1 once more to be sure of them").arg(i)});

    const long before = residentKiB();
    QElapsedTimer build;
    build.start();
    auto *tab = new TranscriptTabView(recording, player);
    tab->resize(800, 600);
    tab->show();
    QApplication::sendPostedEvents();
    tab->repaint();
    const double firstPaintMs = double(build.nsecsElapsed()) / 1e6;
    while (tab->rowCount() < lines)
        QApplication::processEvents();
    QApplication::processEvents();
    const double buildMs = double(build.nsecsElapsed()) / 1e6;
    const long memory = residentKiB() - before;

    // Ten updates a second across the whole transcript, each painted before the next.
    std::vector<double> updates;
    const double end = std::min(kHour, lines * kLineSeconds);
    for (double t = 0.05; t < end; t += end / 2000) {
        QElapsedTimer one;
        one.start();
        player.seek(t);
        QApplication::processEvents();
        updates.push_back(double(one.nsecsElapsed()) / 1e3);
    }
    std::sort(updates.begin(), updates.end());
    double sum = 0;
    for (double u : updates)
        sum += u;
    std::printf("%5d lines: first paint %6.1f ms, all rows %6.1f ms, %6ld KiB; position update mean %5.1f us, "
                "median %5.1f us, 99th percentile %6.1f us\n",
                lines, firstPaintMs, buildMs, memory, sum / double(updates.size()), updates[updates.size() / 2],
                updates[updates.size() * 99 / 100]);
    delete tab;
}

}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vantrell::test::TestEnvironment environment;
    QApplication app(argc, argv);
    Theme::apply(Appearance::light);
    AudioPlayerService player;
    player.load(silentFile(kHour));
    std::printf("transcript tab, audio of %.0f s\n", player.duration());
    for (int lines : {20, int(kHour / kLineSeconds)})
        measure(player, lines);
    return 0;
}
