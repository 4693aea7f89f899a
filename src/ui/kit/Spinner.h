#pragma once

#include "ui/kit/Ink.h"

#include <QVariantAnimation>
#include <QWidget>

class QPainter;

// The indeterminate progress indicator: a rotating arc. It turns only while it is shown.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    static constexpr int smallDiameter = 16;
    static constexpr int turnMs = 900;

    explicit Spinner(QWidget *parent = nullptr, int diameter = smallDiameter);

    // The arc inside box, turned by angle degrees: for widgets that draw a spinner themselves.
    static void paintArc(QPainter &painter, const QRectF &box, const QColor &color, qreal angle);

    void setInk(const Ink &ink);
    Ink ink() const { return m_ink; }
    bool isSpinning() const { return m_rotation.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation m_rotation;
    int m_diameter;
    Ink m_ink = Ink::secondary();
};
