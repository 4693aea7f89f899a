#pragma once

#include <QColor>
#include <QList>
#include <QObject>

class QPalette;
class QWidget;

// How a control meets the keyboard. It tells whether the control shows that it holds the focus:
// while it has the focus and the user works it from the keyboard (the focus came by Tab, Backtab
// or a shortcut, or came otherwise while the last thing the user pressed was a key, as in a sheet
// opened with Space, or a key went to the control since), and not after a click. Create one with
// the control; it repaints the control, or the widget that draws the ring for it, whenever that
// changes. On a button it also makes Return and Enter press the button, as Space does.
class KeyboardFocus : public QObject
{
    Q_OBJECT

public:
    // The ring's line, drawn inside the control's shape or just outside it.
    static constexpr qreal ringWidth = 2;

    explicit KeyboardFocus(QWidget *widget, QWidget *painter = nullptr);

    bool showsRing() const;

    // For a widget with or without a tracker of its own (the style's focus frames).
    static bool showsRing(const QWidget *widget);
    // Whether the last press of the user was a key rather than the pointer.
    static bool keyboardInUse();

    // The ring's colour over what lies under it: the palette's highlight where that stands out,
    // else white where that does (the accent gradient, the red of a recording), else black.
    // Translucent colours count as laid over the palette's window colour.
    static QColor ringColor(const QPalette &palette, const QList<QColor> &under);
    static QColor ringColor(const QPalette &palette);
    // How much two colours stand apart: the ratio of their relative luminances, from 1 to 21.
    static qreal contrast(const QColor &a, const QColor &b);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setShown(bool shown);

    QWidget *m_widget;
    QWidget *m_painter;
    bool m_shown = false;
};
