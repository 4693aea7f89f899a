/*
 * Places the waveform, the system-audio note and the click hint, and drives all three from one
 * AnimatedValue, m_look, which runs from 0 (hint) to 1 (waveform). applyLook runs on each step of
 * m_look: it hands the value to the three TransitionEffects, hides whatever has fully faded, and
 * relays out. sizeHint interpolates the section's height between the idle and recording heights by
 * the same value. placeChildren then centres each look within whatever height the section has at
 * that moment.
 */
#include "app/record/WaveformSection.h"

#include "app/record/AudioWaveformView.h"
#include "app/record/SystemAudioIndicator.h"
#include "app/record/TransitionEffect.h"
#include "model/L10n.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PlainLabel.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace {
// Duration of the cross-over, in milliseconds.
constexpr int kLookMs = 450;
}

WaveformSection::WaveformSection(QWidget *parent)
    : QWidget(parent),
      m_waveform(new AudioWaveformView(this)),
      m_indicator(new SystemAudioIndicator(this)),
      m_hint(new PlainLabel(this)),
      m_waveformEffect(new TransitionEffect(0.92, this)),
      m_indicatorEffect(new TransitionEffect(1.0, this)),
      m_hintEffect(new TransitionEffect(1.0, this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The section only ever shows the waveform of a running recording.
    m_waveform->setRecording(true);
    m_hint->setFont(Fonts::system(13));
    m_hint->setInk(Ink::tertiary());
    m_waveform->setGraphicsEffect(m_waveformEffect);
    m_indicator->setGraphicsEffect(m_indicatorEffect);
    m_hint->setGraphicsEffect(m_hintEffect);

    connect(&m_look, &AnimatedValue::valueChanged, this, &WaveformSection::applyLook);
    retranslate();
    // Run once here so the starting state (look 0) hides the waveform and note before any change
    // arrives.
    applyLook();
}

void WaveformSection::retranslate()
{
    m_hint->setText(L10n::clickToStart());
    // The label is resized to its new text so that placeChildren centres it at its real size.
    m_hint->adjustSize();
    m_indicator->retranslate();
    updateGeometry();
    placeChildren();
}

void WaveformSection::setRecording(bool recording, bool animated)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    if (animated)
        m_look.animateTo(recording ? 1 : 0, Motion::easeInOut(kLookMs));
    else
        m_look.setValue(recording ? 1 : 0);
    // Applied here as well, so the children match m_look right after the call, whether it animated
    // or jumped.
    applyLook();
}

void WaveformSection::applyLook()
{
    const qreal look = qBound<qreal>(0, m_look.value(), 1);
    m_waveformEffect->setPresence(look);
    m_indicatorEffect->setPresence(look);
    // The hint always has the opposite presence, so the two looks cross over.
    m_hintEffect->setPresence(1 - look);
    // What has faded out is hidden, so it neither paints nor animates.
    m_waveform->setVisible(look > 0);
    m_indicator->setVisible(look > 0);
    m_hint->setVisible(look < 1);
    updateGeometry();
    placeChildren();
}

int WaveformSection::recordingHeight() const
{
    // Waveform, gap and note stacked: with a 26 px note this is 52 + 16 + 26 = 94.
    return waveformHeight + spacing + m_indicator->sizeHint().height();
}

QSize WaveformSection::sizeHint() const
{
    const qreal look = qBound<qreal>(0, m_look.value(), 1);
    // Each look's height is raised to at least 52 px.
    const int idle = qMax(sectionMinimumHeight, m_hint->sizeHint().height());
    const int recording = qMax(sectionMinimumHeight, recordingHeight());
    const int width = std::max({waveformMaxWidth, m_indicator->sizeHint().width(), m_hint->sizeHint().width()});
    // With idle 52, recording 94 and look 0.5, the height is 52 + 42*0.5 = 73.
    return {width, int(std::lround(idle + (recording - idle) * look))};
}

QSize WaveformSection::minimumSizeHint() const
{
    // The waveform's 340 px is left out of the minimum width because placeChildren narrows it to
    // the section.
    return {qMax(m_indicator->sizeHint().width(), m_hint->sizeHint().width()), sizeHint().height()};
}

bool WaveformSection::event(QEvent *event)
{
    // The note's capsule changes its width as its text changes.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeChildren();
    }
    return QWidget::event(event);
}

void WaveformSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Resizing alone does not move the children, so they are placed again for the new size.
    placeChildren();
}

void WaveformSection::placeChildren()
{
    const int w = width();
    const int h = height();
    // Each look is centred in the section as it grows or shrinks.
    const int top = (h - recordingHeight()) / 2;
    // Capped at 340 px but never wider than the section, and centred horizontally.
    const int waveformWidth = qMin(waveformMaxWidth, w);
    m_waveform->setGeometry((w - waveformWidth) / 2, top, waveformWidth, waveformHeight);
    const QSize note = m_indicator->sizeHint();
    m_indicator->setGeometry((w - note.width()) / 2, top + waveformHeight + spacing, note.width(), note.height());
    const QSize hint = m_hint->sizeHint();
    // The hint is centred on its own, independent of the recording layout's top.
    m_hint->setGeometry((w - hint.width()) / 2, (h - hint.height()) / 2, hint.width(), hint.height());
}
