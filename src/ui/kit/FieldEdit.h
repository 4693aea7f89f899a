#pragma once

#include <QLineEdit>

// The single-line field of the account screens: frameless, padded 10, on a rounded rectangle of
// radius 8. Return does nothing unless the screen connects returnPressed.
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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Fill m_fill;
};
