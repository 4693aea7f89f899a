#include "app/record/MainRecordView.h"

#include "model/L10n.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "workflow/RecorderViewModel.h"

#include <QVBoxLayout>

MainRecordView::MainRecordView(RecorderViewModel &viewModel, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_caption(new PlainLabel(this))
{
    m_caption->setTextStyle(TextStyle::title2, QFont::DemiBold);
    m_caption->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    connect(&m_viewModel, &RecorderViewModel::isRecordingChanged, this, &MainRecordView::retranslate);
    Retranslate::bind(this);
}

void MainRecordView::retranslate()
{
    m_caption->setText(m_viewModel.isRecording() ? L10n::recordingInProgress() : L10n::readyToRecord());
}
