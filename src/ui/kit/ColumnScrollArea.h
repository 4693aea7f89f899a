#pragma once

#include <QScrollArea>

// A vertical scroll view of a detail tab or a sheet: no frame, no fill of its own, the content as
// wide as the view and as tall as it needs for that width.
class ColumnScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit ColumnScrollArea(QWidget *content, QWidget *parent = nullptr);
};
