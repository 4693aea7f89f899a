/*
 * Builds a stand-alone record screen for the three RecordShot states. RecordScreenHolder creates a
 * fresh view model and lays a MainRecordView over it edge to edge. For every shot but idle, it
 * hands the view a hand-made RecordScreenState through display().
 */
#include "RecordScreens.h"

#include "app/record/MainRecordView.h"
#include "model/L10n.h"
#include "workflow/RecorderViewModel.h"

#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// Owns the view model for as long as the screen shows it.
class RecordScreenHolder : public QWidget
{
public:
    // The view is given the view model by reference, so the holder keeps the shared pointer for as
    // long as the screen shows it.
    explicit RecordScreenHolder(RecordShot shot) : m_viewModel(RecorderViewModel::create())
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *view = new MainRecordView(*m_viewModel, this);
        layout->addWidget(view);
        if (shot == RecordShot::idle)
            return;
        // A state that takes a running capture to reach, shown directly.
        RecordScreenState state;
        if (shot == RecordShot::recording) {
            state.isRecording = true;
            state.formattedDuration = QStringLiteral("12:48");
            state.hasSystemAudio = true;
            // Fifty levels of 0.12 + 0.55·|sin(0.37i)·cos(0.11i)|, each between 0.12 and 0.67. For
            // example, i = 0 gives 0.12.
            for (int i = 0; i < 50; ++i)
                state.audioLevels.append(float(0.12 + 0.55 * std::abs(std::sin(i * 0.37) * std::cos(i * 0.11))));
            // The current level is taken from the last bar, so the meter and the trace end on the
            // same value.
            state.audioLevel = state.audioLevels.last();
        } else {
            state.formattedDuration = QStringLiteral("00:00");
            state.isProcessing = true;
            state.processingStatus = L10n::processingTranscription();
        }
        view->display(state);
    }

private:
    std::shared_ptr<RecorderViewModel> m_viewModel;
};

}

QWidget *makeRecordScreen(RecordShot shot)
{
    return new RecordScreenHolder(shot);
}
