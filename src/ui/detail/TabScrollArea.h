#pragma once

#include <QScrollArea>

// The vertical scroll view of a detail tab: no frame, no fill of its own, the content as wide as
// the view and as tall as it needs for that width.
class TabScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit TabScrollArea(QWidget *content, QWidget *parent = nullptr);
};
