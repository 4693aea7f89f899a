#pragma once

#include <QScrollArea>

class KeyboardFocus;

// A vertical scroll view of a detail tab or a sheet: no frame, no fill of its own, the content as
// wide as the view and as tall as it needs for that width. The control that holds the focus is
// kept in view, and while the view itself holds the focus from the keyboard (to scroll a text
// with the keys) a ring runs along its edge. A view whose content has controls of its own to
// move through needs no focus itself: take it away with setFocusPolicy(Qt::NoFocus).
class ColumnScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit ColumnScrollArea(QWidget *content, QWidget *parent = nullptr);

    // Replaces the content, which the view then scrolls; the old content is deleted.
    void setContent(QWidget *content);

    // Scrolls area whenever a control inside its content takes the focus, however it came there:
    // Tab from outside, Backtab round the end of the chain, a click or a program.
    static void followFocus(QScrollArea *area);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KeyboardFocus *m_focus;
};
