#include "ui/kit/Spinner.h"

#include <QPainter>

namespace {
constexpr int kTurnMs = 900;
constexpr qreal kArcFraction = 0.72;
}

Spinner::Spinner(QWidget *parent, int diameter) : QWidget(parent), m_diameter(diameter)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_rotation.setStartValue(0.0);
    m_rotation.setEndValue(360.0);
    m_rotation.setDuration(kTurnMs);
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

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax(1.5, m_diameter / 8.0);
    const qreal side = qMin(width(), height()) - pen;
    QRectF arc(0, 0, side, side);
    arc.moveCenter(QRectF(rect()).center());
    QPen stroke(m_ink.resolve(palette()), pen);
    stroke.setCapStyle(Qt::RoundCap);
    p.setPen(stroke);
    const qreal angle = m_rotation.currentValue().toReal();
    // Negative spans run clockwise, as a spinner turns.
    p.drawArc(arc, int(-angle * 16), int(-kArcFraction * 360 * 16));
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
