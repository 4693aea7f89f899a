#pragma once

#include "model/Recording.h"

#include <QWidget>

class PlainLabel;
class RecorderViewModel;

// One recording's detail. For now its title and status.
class RecordingDetailView : public QWidget
{
    Q_OBJECT

public:
    RecordingDetailView(const Recording &recording, RecorderViewModel &viewModel, QWidget *parent = nullptr);

    // The window hands over the current value whenever the selection moves or the selected
    // recording changes; the view stays the same.
    void setRecording(const Recording &recording);
    const Recording &recording() const { return m_recording; }

    void retranslate();

private:
    Recording m_recording;
    RecorderViewModel &m_viewModel;
    PlainLabel *m_title;
    PlainLabel *m_status;
};
