#include "ui/detail/RecordingDetailView.h"

#include "model/L10n.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"

#include <QVBoxLayout>

namespace {
QString statusText(RecordingStatus status)
{
    switch (status) {
    case RecordingStatus::recording:
        return L10n::statusRecording();
    case RecordingStatus::transcribing:
        return L10n::statusTranscribing();
    case RecordingStatus::summarizing:
        return L10n::statusSummarizing();
    case RecordingStatus::completed:
        return L10n::statusCompleted();
    case RecordingStatus::failed:
        return L10n::statusFailed();
    }
    return {};
}
}

RecordingDetailView::RecordingDetailView(const Recording &recording, RecorderViewModel &viewModel, QWidget *parent)
    : QWidget(parent),
      m_recording(recording),
      m_viewModel(viewModel),
      m_title(new PlainLabel(this)),
      m_status(new PlainLabel(this))
{
    m_title->setTextStyle(TextStyle::title2, QFont::DemiBold);
    m_title->setElideMode(Qt::ElideRight);
    m_status->setTextStyle(TextStyle::subheadline);
    m_status->setInk(Ink::secondary());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(6);
    layout->addWidget(m_title);
    layout->addWidget(m_status);
    layout->addStretch();
    Retranslate::bind(this);
}

void RecordingDetailView::setRecording(const Recording &recording)
{
    m_recording = recording;
    retranslate();
}

void RecordingDetailView::retranslate()
{
    m_title->setText(m_recording.title);
    m_status->setText(statusText(m_recording.status));
}
