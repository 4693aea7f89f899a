#pragma once

#include "ui/kit/Paint.h"

#include <QWidget>

class QPainter;

// A card of the admin panel: a rounded rectangle filled white in light mode and white at 0.04 in
// dark mode. Its faint shadow (light mode only) falls outside the card, where the card cannot
// paint: the widget the cards lie on paints it with paintShadow.
class AdminCard : public QWidget
{
    Q_OBJECT

public:
    AdminCard(qreal cornerRadius, qreal shadowRadius, QWidget *parent = nullptr);

    static QColor fill(const QPalette &palette);
    // Paints this card's shadow on base, an ancestor of the card, through painter.
    void paintShadow(QPainter &painter, const QWidget *base) const;
    // What the shadow of a card lying on area covers, the card included.
    QRect shadowArea(const QRect &area) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shadow shadow() const;

    qreal m_radius;
    qreal m_shadowRadius;
};
