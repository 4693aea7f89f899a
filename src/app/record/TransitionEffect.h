#pragma once

#include <QGraphicsEffect>

// How a widget enters and leaves: it fades, and may grow from a smaller scale about its centre.
// Fully present it draws its widget untouched, without the detour through an offscreen copy.
class TransitionEffect : public QGraphicsEffect
{
    Q_OBJECT

public:
    // minimumScale is the scale at which the widget starts to appear (1 for a plain fade).
    explicit TransitionEffect(qreal minimumScale = 1.0, QObject *parent = nullptr);

    // 0 gone, 1 fully present.
    void setPresence(qreal presence);
    qreal presence() const { return m_presence; }
    qreal scale() const;

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_minimumScale;
    qreal m_presence = 1.0;
};
