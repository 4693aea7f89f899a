#include "ui/kit/KeyboardFocus.h"

#include <QFocusEvent>
#include <QWidget>

KeyboardFocus::KeyboardFocus(QWidget *widget, QWidget *painter)
    : QObject(widget), m_widget(widget), m_painter(painter ? painter : widget)
{
    widget->installEventFilter(this);
}

bool KeyboardFocus::showsRing() const
{
    return m_fromKeyboard && m_widget->hasFocus();
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        m_fromKeyboard =
            event->type() == QEvent::FocusIn && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
        m_painter->update();
    }
    return QObject::eventFilter(watched, event);
}
