#pragma once

#include <QWidget>

#include <memory>

class RecorderViewModel;
class RecordingDetailView;

// The detail view of a sample recording (transcript, summary, participants and a short audio
// file, paused part-way in), on the given tab; or, with a fresh recording, its empty states.
class DetailShot : public QWidget
{
    Q_OBJECT

public:
    enum class Sample { full, fresh };

    DetailShot(Sample sample, int tab, QWidget *parent = nullptr);
    ~DetailShot() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::shared_ptr<RecorderViewModel> m_viewModel;
    RecordingDetailView *m_view = nullptr;
    bool m_positioned = false;
};
