#pragma once

#include <QObject>

class QWidget;

// Tells whether a widget holds the focus because the keyboard brought it there (Tab or
// Backtab), so it draws a focus ring then and not after a click. Create one with the widget; it
// repaints the widget, or the one that draws the ring for it, whenever that changes.
class KeyboardFocus : public QObject
{
    Q_OBJECT

public:
    explicit KeyboardFocus(QWidget *widget, QWidget *painter = nullptr);

    bool showsRing() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    QWidget *m_painter;
    bool m_fromKeyboard = false;
};
