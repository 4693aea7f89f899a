#pragma once

#include "model/Recording.h"

#include <QPointer>
#include <QWidget>

class AudioPlayerService;
class DetailHeader;
class DetailTabButton;
class PlayerBar;
class QStackedLayout;
class QVariantAnimation;
class RecorderViewModel;

// The detail pane of one selected recording: header, player bar, tab bar and the selected tab.
// The window keeps one instance while the selection moves between recordings and passes every
// new or changed selection to setRecording; it makes a new one each time the pane comes back
// from the record screen. The view owns the player: the audio is loaded when the view is shown
// and when another recording takes its place, and playback stops when the view is hidden.
class RecordingDetailView : public QWidget
{
    Q_OBJECT

public:
    enum Tab { transcriptTab = 0, summaryTab = 1, participantsTab = 2 };

    RecordingDetailView(const Recording &recording, RecorderViewModel &viewModel, QWidget *parent = nullptr);
    ~RecordingDetailView() override;

    void setRecording(const Recording &recording);
    const Recording &recording() const { return m_recording; }

    AudioPlayerService &player() const { return *m_player; }
    int selectedTab() const { return m_selectedTab; }
    // Switches with a short cross-fade; the tab already selected changes nothing. The content
    // of a tab is built anew each time it is chosen.
    void selectTab(int tab);
    // The content of the selected tab; none for a value outside the three tabs.
    QWidget *tabContent() const { return m_tabContent; }

    void retranslate();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void loadAudio();
    QWidget *makeTab(int tab);
    void finishFade();

    Recording m_recording;
    RecorderViewModel &m_viewModel;
    AudioPlayerService *m_player;
    int m_selectedTab = transcriptTab;

    DetailHeader *m_header;
    PlayerBar *m_playerBar;
    QList<DetailTabButton *> m_tabButtons;
    QStackedLayout *m_tabStack;
    QWidget *m_tabContent = nullptr;
    QPointer<QWidget> m_outgoing;
    QPointer<QVariantAnimation> m_fade;
};
