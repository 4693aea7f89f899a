#pragma once

#include "model/AppSettings.h"
#include "model/StorageService.h"
#include "platform/media/M4aFileWriter.h"
#include "ui/detail/RecordingDetailView.h"
#include "workflow/RecorderViewModel.h"

#include <QDir>
#include <QFile>
#include <QObject>

#include <cmath>
#include <memory>
#include <vector>

namespace vantrell::test {

// Writes a quiet tone of the given length into the audio folder; returns its bare file name.
inline QString writeAudio(const QString &name, double seconds)
{
    const QString path = QDir(AppSettings::shared().audioDirectory()).filePath(name);
    const int rate = 16000;
    std::vector<float> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.05 * std::sin(2 * M_PI * 220 * double(i) / rate));
    M4aFileWriter writer(path, rate);
    writer.write(samples.data(), int64_t(samples.size()));
    writer.finish();
    return name;
}

// The detail pane as the main window runs it: the recordings stored and loaded by a view
// model, the first one selected, and every change of the selection handed to the view.
class DetailPane
{
public:
    explicit DetailPane(const QList<Recording> &recordings)
    {
        StorageService::shared().saveRecordings(recordings);
        viewModel = RecorderViewModel::create();
        // A load finishes what was left running; the pane shows the status it is given, as
        // while a capture or a step runs.
        Recording first = viewModel->recordings().first();
        first.status = recordings.first().status;
        viewModel->setSelectedRecording(first);
        view = std::make_unique<RecordingDetailView>(*viewModel->selectedRecording(), *viewModel);
        view->resize(860, 640);
        QObject::connect(viewModel.get(), &RecorderViewModel::selectedRecordingChanged, view.get(), [this] {
            if (viewModel->selectedRecording())
                view->setRecording(*viewModel->selectedRecording());
        });
    }

    void select(const Recording &recording) { viewModel->setSelectedRecording(recording); }
    const Recording &stored(int index) const { return viewModel->recordings().at(index); }

    std::shared_ptr<RecorderViewModel> viewModel;
    std::unique_ptr<RecordingDetailView> view;
};

}
