#include "app/record/RecordButton.h"

#include "app/record/ColorMix.h"
#include "model/L10n.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/Theme.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QWindow>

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
// Room around the idle ring's line and around the symbols with their shadows.
constexpr qreal kIdleRingExtent = kIdleRingDiameter / 2 + 3;
constexpr qreal kIconExtent = 30;
// Qt's raster painting hands every fill of about 100 runs of pixels or more to its thread pool
// and waits for it; for the little an idle frame paints, the handoff costs more than the fill.
// At rest the idle look is copies of layers painted before, one run a row: painted in strips of
// fewer rows, its frames stay on the window's thread.
constexpr int kStripRows = 30;
// Around the disc, clear of it also while it is scaled up under the pointer, and inside the rings.
constexpr qreal kFocusRingDiameter = RecordButton::buttonSize + 12;
// The idle breathing and turning move by about one colour level or one pixel in this time:
// more frames a second would show no difference.
constexpr qreal kIdleFrameSeconds = 0.08;
// A frame's timer may fire a little early.
constexpr qreal kFrameSlack = 0.01;
// While recording or changing look: every frame of the screen.
constexpr int kFrameMs = 16;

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

// Rows of a repaint in strips of kStripRows, each called with the painter clipped to it; or the
// whole region at once, where strokes are painted (the arcs, a look changing): they would be
// traced again for every strip.
void inStrips(QPainter &p, const QRegion &region, bool strips, const std::function<void(const QRegion &)> &paint)
{
    if (!strips) {
        paint(region);
        return;
    }
    for (const QRect &r : region) {
        for (int top = r.top(); top <= r.bottom(); top += kStripRows) {
            const QRect strip(r.left(), top, r.width(), qMin(kStripRows, r.bottom() + 1 - top));
            p.setClipRect(strip);
            paint(strip);
        }
    }
}

// The square of the rings. Given a backdrop it paints the button's layers over it there and is
// opaque: what lies under it, the button included, does not paint there too. Qt then repaints it
// only when it is asked to, which the button does whenever it repaints that part.
class RingSquare : public QWidget
{
public:
    RingSquare(QWidget *button, std::function<void(QPainter &, const QRegion &)> paint, std::function<bool()> strips)
        : QWidget(button), m_paint(std::move(paint)), m_strips(std::move(strips))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void setOpaque(bool opaque)
    {
        setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        m_opaque = opaque;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_opaque)
            return;
        QPainter p(this);
        // In the button's coordinates, as the button paints.
        p.translate(-pos());
        inStrips(p, event->region().translated(pos()), m_strips(), [&](const QRegion &part) { m_paint(p, part); });
    }

private:
    std::function<void(QPainter &, const QRegion &)> m_paint;
    std::function<bool()> m_strips;
    bool m_opaque = false;
};

}

RecordButton::RecordButton(QWidget *parent)
    : QAbstractButton(parent),
      m_ringSquare(new RingSquare(
          this,
          [this](QPainter &p, const QRegion &region) {
              for (const QRect &r : region)
                  m_backdrop(p, r);
              paintLayers(p, region);
          },
          [this] { return isAtRest(); }))
{
    // The keyboard reaches it; a click does not leave a ring on it.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());

    // Named, so a test can stop the frames and step the clock itself. The clock never runs
    // on its own: the frames move it.
    m_clock.setParent(this);
    m_clock.setObjectName(u"clock"_s);
    m_clock.setStartValue(0.0);
    m_clock.setEndValue(kClockSeconds);
    m_clock.setDuration(int(kClockSeconds * 1000));
    m_clock.setLoopCount(-1);
    connect(&m_clock, &QVariantAnimation::valueChanged, this, &RecordButton::onTick);
    m_frames.setParent(this);
    m_frames.setObjectName(u"frames"_s);
    m_frames.setSingleShot(true);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &RecordButton::advanceClock);

    connect(&m_level, &AnimatedValue::valueChanged, this, [this] {
        // The level ring shows only while recording.
        if (m_recording)
            refresh(ringArea());
    });
    for (AnimatedValue *value : {&m_scale, &m_glowLook, &m_iconLook})
        connect(value, &AnimatedValue::valueChanged, this, qOverload<>(&RecordButton::refresh));
    m_ringSquare->setGeometry(ringSquare());
    Retranslate::bind(this);
}

void RecordButton::setBackdrop(Backdrop backdrop)
{
    m_backdrop = std::move(backdrop);
    static_cast<RingSquare *>(m_ringSquare)->setOpaque(bool(m_backdrop));
    refresh();
}

void RecordButton::refresh()
{
    update();
    if (m_backdrop)
        m_ringSquare->update();
}

void RecordButton::refresh(const QRegion &region)
{
    update(region);
    if (m_backdrop)
        m_ringSquare->update(region.translated(-m_ringSquare->pos()));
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
    // The new look moves every frame from now on.
    if (m_clockSince.isValid())
        m_frames.start(kFrameMs);
    refresh();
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
    const qreal rising =
        cycle <= kBreathSeconds ? cycle / kBreathSeconds : (2 * kBreathSeconds - cycle) / kBreathSeconds;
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

RecordButton::IdleFrame RecordButton::idleFrameAt(qreal seconds)
{
    const qreal phase = glowPhaseAt(seconds);
    return {.glow = qRound(phase * glowSteps),
            .ringOpacity = qRound(phase * ringOpacitySteps),
            .ringAngle = ringAngleStep * qRound(idleRingRotation(ringRotationAt(seconds)) / ringAngleStep)};
}

QRect RecordButton::ringArea() const
{
    // The level ring as painted last is covered too: a ring that shrinks leaves nothing behind.
    const qreal level = qMax(m_level.value(), m_paintedLevel);
    const qreal diameter = qMax(kOuterArcDiameter, levelRingDiameter(level)) + 6;
    QRect area(0, 0, int(std::ceil(diameter)), int(std::ceil(diameter)));
    area.moveCenter(rect().center());
    return area.intersected(rect());
}

QRegion RecordButton::ringBand(qreal outerDiameter, qreal innerDiameter) const
{
    const QPointF centre = QRectF(rect()).center();
    QRectF outer(0, 0, outerDiameter, outerDiameter);
    outer.moveCenter(centre);
    // Whole pixels strictly inside the inner circle.
    const qreal side = innerDiameter / std::sqrt(2.0) - 2;
    QRectF inner(0, 0, side, side);
    inner.moveCenter(centre);
    const QRect innerPixels(QPoint(int(std::ceil(inner.left())), int(std::ceil(inner.top()))),
                            QPoint(int(std::floor(inner.right())) - 1, int(std::floor(inner.bottom())) - 1));
    return QRegion(outer.toAlignedRect().intersected(rect())).subtracted(QRegion(innerPixels));
}

QRegion RecordButton::recordingRings() const
{
    // The level ring never gets smaller than at level 0, inside the arcs.
    return ringBand(ringArea().width(), levelRingDiameter(0) - 6);
}

QRect RecordButton::ringSquare() const
{
    QRect square(0, 0, int(kIdleRingDiameter) + 6, int(kIdleRingDiameter) + 6);
    square.moveCenter(rect().center());
    return square;
}

void RecordButton::updateIdleRing()
{
    if (m_backdrop)
        m_ringSquare->update();
    else
        update(ringSquare());
}

void RecordButton::startClock()
{
    m_clockHeld = 0;
    m_clockSince.start();
    m_clock.setCurrentTime(0);
    m_idleShownAt = 0;
    onTick();
    m_frames.start(kFrameMs);
}

void RecordButton::stopClock()
{
    if (m_clockSince.isValid())
        m_clockHeld += m_clockSince.elapsed();
    m_clockSince.invalidate();
    m_frames.stop();
}

void RecordButton::advanceClock()
{
    if (!m_clockSince.isValid())
        return;
    const qint64 period = qint64(kClockSeconds * 1000);
    m_clock.setCurrentTime(int((m_clockHeld + m_clockSince.elapsed()) % period));
    const bool everyFrame =
        m_recording || m_glowLook.isAnimating() || m_iconLook.isAnimating() || m_scale.isAnimating();
    m_frames.start(everyFrame ? kFrameMs : int(kIdleFrameSeconds * 1000));
}

void RecordButton::onTick()
{
    const qreal seconds = m_clock.currentValue().toReal();
    const qreal rotation = ringRotationAt(seconds);
    const IdleFrame idle = idleFrameAt(seconds);
    if (m_glowLook.isAnimating() || m_iconLook.isAnimating() || m_scale.isAnimating()) {
        m_rotation = rotation;
        m_idleFrame = idle;
        refresh();
    } else if (m_recording) {
        // The red glow stands still: only the turning arcs change.
        m_rotation = rotation;
        refresh(recordingRings());
    } else if (idle != m_idleFrame && std::abs(seconds - m_idleShownAt) >= kIdleFrameSeconds - kFrameSlack) {
        // The glow changes everywhere but only every few frames; the ring only around itself.
        m_idleShownAt = seconds;
        const bool glowChanged = idle.glow != m_idleFrame.glow;
        m_idleFrame = idle;
        if (glowChanged)
            refresh();
        else
            updateIdleRing();
    }
}

void RecordButton::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    inStrips(p, event->region(), isAtRest(), [&](const QRegion &part) { paintLayers(p, part); });
}

void RecordButton::paintLayers(QPainter &p, const QRegion &region) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(QRectF(rect()).center());

    paintGlow(p);
    paintDecoration(p);
    // The disc and the symbol lie inside the rings: a repaint of the rings alone skips the symbol.
    paintDisc(p);
    paintFocusRing(p);
    QRect symbol(0, 0, 60, 60);
    symbol.moveCenter(rect().center());
    if (region.intersects(symbol))
        paintIcon(p);
    p.restore();
}

void RecordButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_ringSquare->setGeometry(ringSquare());
}

const QPixmap &RecordButton::layer(Layer &cache, const QString &key, qreal extent,
                                   const std::function<void(QPainter &)> &paint) const
{
    const qreal ratio = devicePixelRatioF();
    const QString fullKey = key + u'@' + QString::number(ratio);
    if (cache.key == fullKey && !cache.pixmap.isNull())
        return cache.pixmap;
    // The record screen is made anew each time it is shown: the layers outlive it, so showing
    // it again does not paint them again.
    const QString sharedKey = u"RecordButton "_s + fullKey;
    cache.key = fullKey;
    if (!QPixmapCache::find(sharedKey, &cache.pixmap)) {
        const int side = int(std::ceil(2 * extent * ratio));
        cache.pixmap = QPixmap(side, side);
        cache.pixmap.setDevicePixelRatio(ratio);
        cache.pixmap.fill(Qt::transparent);
        QPainter p(&cache.pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(extent, extent);
        paint(p);
        p.end();
        QPixmapCache::insert(sharedKey, cache.pixmap);
    }
    return cache.pixmap;
}

void RecordButton::paintGlow(QPainter &p) const
{
    const qreal glowPhase = qreal(m_idleFrame.glow) / glowSteps;
    // The idle glow is painted at its strongest and drawn fainter as it breathes; between the two
    // looks the glows cross-fade.
    constexpr qreal extent = kGlowDiameter / 2 + 1;
    const QRectF box(-extent, -extent, 2 * extent, 2 * extent);
    const qreal look = qBound<qreal>(0, m_glowLook.value(), 1);
    p.save();
    if (look < 1) {
        const QColor purple = at(Theme::accentPurple(), idleGlowOpacity(1));
        const QPixmap &glow = layer(m_idleGlow, u"glow "_s + purple.name(QColor::HexArgb), extent, [&](QPainter &g) {
            Paint::radialGlow(g, QPointF(0, 0), purple, kGlowStartRadius, kGlowDiameter / 2);
        });
        p.setOpacity((1 - look) * idleGlowOpacity(glowPhase) / idleGlowOpacity(1));
        p.drawPixmap(box, glow, QRectF(glow.rect()));
    }
    if (look > 0) {
        const QColor red = at(Theme::system(SystemColor::red, palette()), 0.18);
        const QPixmap &glow = layer(m_recordingGlow, u"glow "_s + red.name(QColor::HexArgb), extent, [&](QPainter &g) {
            Paint::radialGlow(g, QPointF(0, 0), red, kGlowStartRadius, kGlowDiameter / 2);
        });
        p.setOpacity(look);
        p.drawPixmap(box, glow, QRectF(glow.rect()));
    }
    p.restore();
}

void RecordButton::paintDecoration(QPainter &p) const
{
    const qreal rotation = m_rotation;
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
        m_paintedLevel = level;
        strokeRing(p, levelRingDiameter(level), 1.5, at(red, levelRingOpacity(level)));
    } else {
        // Turned to each of its few angles once, then only drawn: a stroke costs more than a copy.
        const int angle = m_idleFrame.ringAngle;
        const QPixmap &ring =
            layer(m_idleRing, u"idle ring "_s + QString::number(angle), kIdleRingExtent, [angle](QPainter &r) {
                const QColor purple = Theme::accentPurple();
                const QColor blue = Theme::accentBlue();
                r.rotate(angle);
                strokeRing(
                    r, kIdleRingDiameter, 1.5,
                    angularGradient(
                        {}, {at(purple, 0.22), at(blue, 0.12), at(purple, 0.06), at(blue, 0.22), at(purple, 0.22)}));
            });
        p.setOpacity(idleRingOpacity(qreal(m_idleFrame.ringOpacity) / ringOpacitySteps));
        p.drawPixmap(QRectF(-kIdleRingExtent, -kIdleRingExtent, 2 * kIdleRingExtent, 2 * kIdleRingExtent), ring,
                     QRectF(ring.rect()));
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
    const auto paintIcons = [look](QPainter &i) {
        const Shadow shadow{at(Qt::black, 0.12), 4, QPointF(0, 2)};
        auto paintShape = [&](const QPainterPath &shape, qreal opacity) {
            if (opacity <= 0)
                return;
            i.save();
            i.setOpacity(opacity);
            Paint::shadow(i, shape, shadow);
            i.fillPath(shape, Qt::white);
            i.restore();
        };
        QPainterPath dot;
        dot.addEllipse(circle(44));
        paintShape(dot, 1 - look);
        paintShape(Paint::roundedRect(circle(34), 8), look);
    };
    if (look != 0 && look != 1) {
        paintIcons(p);
        return;
    }
    // Either symbol at rest, with its shadow, painted once.
    const QPixmap &icon = layer(m_icon, u"icon "_s + QString::number(look), kIconExtent, paintIcons);
    p.drawPixmap(QRectF(-kIconExtent, -kIconExtent, 2 * kIconExtent, 2 * kIconExtent), icon, QRectF(icon.rect()));
}

void RecordButton::paintFocusRing(QPainter &p) const
{
    // Outside the disc, where a ring on the gradient would vanish: on the glow and the disc's
    // shadow, whose colour reaches about 0.4 there at its strongest. Under the pointer the disc
    // grows to a few pixels from the ring: apart from the disc too, where a colour can be both.
    if (!m_focus.showsRing())
        return;
    const QColor window = palette().color(QPalette::Window);
    const QList<QColor> around = m_recording
        ? QList<QColor>{Theme::recordingRedStart(), Theme::recordingRedEnd(),
                        Theme::laidOver(at(Theme::system(SystemColor::red, palette()), 0.5), window)}
        : QList<QColor>{Theme::accentPurple(), Theme::accentBlue(),
                        Theme::laidOver(at(Theme::accentPurple(), 0.4), window)};
    strokeRing(p, kFocusRingDiameter, KeyboardFocus::ringWidth, KeyboardFocus::ringColor(palette(), around));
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
    if (m_window != window()) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    // Every appearance starts the rotation and breathing from the beginning.
    startClock();
    followSheets();
}

void RecordButton::hideEvent(QHideEvent *event)
{
    // Also when the window is minimized: it then hides its widgets without their noticing.
    stopClock();
    m_hovering = false;
    m_scale.setValue(1.0);
    QAbstractButton::hideEvent(event);
}

bool RecordButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked))
        followSheets();
    return QAbstractButton::eventFilter(watched, event);
}

void RecordButton::followSheets()
{
    // The sheet shown last blocks its own window, or every window when it is application modal.
    const QWindow *own = window()->windowHandle();
    bool covered = false;
    if (const QWindow *sheet = QGuiApplication::modalWindow(); sheet && own && sheet != own) {
        covered = sheet->modality() == Qt::ApplicationModal;
        for (const QWindow *parent = sheet->transientParent(); parent && !covered; parent = parent->transientParent())
            covered = parent == own;
    }
    if (covered && m_clockSince.isValid()) {
        stopClock();
    } else if (!covered && !m_clockSince.isValid() && isVisible() && !window()->isMinimized()) {
        m_clockSince.start();
        advanceClock();
    }
}
