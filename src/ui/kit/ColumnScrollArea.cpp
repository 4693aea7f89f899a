#include "ui/kit/ColumnScrollArea.h"

#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Paint.h"

#include <QApplication>
#include <QPainter>

ColumnScrollArea::ColumnScrollArea(QWidget *content, QWidget *parent)
    : QScrollArea(parent), m_focus(new KeyboardFocus(this, viewport()))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setContent(content);
    followFocus(this);
}

void ColumnScrollArea::setContent(QWidget *content)
{
    setWidget(content);
    // After setWidget, which fills the content with the window colour: over the ring.
    content->setAutoFillBackground(false);
}

void ColumnScrollArea::followFocus(QScrollArea *area)
{
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget *, QWidget *now) {
        if (now && area->widget() && area->widget()->isAncestorOf(now))
            area->ensureWidgetVisible(now);
    });
}

void ColumnScrollArea::paintEvent(QPaintEvent *)
{
    // Painted on the viewport under the content, which leaves its edges free.
    if (!m_focus->showsRing())
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    Paint::strokeRoundedRectInside(p, QRectF(viewport()->rect()), 6, KeyboardFocus::ringWidth,
                                   KeyboardFocus::ringColor(palette()));
}
