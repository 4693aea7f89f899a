#include "app/record/MainRecordView.h"

#include "app/record/AudioWaveformView.h"
#include "app/record/ProcessingBar.h"
#include "app/record/RecordButton.h"
#include "app/record/StatusSection.h"
#include "app/record/SystemAudioIndicator.h"
#include "app/record/WaveformSection.h"
#include "audio/AudioCaptureService.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/Theme.h"
#include "workflow/RecorderViewModel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QVBoxLayout>
#include <QWidgetItem>

namespace {

constexpr int kSectionSpacing = 40;
constexpr int kProcessingBottom = 28;

// Gives the record button its 200 × 200 place in the layout while its wider canvas, centred on
// that place, holds the glow and the shadows.
class FootprintItem : public QWidgetItem
{
public:
    explicit FootprintItem(RecordButton *button) : QWidgetItem(button) {}

    QSize sizeHint() const override { return {RecordButton::footprintSide, RecordButton::footprintSide}; }
    QSize minimumSize() const override { return sizeHint(); }
    QSize maximumSize() const override { return sizeHint(); }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return false; }
    bool isEmpty() const override { return false; }

    void setGeometry(const QRect &rect) override
    {
        QRect place(QPoint(), sizeHint());
        place.moveCenter(rect.center());
        m_place = place;
        QRect canvas(QPoint(), widget()->sizeHint());
        canvas.moveCenter(place.center());
        widget()->setGeometry(canvas);
    }
    QRect geometry() const override { return m_place; }

private:
    QRect m_place;
};

}

RecordScreenState RecordScreenState::of(const RecorderViewModel &viewModel)
{
    return {.isRecording = viewModel.isRecording(),
            .formattedDuration = viewModel.formattedDuration(),
            .audioLevel = viewModel.audioLevel(),
            .audioLevels = viewModel.audioLevels(),
            .hasSystemAudio = viewModel.audioCaptureService().hasSystemAudio(),
            .isProcessing = viewModel.isProcessing(),
            .processingStatus = viewModel.processingStatus()};
}

MainRecordView::MainRecordView(RecorderViewModel &viewModel, QWidget *parent) : QWidget(parent), m_viewModel(&viewModel)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // Created in drawing order: the button's glow lies over the status and under the waveform.
    m_status = new StatusSection(this);
    m_button = new RecordButton(this);
    m_waveformSection = new WaveformSection(this);
    m_processingSlot = new QWidget(this);
    m_processingBar = new ProcessingBar(m_processingSlot);

    auto *slot = new QVBoxLayout(m_processingSlot);
    slot->setContentsMargins(0, 0, 0, kProcessingBottom);
    slot->addWidget(m_processingBar, 0, Qt::AlignHCenter);

    auto *sections = new QVBoxLayout;
    sections->setSpacing(kSectionSpacing);
    sections->addWidget(m_status, 0, Qt::AlignHCenter);
    sections->addItem(new FootprintItem(m_button));
    sections->addWidget(m_waveformSection, 0, Qt::AlignHCenter);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addLayout(sections);
    column->addStretch(1);
    column->addWidget(m_processingSlot);

    // The button's rings are painted whole by the button, over this screen's background.
    m_button->setBackdrop([this](QPainter &p, const QRect &area) { drawBackground(p, area, m_button); });
    connect(m_button, &RecordButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->toggleRecording();
    });

    connect(&viewModel, &RecorderViewModel::isRecordingChanged, this, &MainRecordView::scheduleRefresh);
    connect(&viewModel, &RecorderViewModel::recordingDurationChanged, this, &MainRecordView::scheduleRefresh);
    connect(&viewModel, &RecorderViewModel::audioLevelChanged, this, &MainRecordView::scheduleRefresh);
    connect(&viewModel, &RecorderViewModel::audioLevelsChanged, this, &MainRecordView::scheduleRefresh);
    connect(&viewModel, &RecorderViewModel::isProcessingChanged, this, &MainRecordView::scheduleRefresh);
    connect(&viewModel, &RecorderViewModel::processingStatusChanged, this, &MainRecordView::scheduleRefresh);
    connect(&viewModel.audioCaptureService(), &AudioCaptureService::hasSystemAudioChanged, this,
            &MainRecordView::scheduleRefresh);

    m_processingSlot->hide();
    display(RecordScreenState::of(viewModel));
    Retranslate::bind(this);
}

MainRecordView::~MainRecordView() = default;

void MainRecordView::scheduleRefresh()
{
    // A level update changes the level and its history one after the other, a start the flag and
    // the duration: show them together, once.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshPending = false;
            if (m_viewModel)
                display(RecordScreenState::of(*m_viewModel));
        },
        Qt::QueuedConnection);
}

void MainRecordView::display(const RecordScreenState &state)
{
    const bool animate = isVisible();
    // The duration first: a timer that comes in shows its new value without rolling to it.
    m_status->setDuration(state.formattedDuration);
    m_status->setRecording(state.isRecording, animate);
    m_button->setRecording(state.isRecording);
    m_button->setAudioLevel(state.audioLevel);
    // The waveform and the note on their way out keep what they showed last.
    if (state.isRecording) {
        m_waveformSection->waveform()->setLevels(state.audioLevels);
        m_waveformSection->indicator()->setHasSystemAudio(state.hasSystemAudio, animate && m_state.isRecording);
    }
    m_waveformSection->setRecording(state.isRecording, animate);
    m_processingBar->setStatus(state.processingStatus);
    m_processingSlot->setVisible(state.isProcessing);
    m_state = state;
}

void MainRecordView::retranslate()
{
    m_status->retranslate();
    m_waveformSection->retranslate();
}

qreal MainRecordView::purpleGlowOpacity(bool dark)
{
    return dark ? 0.07 : 0.035;
}

qreal MainRecordView::blueGlowOpacity(bool dark)
{
    return purpleGlowOpacity(dark) * 0.8;
}

void MainRecordView::paintBackground(QPainter &p, const QSize &size, const QPalette &palette)
{
    const QRectF area{QPointF(), QSizeF(size)};
    const bool dark = Theme::isDark(palette);
    p.fillRect(area, palette.color(QPalette::Window));
    p.fillRect(area,
               Paint::radialGradient(QPointF(0.35 * area.width(), 0.38 * area.height()),
                                     Theme::withOpacity(Theme::accentPurple(), purpleGlowOpacity(dark)), 40, 360));
    p.fillRect(area,
               Paint::radialGradient(QPointF(0.68 * area.width(), 0.62 * area.height()),
                                     Theme::withOpacity(Theme::accentBlue(), blueGlowOpacity(dark)), 30, 320));
    // The frosted veil: the material blended over the glows.
    p.setCompositionMode(QPainter::CompositionMode_Overlay);
    p.fillRect(area, Theme::withOpacity(Theme::material(palette), 0.35));
}

const QPixmap &MainRecordView::background()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const QRgb window = palette().color(QPalette::Window).rgba();
    if (m_background.size() != pixels || m_background.devicePixelRatio() != ratio || m_backgroundWindow != window) {
        // The screen is made anew each time it is shown: the background outlives it, so showing
        // it again does not paint it again.
        const QString key = QStringLiteral("MainRecordView %1x%2@%3 %4")
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(ratio)
                                .arg(window, 8, 16, QLatin1Char('0'));
        if (!QPixmapCache::find(key, &m_background)) {
            m_background = Paint::dithered(size(), ratio, [size = size(), palette = palette()](QPainter &cache) {
                paintBackground(cache, size, palette);
            });
            QPixmapCache::insert(key, m_background);
        }
        m_backgroundWindow = window;
    }
    return m_background;
}

void MainRecordView::drawBackground(QPainter &p, const QRect &area, const QWidget *child)
{
    const QPixmap &pixels = background();
    const qreal ratio = pixels.devicePixelRatio();
    const QPoint here = child ? child->mapTo(this, area.topLeft()) : area.topLeft();
    // Qt's raster painting hands a copy of about 100 rows or more to its thread pool and waits
    // for it, which costs more than the copy of the few rows a frame repaints: copied in strips.
    constexpr int stripRows = 64;
    for (int top = 0; top < area.height(); top += stripRows) {
        const int rows = qMin(stripRows, area.height() - top);
        p.drawPixmap(QRect(area.left(), area.top() + top, area.width(), rows), pixels,
                     QRectF(QPointF(here.x(), here.y() + top) * ratio, QSizeF(area.width(), rows) * ratio));
    }
}

void MainRecordView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    for (const QRect &r : event->region())
        drawBackground(p, r, nullptr);
}
