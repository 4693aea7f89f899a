#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>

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
    // Between a control and a ring drawn outside it: the ring stands apart from the control's
    // fill and from its glyph, so it never reads as the control's own edge.
    static constexpr qreal ringGap = 2;

    explicit KeyboardFocus(QWidget *widget, QWidget *painter = nullptr);
    ~KeyboardFocus() override;

    bool showsRing() const;

    // For a text field, which takes keys however the focus came: the ring shows whenever the
    // field has the focus, after a click too.
    void showWhileFocused();
    // A frameless text field's mark: a ring a gap outside it, shown while it has the focus, over
    // what lies around it (the window or a view's base, and any colours given).
    static KeyboardFocus *markField(QWidget *field, std::function<QList<QColor>()> ground = {});

    // Draws the ring outside the control, gap away from its edge, on a layer over the control's
    // parent: the control paints no ring of its own then. The ring follows the control's shape,
    // a rounded rectangle of radius (a circle or capsule where that is half its height or more),
    // in a colour that stands out from both the control's fill and what lies around it.
    void drawRingOutside(qreal radius, std::function<QList<QColor>()> fill, qreal gap = ringGap);

    // For a widget with or without a tracker of its own (the style's focus frames).
    static bool showsRing(const QWidget *widget);
    // Whether the last press of the user was a key rather than the pointer.
    static bool keyboardInUse();

    // The ring's colour over what lies under and beside it: the palette's highlight where it
    // stands out (3:1 against every colour, as focus indicators need), else white where that does
    // (the accent gradient, the red of a recording), else the highlight darkened until it does (a
    // light grey), else black or white, whichever stands out more. Translucent colours count as
    // laid over the palette's window colour.
    static QColor ringColor(const QPalette &palette, const QList<QColor> &under);
    static QColor ringColor(const QPalette &palette);
    // The colour of a ring drawn outside a control: as ringColor, over every colour of its fill
    // and of the ground around it (the window or a view's base).
    static QColor outsideRingColor(const QPalette &palette, const QList<QColor> &fill);
    // The rectangle a ring outside a control of that size takes, in the control's coordinates.
    static QRectF outsideRingRect(const QRectF &control, qreal gap = ringGap);
    // How much two colours stand apart: the ratio of their relative luminances, from 1 to 21.
    static qreal contrast(const QColor &a, const QColor &b);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setShown(bool shown);
    void placeOutsideRing();
    void placeOutsideRingOnce();

    QWidget *m_widget;
    QWidget *m_painter;
    bool m_shown = false;
    // Whether the ring showed when last told: it follows the focus as well as m_shown.
    bool m_ringShown = false;
    bool m_whileFocused = false;
    // The ring outside, made once it first shows, over the parent the control has then.
    bool m_ringOutside = false;
    // Showing the ring lays out its ancestors, which can move the control and ask for the ring's
    // place again: that asks the running placement to go round once more instead.
    bool m_placing = false;
    bool m_placeAgain = false;
    qreal m_outsideRadius = 0;
    qreal m_outsideGap = ringGap;
    std::function<QList<QColor>()> m_outsideFill;
    QPointer<QWidget> m_outside;
};
