#pragma once

#include <QLineEdit>

#include <functional>

class KeyboardFocus;

// The single-line field of the account screens: frameless, padded 10, on a rounded rectangle of
// radius 8, with a ring just inside its edge while it has the focus. Return does nothing unless
// the screen connects returnPressed.
class FieldEdit : public QLineEdit
{
    Q_OBJECT

public:
    enum class Fill {
        // Sign-in and sign-up: white at 0.06 in dark, black at 0.04 in light.
        translucent,
        // Profile and password: the quaternary style at 0.3.
        quaternary,
    };

    explicit FieldEdit(QWidget *parent = nullptr, Fill fill = Fill::translucent);

    void setFill(Fill fill);
    Fill fill() const { return m_fill; }
    static QColor fillColor(Fill fill, const QPalette &palette);
    // A tint the field lies on besides the window (a screen's glow), which its ring stands out from.
    void setGround(std::function<QColor()> tint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Fill m_fill;
    KeyboardFocus *m_focus;
    std::function<QColor()> m_ground;
};
