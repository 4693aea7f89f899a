/*
 * Sets up a frameless, vertical-only scroll area with no fill, whose content is resized to the
 * viewport.
 */
#include "ui/detail/TabScrollArea.h"

TabScrollArea::TabScrollArea(QWidget *content, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    setWidget(content);
}
