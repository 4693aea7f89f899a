/*
 * Sets and reads Tab order: chain links the usable controls of a list pairwise through
 * QWidget::setTabOrder, and first walks a window's focus chain for the first reachable control
 * inside a container.
 */
#include "ui/kit/TabOrder.h"

#include <QWidget>

namespace {
bool isTabStop(const QWidget *widget)
{
    return widget && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}
}

void TabOrder::chain(const QList<QWidget *> &controls)
{
    QWidget *previous = nullptr;
    for (QWidget *control : controls) {
        // A skipped control leaves previous in place, so the chain continues past it.
        if (!isTabStop(control) || (previous && control->window() != previous->window()))
            continue;
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

QWidget *TabOrder::first(const QWidget *container)
{
    const QWidget *window = container->window();
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (isTabStop(w) && container->isAncestorOf(w) && w->isVisibleTo(container) && w->isEnabled())
            return w;
    }
    return nullptr;
}
