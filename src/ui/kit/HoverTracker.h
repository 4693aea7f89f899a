#pragma once

#include <QObject>

class QWidget;

// Tells whether the pointer is over a widget, for widgets of any base class (buttons, frames):
// create one with the widget and read isHovered() in paintEvent or follow hoveredChanged.
// Hiding the widget counts as leaving it, so a row or button that comes back starts unhovered.
class HoverTracker : public QObject
{
    Q_OBJECT

public:
    explicit HoverTracker(QWidget *widget);

    bool isHovered() const { return m_hovered; }

signals:
    void hoveredChanged(bool hovered);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHovered(bool hovered);

    QWidget *m_widget;
    bool m_hovered = false;
};
