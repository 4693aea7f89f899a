// What the record screen costs to paint, on the CPU raster engine, in a window of the detail
// pane's size (820 × 680). While recording it repaints at every level update (20 a second) and the
// arcs at every animation frame (60 a second); idle, the breathing glow at every frame.
//   build/bench/bench_record_screen
#include "TestEnvironment.h"

#include "app/record/AudioWaveformView.h"
#include "app/record/MainRecordView.h"
#include "app/record/RecordButton.h"
#include "app/record/WaveformSection.h"
#include "ui/kit/Theme.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

struct Shown
{
    explicit Shown(bool recording)
        : viewModel(RecorderViewModel::create()), view(new MainRecordView(*viewModel, &window))
    {
        window.resize(820, 680);
        view->setGeometry(window.rect());
        window.show();
        if (recording) {
            state = {.isRecording = true,
                     .formattedDuration = QStringLiteral("12:48"),
                     .audioLevel = 0.4f,
                     .hasSystemAudio = true};
            for (int i = 0; i < 50; ++i)
                state.audioLevels.append(float(0.1 + 0.5 * std::abs(std::sin(i * 0.37))));
            view->display(state);
        }
        // Let the look settle.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 700)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        button = view->findChild<RecordButton *>();
    }

    // One level update as the view model delivers it: a full history moves on by one level.
    void nextLevel(int i)
    {
        state.audioLevels.removeFirst();
        state.audioLevels.append(float(0.1 + 0.5 * std::abs(std::sin(i * 0.37))));
        state.audioLevel = state.audioLevels.last();
        view->display(state);
    }

    std::shared_ptr<RecorderViewModel> viewModel;
    QWidget window;
    MainRecordView *view;
    RecordButton *button = nullptr;
    RecordScreenState state;
};

// The whole screen, as after an expose.
void BM_WholeScreen(benchmark::State &s)
{
    Shown shown(s.range(0) != 0);
    for (auto _ : s)
        shown.view->repaint();
}
BENCHMARK(BM_WholeScreen)->Arg(0)->Arg(1)->ArgName("recording")->Unit(benchmark::kMicrosecond);

// One frame of the turning arcs while recording: the square they cover.
void BM_RecordingArcsFrame(benchmark::State &s)
{
    Shown shown(true);
    const QRect square = shown.button->footprint().adjusted(-2, -2, 2, 2);
    for (auto _ : s)
        shown.button->repaint(square);
}
BENCHMARK(BM_RecordingArcsFrame)->Unit(benchmark::kMicrosecond);

// One level update while recording: the new state shown and everything it made dirty painted.
void BM_RecordingLevelUpdate(benchmark::State &s)
{
    Shown shown(true);
    int i = 0;
    for (auto _ : s) {
        shown.nextLevel(++i);
        shown.window.repaint(shown.view->findChild<WaveformSection *>()->geometry());
    }
}
BENCHMARK(BM_RecordingLevelUpdate)->Unit(benchmark::kMicrosecond);

// One frame of the idle button: the breathing glow changes the whole canvas.
void BM_IdleButtonFrame(benchmark::State &s)
{
    Shown shown(false);
    for (auto _ : s)
        shown.button->repaint();
}
BENCHMARK(BM_IdleButtonFrame)->Unit(benchmark::kMicrosecond);

// The background of glows and veil, painted again after a resize.
void BM_BackgroundAfterResize(benchmark::State &s)
{
    Shown shown(false);
    int grow = 0;
    for (auto _ : s) {
        shown.window.resize(820 + (++grow % 2), 680);
        shown.view->setGeometry(shown.window.rect());
        shown.view->repaint();
    }
}
BENCHMARK(BM_BackgroundAfterResize)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char **argv)
{
    vantrell::test::TestEnvironment environment;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Theme::apply(Appearance::light);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
