#pragma once

#include <QWidget>

class PlainLabel;
class RecorderViewModel;

// The record screen the window shows while no recording is selected. For now only its caption.
class MainRecordView : public QWidget
{
    Q_OBJECT

public:
    explicit MainRecordView(RecorderViewModel &viewModel, QWidget *parent = nullptr);

    void retranslate();

private:
    RecorderViewModel &m_viewModel;
    PlainLabel *m_caption;
};
