/*
 * Draws a rotating arc. A looping animation runs from 0 to 360 degrees every turnMs, and each
 * value change repaints the widget. paintEvent hands the current angle to the static paintArc,
 * which other widgets can also call. showEvent starts the loop and hideEvent stops it, so nothing
 * ticks while the spinner is hidden.
 */
#include "ui/kit/Spinner.h"

#include <QPainter>

namespace {
constexpr qreal kArcFraction = 0.72;
}

Spinner::Spinner(QWidget *parent, int diameter) : QWidget(parent), m_diameter(diameter)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_rotation.setStartValue(0.0);
    m_rotation.setEndValue(360.0);
    m_rotation.setDuration(turnMs);
    // A loop count of -1 repeats without end, until hideEvent stops it.
    m_rotation.setLoopCount(-1);
    connect(&m_rotation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void Spinner::setInk(const Ink &ink)
{
    m_ink = ink;
    update();
}

QSize Spinner::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void Spinner::paintArc(QPainter &painter, const QRectF &box, const QColor &color, qreal angle)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is an eighth of the box's shorter side, never below 1.5; a 16 box gives a 2 pen and
    // a 14 circle. Shrinking the circle by one pen width keeps the stroke and its round caps
    // inside the box.
    const qreal pen = qMax(1.5, qMin(box.width(), box.height()) / 8.0);
    const qreal side = qMin(box.width(), box.height()) - pen;
    QRectF arc(0, 0, side, side);
    arc.moveCenter(box.center());
    QPen stroke(color, pen);
    stroke.setCapStyle(Qt::RoundCap);
    painter.setPen(stroke);
    // drawArc measures in sixteenths of a degree: the arc spans 0.72 × 360 = 259.2 degrees, which
    // is -4147 after truncation.
    painter.setBrush(Qt::NoBrush);
    // Negative spans run clockwise, as a spinner turns.
    painter.drawArc(arc, int(-angle * 16), int(-kArcFraction * 360 * 16));
    painter.restore();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintArc(p, QRectF(rect()), m_ink.resolve(palette()), m_rotation.currentValue().toReal());
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_rotation.start();
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_rotation.stop();
    QWidget::hideEvent(event);
}
