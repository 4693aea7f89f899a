/*
 * Turns its widget's Enter, Leave and Hide events into one hovered flag; each real change repaints
 * the widget and emits hoveredChanged.
 */
#include "ui/kit/HoverTracker.h"

#include <QEvent>
#include <QWidget>

HoverTracker::HoverTracker(QWidget *widget) : QObject(widget), m_widget(widget)
{
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(this);
}

bool HoverTracker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget) {
        switch (event->type()) {
        case QEvent::Enter:
            setHovered(true);
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            setHovered(false);
            break;
        default:
            break;
        }
    }
    // Never consumes the event, so the widget still receives Enter, Leave and Hide itself.
    return QObject::eventFilter(watched, event);
}

void HoverTracker::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_widget->update();
    emit hoveredChanged(hovered);
}
