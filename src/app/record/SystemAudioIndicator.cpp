/*
 * Draws a capsule with a coloured dot and one of two notes, and blends between the microphone-only
 * and with-system-audio looks through m_look, which runs from 0 to 1. The constructor and
 * retranslate cache both notes in m_texts, so that sizeHint can interpolate the width between them
 * and paintEvent can cross-fade them. Each step of m_look asks for new geometry and a repaint, so
 * a parent layout follows the capsule's width frame by frame.
 */
#include "app/record/SystemAudioIndicator.h"

#include "app/record/ColorMix.h"
#include "model/L10n.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Dot diameter, gap between dot and text, and the capsule's inner margins, in pixels. sizeHint and
// paintEvent both lay out with them, so the two stay in step only while they share these values.
constexpr qreal kDot = 6;
constexpr qreal kSpacing = 6;
constexpr qreal kPaddingX = 12;
constexpr qreal kPaddingY = 5;

QFont noteFont()
{
    return Fonts::system(11);
}

}

SystemAudioIndicator::SystemAudioIndicator(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&m_look, &AnimatedValue::valueChanged, this, [this] {
        updateGeometry();
        update();
    });
    // Fills both notes before the first sizeHint or paint reads them.
    retranslate();
}

void SystemAudioIndicator::retranslate()
{
    m_texts[0] = text(false);
    m_texts[1] = text(true);
    updateGeometry();
    update();
}

QString SystemAudioIndicator::text(bool hasSystemAudio)
{
    return hasSystemAudio ? L10n::microphoneAndSystemAudio() : L10n::microphoneOnly();
}

SystemColor SystemAudioIndicator::dotColor(bool hasSystemAudio)
{
    return hasSystemAudio ? SystemColor::green : SystemColor::orange;
}

void SystemAudioIndicator::setHasSystemAudio(bool hasSystemAudio, bool animated)
{
    // A repeated value returns here, so it neither restarts a running animation nor forces a
    // relayout.
    if (hasSystemAudio == m_hasSystemAudio)
        return;
    m_hasSystemAudio = hasSystemAudio;
    if (animated)
        m_look.animateTo(hasSystemAudio ? 1 : 0, Motion::easeInOut());
    else
        m_look.setValue(hasSystemAudio ? 1 : 0);
    updateGeometry();
    update();
}

QSize SystemAudioIndicator::sizeHint() const
{
    const QFontMetricsF metrics(noteFont());
    // Bounded to 0..1 so neither note's width can get a negative weight.
    const qreal look = qBound<qreal>(0, m_look.value(), 1);
    // A weighted mix of both widths: with notes 100 and 160 px wide and look 0.25, the text width
    // is 100*0.75 + 160*0.25 = 115, and the capsule is 115 + 2*12 + 6 + 6 = 151 px, rounded up.
    const qreal textWidth =
        metrics.horizontalAdvance(m_texts[0]) * (1 - look) + metrics.horizontalAdvance(m_texts[1]) * look;
    return {int(std::ceil(2 * kPaddingX + kDot + kSpacing + textWidth)),
            int(std::ceil(2 * kPaddingY + qMax(kDot, metrics.height())))};
}

void SystemAudioIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    Paint::fillCapsule(p, box, Theme::material(palette()));

    const qreal look = qBound<qreal>(0, m_look.value(), 1);
    // Blends from the orange dot colour at 0 to the green one at 1, taken from the current palette
    // on each paint.
    const QColor dot =
        mixColor(Theme::system(dotColor(false), palette()), Theme::system(dotColor(true), palette()), look);
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(QRectF(kPaddingX, (box.height() - kDot) / 2, kDot, kDot));

    // The two notes cross-fade while the capsule changes its width.
    const QRectF textBox(kPaddingX + kDot + kSpacing, 0, box.width() - 2 * kPaddingX - kDot - kSpacing, box.height());
    p.setFont(noteFont());
    p.setPen(Theme::foreground(palette(), Hierarchy::secondary));
    // Clipped because, while the width is still changing, the capsule can be narrower than the
    // wider note.
    p.setClipRect(textBox);
    for (bool withSystemAudio : {false, true}) {
        const qreal opacity = withSystemAudio ? look : 1 - look;
        // A fully faded note is skipped rather than drawn at zero opacity.
        if (opacity <= 0)
            continue;
        p.setOpacity(opacity);
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, m_texts[withSystemAudio]);
    }
}
