#pragma once

#include "ui/kit/Ink.h"

#include <QVariantAnimation>
#include <QWidget>

// The indeterminate progress indicator: a rotating arc. It turns only while it is shown.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    // 16 is the small control size.
    explicit Spinner(QWidget *parent = nullptr, int diameter = 16);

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
