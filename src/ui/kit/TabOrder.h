#pragma once

#include <QList>

class QWidget;

// The order in which Tab moves through the controls, where the order of creation does not give
// it: a control made later (a row added, a segment made once its text is known, a button moved
// into a layout) joins the end of its window's chain. The chain goes round, so the window's first
// control can only be made first: putting another after the last one changes nothing.
class TabOrder
{
public:
    TabOrder() = delete;

    // Each control right after the one before it; the first keeps its place. Null controls,
    // controls that Tab does not reach and controls not yet in the first one's window are left
    // out, so a list may name controls that come and go.
    static void chain(const QList<QWidget *> &controls);
    // The first control inside container that Tab would reach, in the order of its window's
    // chain; null when there is none.
    static QWidget *first(const QWidget *container);
};
