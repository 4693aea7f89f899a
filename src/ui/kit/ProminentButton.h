#pragma once

#include "ui/kit/KeyboardFocus.h"

#include <QAbstractButton>

class Spinner;

// The platform's bordered-prominent push button: white text on an accent-blue rounded rectangle.
// While busy a small white spinner takes the place of the text. Unlike the gradient button it
// looks disabled when it is: the whole button fades.
class ProminentButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr qreal disabledOpacity = 0.5;
    static constexpr int cornerRadius = 5;

    explicit ProminentButton(const QString &text = {}, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // The spinner turns while busy and shown.
    bool isSpinning() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Spinner *m_spinner;
    bool m_busy = false;
    KeyboardFocus m_focus{this};
};
