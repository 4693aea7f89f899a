#include "app/record/RecordButton.h"

#include "app/record/ColorMix.h"
#include "model/L10n.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qreal kTurnSeconds = 4.0;
constexpr qreal kBreathSeconds = 2.4;
// The rotation and the breathing line up again after this long.
constexpr qreal kClockSeconds = 24.0;

constexpr qreal kGlowDiameter = RecordButton::buttonSize * 2.6;
constexpr qreal kGlowStartRadius = RecordButton::buttonSize * 0.25;
constexpr qreal kInnerArcDiameter = RecordButton::buttonSize + 38;
constexpr qreal kOuterArcDiameter = RecordButton::buttonSize + 56;
constexpr qreal kIdleRingDiameter = RecordButton::buttonSize + 22;
constexpr qreal kHoverScale = 1.045;


QColor at(const QColor &color, qreal opacity)
{
    return Theme::withOpacity(color, opacity);
}

QRectF circle(qreal diameter)
{
    return {-diameter / 2, -diameter / 2, diameter, diameter};
}

// A ring or an arc (a fraction of the circle, clockwise from 3 o'clock) centred on the origin.
void strokeRing(QPainter &p, qreal diameter, qreal width, const QBrush &brush, qreal fraction = 1.0)
{
    QPen pen(brush, width);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (fraction >= 1.0)
        p.drawEllipse(circle(diameter));
    else
        p.drawArc(circle(diameter), 0, -qRound(fraction * 360 * 16));
}

}

RecordButton::RecordButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());

    m_clock.setStartValue(0.0);
    m_clock.setEndValue(kClockSeconds);
    m_clock.setDuration(int(kClockSeconds * 1000));
    m_clock.setLoopCount(-1);
    connect(&m_clock, &QVariantAnimation::valueChanged, this, &RecordButton::onTick);

    connect(&m_level, &AnimatedValue::valueChanged, this, [this] {
        // The level ring shows only while recording.
        if (m_recording)
            update(ringArea());
    });
    for (AnimatedValue *value : {&m_scale, &m_glowLook, &m_iconLook})
        connect(value, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    Retranslate::bind(this);
}

void RecordButton::retranslate()
{
    setAccessibleName(m_recording ? L10n::stopRecording() : L10n::startRecording());
}

void RecordButton::setRecording(bool recording)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    retranslate();
    const qreal look = recording ? 1 : 0;
    if (isVisible()) {
        m_glowLook.animateTo(look, Motion::easeInOut(600));
        m_iconLook.animateTo(look, Motion::spring<350, 700>());
    } else {
        m_glowLook.setValue(look);
        m_iconLook.setValue(look);
    }
    update();
}

void RecordButton::setAudioLevel(float level)
{
    if (level == m_audioLevel)
        return;
    m_audioLevel = level;
    if (isVisible())
        m_level.animateTo(level, Motion::easeOut(100));
    else
        m_level.setValue(level);
}

QRect RecordButton::footprint() const
{
    QRect square(0, 0, footprintSide, footprintSide);
    square.moveCenter(rect().center());
    return square;
}

qreal RecordButton::levelRingDiameter(qreal level)
{
    return buttonSize + 22 + 34 * level;
}

qreal RecordButton::levelRingOpacity(qreal level)
{
    return 0.15 + 0.25 * level;
}

qreal RecordButton::idleGlowOpacity(qreal glowPhase)
{
    return 0.12 + 0.04 * glowPhase;
}

qreal RecordButton::idleRingOpacity(qreal glowPhase)
{
    return 0.7 + 0.3 * glowPhase;
}

qreal RecordButton::innerArcRotation(qreal ringRotation)
{
    return ringRotation;
}

qreal RecordButton::outerArcRotation(qreal ringRotation)
{
    return -0.6 * ringRotation;
}

qreal RecordButton::idleRingRotation(qreal ringRotation)
{
    return 0.15 * ringRotation;
}

qreal RecordButton::ringRotationAt(qreal seconds)
{
    return std::fmod(qMax<qreal>(0, seconds), kTurnSeconds) / kTurnSeconds * 360.0;
}

qreal RecordButton::glowPhaseAt(qreal seconds)
{
    static const QEasingCurve easeInOut = Motion::easeInOutCurve();
    const qreal cycle = std::fmod(qMax<qreal>(0, seconds), 2 * kBreathSeconds);
    const qreal rising = cycle <= kBreathSeconds ? cycle / kBreathSeconds : (2 * kBreathSeconds - cycle) / kBreathSeconds;
    return easeInOut.valueForProgress(rising);
}

QConicalGradient RecordButton::angularGradient(const QPointF &centre, const QList<QColor> &colors)
{
    // Qt's angle 0 is 3 o'clock too, but positions grow counter-clockwise: a colour at p of the
    // clockwise turn sits at 1 - p.
    QConicalGradient gradient(centre, 0);
    const qsizetype last = colors.size() - 1;
    for (qsizetype i = 0; i <= last; ++i)
        gradient.setColorAt(last > 0 ? 1.0 - qreal(i) / qreal(last) : 0.0, colors[i]);
    return gradient;
}

bool RecordButton::hitButton(const QPoint &pos) const
{
    const QPointF offset = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    return std::hypot(offset.x(), offset.y()) <= footprintSide / 2.0;
}

QRect RecordButton::ringArea() const
{
    const qreal diameter = qMax(kOuterArcDiameter, levelRingDiameter(m_level.value())) + 6;
    QRect area(0, 0, int(std::ceil(diameter)), int(std::ceil(diameter)));
    area.moveCenter(rect().center());
    return area.intersected(rect());
}

qreal RecordButton::clockSeconds() const
{
    return isAnimating() ? m_clock.currentValue().toReal() : 0.0;
}

void RecordButton::onTick()
{
    // While recording the glow stands still, so only the turning arcs need painting.
    if (m_recording && !m_glowLook.isAnimating() && !m_iconLook.isAnimating() && !m_scale.isAnimating())
        update(ringArea());
    else
        update();
}

void RecordButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(QRectF(rect()).center());

    const qreal seconds = clockSeconds();
    const qreal glowPhase = glowPhaseAt(seconds);
    paintGlow(p, glowPhase);
    paintDecoration(p, ringRotationAt(seconds), glowPhase);
    paintDisc(p);
    paintIcon(p);
}

const QPixmap &RecordButton::layer(Layer &cache, const QString &key, qreal extent,
                                   const std::function<void(QPainter &)> &paint) const
{
    const qreal ratio = devicePixelRatioF();
    const QString fullKey = key + u'@' + QString::number(ratio);
    if (cache.key != fullKey || cache.pixmap.isNull()) {
        const int side = int(std::ceil(2 * extent * ratio));
        cache.pixmap = QPixmap(side, side);
        cache.pixmap.setDevicePixelRatio(ratio);
        cache.pixmap.fill(Qt::transparent);
        QPainter p(&cache.pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(extent, extent);
        paint(p);
        cache.key = fullKey;
    }
    return cache.pixmap;
}

void RecordButton::paintGlow(QPainter &p, qreal glowPhase) const
{
    // The idle glow is painted at its strongest and drawn fainter as it breathes; between the two
    // looks the glows cross-fade.
    constexpr qreal extent = kGlowDiameter / 2 + 1;
    const QRectF box(-extent, -extent, 2 * extent, 2 * extent);
    const qreal look = qBound<qreal>(0, m_glowLook.value(), 1);
    p.save();
    if (look < 1) {
        const QColor purple = at(Theme::accentPurple(), idleGlowOpacity(1));
        const QPixmap &glow = layer(m_idleGlow, purple.name(QColor::HexArgb), extent, [&](QPainter &g) {
            Paint::radialGlow(g, QPointF(0, 0), purple, kGlowStartRadius, kGlowDiameter / 2);
        });
        p.setOpacity((1 - look) * idleGlowOpacity(glowPhase) / idleGlowOpacity(1));
        p.drawPixmap(box, glow, QRectF(glow.rect()));
    }
    if (look > 0) {
        const QColor red = at(Theme::system(SystemColor::red, palette()), 0.18);
        const QPixmap &glow = layer(m_recordingGlow, red.name(QColor::HexArgb), extent, [&](QPainter &g) {
            Paint::radialGlow(g, QPointF(0, 0), red, kGlowStartRadius, kGlowDiameter / 2);
        });
        p.setOpacity(look);
        p.drawPixmap(box, glow, QRectF(glow.rect()));
    }
    p.restore();
}

void RecordButton::paintDecoration(QPainter &p, qreal rotation, qreal glowPhase) const
{
    const QColor red = Theme::system(SystemColor::red, palette());
    p.save();
    if (m_recording) {
        p.save();
        p.rotate(innerArcRotation(rotation));
        strokeRing(p, kInnerArcDiameter, 2.5, angularGradient({}, {at(red, 0), at(red, 0.55), at(red, 0)}), 0.65);
        p.restore();

        p.save();
        p.rotate(outerArcRotation(rotation));
        strokeRing(p, kOuterArcDiameter, 1.5, angularGradient({}, {at(red, 0), at(red, 0.25), at(red, 0)}), 0.45);
        p.restore();

        const qreal level = m_level.value();
        strokeRing(p, levelRingDiameter(level), 1.5, at(red, levelRingOpacity(level)));
    } else {
        const QColor purple = Theme::accentPurple();
        const QColor blue = Theme::accentBlue();
        p.rotate(idleRingRotation(rotation));
        p.setOpacity(idleRingOpacity(glowPhase));
        strokeRing(p, kIdleRingDiameter, 1.5,
                   angularGradient({}, {at(purple, 0.22), at(blue, 0.12), at(purple, 0.06), at(blue, 0.22),
                                        at(purple, 0.22)}));
    }
    p.restore();
}

void RecordButton::paintDisc(QPainter &p) const
{
    // Room for the wider shadow: its blur and its offset.
    constexpr qreal extent = buttonSize / 2 + 100;
    const QColor red = Theme::system(SystemColor::red, palette());
    const QString key = (m_recording ? u"recording "_s : u"idle "_s) + red.name();
    const QPixmap &disc = layer(m_disc, key, extent, [&](QPainter &d) {
        const QRectF bounds = circle(buttonSize);
        QPainterPath shape;
        shape.addEllipse(bounds);
        // The second shadow lies over the first, so it is the outer one and is painted first.
        if (m_recording) {
            Paint::shadow(d, shape, {at(red, 0.15), 60, QPointF(0, 4)});
            Paint::shadow(d, shape, {at(red, 0.4), 32, QPointF(0, 10)});
        } else {
            Paint::shadow(d, shape, {at(Theme::accentBlue(), 0.15), 60, QPointF(0, 4)});
            Paint::shadow(d, shape, {at(Theme::accentPurple(), 0.35), 24, QPointF(0, 10)});
        }

        d.setPen(Qt::NoPen);
        d.setBrush(m_recording ? Theme::recordingGradient(bounds) : Theme::accentGradient(bounds));
        d.drawEllipse(bounds);

        // Gloss from the top edge to the centre.
        QLinearGradient gloss(QPointF(0, bounds.top()), QPointF(0, 0));
        gloss.setColorAt(0, at(Qt::white, 0.28));
        gloss.setColorAt(0.5, at(Qt::white, 0.05));
        gloss.setColorAt(1, at(Qt::white, 0));
        d.setBrush(gloss);
        d.drawEllipse(bounds);

        // Rim: a 1-point line inside the outline.
        QLinearGradient rim(QPointF(0, bounds.top()), QPointF(0, bounds.bottom()));
        rim.setColorAt(0, at(Qt::white, 0.3));
        rim.setColorAt(0.5, at(Qt::white, 0));
        rim.setColorAt(1, at(Qt::black, 0.08));
        d.setBrush(Qt::NoBrush);
        d.setPen(QPen(QBrush(rim), 1));
        d.drawEllipse(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    });

    // The hover scale takes in the shadows.
    p.save();
    const qreal scale = m_scale.value();
    if (scale != 1.0)
        p.scale(scale, scale);
    p.drawPixmap(QRectF(-extent, -extent, 2 * extent, 2 * extent), disc, QRectF(disc.rect()));
    p.restore();
}

void RecordButton::paintIcon(QPainter &p) const
{
    // The two symbols cross-fade as one replaces the other.
    const qreal look = qBound<qreal>(0, m_iconLook.value(), 1);
    const Shadow shadow{at(Qt::black, 0.12), 4, QPointF(0, 2)};
    auto paintShape = [&](const QPainterPath &shape, qreal opacity) {
        if (opacity <= 0)
            return;
        p.save();
        p.setOpacity(opacity);
        Paint::shadow(p, shape, shadow);
        p.fillPath(shape, Qt::white);
        p.restore();
    };
    QPainterPath dot;
    dot.addEllipse(circle(44));
    paintShape(dot, 1 - look);
    paintShape(Paint::roundedRect(circle(34), 8), look);
}

void RecordButton::mouseMoveEvent(QMouseEvent *event)
{
    QAbstractButton::mouseMoveEvent(event);
    setHovering(hitButton(event->position().toPoint()));
}

void RecordButton::leaveEvent(QEvent *event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void RecordButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_scale.animateTo(hovering ? kHoverScale : 1.0, Motion::spring<350, 700>());
}

void RecordButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    // Every appearance starts the rotation and breathing from the beginning.
    m_clock.stop();
    m_clock.start();
}

void RecordButton::hideEvent(QHideEvent *event)
{
    m_clock.stop();
    m_hovering = false;
    m_scale.setValue(1.0);
    QAbstractButton::hideEvent(event);
}
