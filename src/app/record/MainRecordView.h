#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class ProcessingBar;
class RecordButton;
class RecorderViewModel;
class StatusSection;
class WaveformSection;

// Everything the record screen shows, as the view model publishes it.
struct RecordScreenState
{
    bool isRecording = false;
    QString formattedDuration;
    float audioLevel = 0;
    QList<float> audioLevels;
    bool hasSystemAudio = false;
    bool isProcessing = false;
    QString processingStatus;

    static RecordScreenState of(const RecorderViewModel &viewModel);
    bool operator==(const RecordScreenState &other) const = default;
};

// The screen in the detail pane while no recording is selected: the status caption and timer,
// the record button, the waveform or the hint, the system-audio note and, while a transcription
// or summary runs, a capsule with a spinner, over two soft colour glows. It keeps no state of its
// own: it shows what the window's view model publishes, once per turn of the event loop however
// many values changed in it, and its button toggles recording.
class MainRecordView : public QWidget
{
    Q_OBJECT

public:
    explicit MainRecordView(RecorderViewModel &viewModel, QWidget *parent = nullptr);
    ~MainRecordView() override;

    // Shows state. The screen calls it after every change of the view model; it is public so a
    // test or a preview can show a state that would take a real recording to reach (an hour on
    // the timer). Changes animate while the screen is on screen.
    void display(const RecordScreenState &state);
    const RecordScreenState &shownState() const { return m_state; }

    void retranslate();

    // The opacity of the purple and of the blue glow behind everything.
    static qreal purpleGlowOpacity(bool dark);
    static qreal blueGlowOpacity(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void scheduleRefresh();
    static void paintBackground(QPainter &p, const QSize &size, const QPalette &palette);
    // The background at the screen's size and appearance, painted when either changed.
    const QPixmap &background();
    // Draws the part of the background under `area` of `child` (in the child's coordinates).
    void drawBackground(QPainter &p, const QRect &area, const QWidget *child);

    QPointer<RecorderViewModel> m_viewModel;
    RecordScreenState m_state;
    bool m_refreshPending = false;

    StatusSection *m_status;
    RecordButton *m_button;
    WaveformSection *m_waveformSection;
    QWidget *m_processingSlot;
    ProcessingBar *m_processingBar;

    // The background changes only with the size and the appearance; painted once for them.
    QPixmap m_background;
    QRgb m_backgroundWindow = 0;
};
