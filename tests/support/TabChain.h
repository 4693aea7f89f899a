#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class QLineEdit;
class QWidget;

namespace vantrell::test {

// Drives the keyboard's focus through a window as a user does, and compares where it goes with
// where the eye goes. The window must be shown and active.
class TabChain
{
public:
    TabChain() = delete;

    // The controls Tab reaches once round the window, pressing the real key: from the control
    // that has the focus (the first one Tab reaches when none has), which comes first. Empty when
    // the round does not come back to its start within limit presses.
    static QList<QWidget *> walk(QWidget *window, int limit = 200);

    // The controls as the eye reads them, by where they are on screen: region by region in the
    // given order (a control inside none of them comes last); within a region line by line from
    // the top, and leading to trailing within a line. A line is the controls whose middles lie
    // within the height of the line's topmost control.
    static QList<QWidget *> readingOrder(const QList<QWidget *> &controls, const QList<QWidget *> &regions = {});

    // A round turned to start with first.
    static QList<QWidget *> startingAt(const QList<QWidget *> &round, QWidget *first);

    // Object name, else text, else class: for telling controls apart in messages.
    static QString name(const QWidget *control);
    static QStringList names(const QList<QWidget *> &controls);

    // The controls that do not show that they hold the focus: given the focus (as Tab gives it,
    // unless told otherwise), fewer than a handful of pixels around each stand apart (a contrast
    // of 2:1 or more) from the same pixels without the focus. A text field shows its caret (and,
    // reached by Tab, its text selected): set the cursor flash time to 0 first, so the caret
    // stays on.
    static QStringList withoutVisibleFocus(QWidget *window, const QList<QWidget *> &controls,
                                           Qt::FocusReason reason = Qt::TabFocusReason);

    // How a control's ring stands out, as focus indicators must (3:1 or more, both): given the
    // focus as Tab gives it, at the middle of each side of the control, the ring's pixel (the one
    // beyond the control that changed most, or where none did, the one just inside its edge)
    // against the control's own fill (just inside its edge; for a ring on the edge, the colour
    // most of the control shows), and against the ground: what that pixel shows without the focus
    // and what lies just beyond the ring. The least over the sides where a ring shows; sides counts them (0: no ring at all).
    // The pixels of the control itself (less its corners, which a round shape leaves to the
    // ground) that the focus changed come in glyphChanged. shape, in the control's coordinates,
    // is the part of it the ring goes round, when that is not the whole control. Without a
    // reason the focus is not given: the ring is the one the window shows now, however the
    // control came to hold the focus (or not). Either way the control has lost the focus afterwards.
    struct RingContrast
    {
        qreal againstFill = 0;
        qreal againstGround = 0;
        int sides = 0;
        int glyphChanged = 0;
    };
    static RingContrast ringContrast(QWidget *window, QWidget *control, const QRect &shape = {},
                                     std::optional<Qt::FocusReason> reason = Qt::TabFocusReason);

    // What a ring is held to besides the ground: the control's fill (a bare glyph or a field
    // without a fill has none), its own pixels left alone (a text field shows its caret and
    // selects its text), and how the focus comes (none: as the window holds it now).
    struct RingRules
    {
        bool againstFill = true;
        bool controlUnchanged = true;
        QRect shape = {};
        std::optional<Qt::FocusReason> reason = Qt::TabFocusReason;
    };
    // Empty when the control's ring stands out on all four sides, 3:1 or more against what the
    // rules hold it to; else the control's name and the figures.
    static QString ringFault(QWidget *window, QWidget *control, const RingRules &rules);
    static QString ringFault(QWidget *window, QWidget *control) { return ringFault(window, control, RingRules{}); }

    // Whether a text field shows its caret as the window holds it now: enough pixels where the
    // caret stands differ from the field drawn read-only, which draws none. Set the cursor flash
    // time to 0 first, so the caret stays on.
    static bool showsCaret(QLineEdit *field);

    // All of it for one screen: Tab goes round window through exactly the expected controls, in
    // their order from the first; that order is the reading order of the controls (but for those
    // that a rule puts elsewhere: a destructive button last); and each shows its focus. What
    // differs, a line each; empty when all agrees.
    static QStringList verify(QWidget *window, const QList<QWidget *> &expected, const QList<QWidget *> &regions = {},
                              const QList<QWidget *> &placedByRule = {});
};

}
