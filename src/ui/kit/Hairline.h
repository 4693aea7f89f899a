#pragma once

#include <QWidget>

// A one-pixel divider line across the full width.
class Hairline : public QWidget
{
    Q_OBJECT

public:
    explicit Hairline(QWidget *parent = nullptr);

    static QColor color(const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;
};
