#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

// A symbol in the accent gradient over a soft round glow: the pictures of the setup steps, and
// the stand-in for the application icon where there is none.
class SymbolHalo : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        // The glow's circle; the glow fades from its colour at startRadius to clear at its edge.
        int diameter = 100;
        QColor glow;
        qreal startRadius = 10;
        QString symbol;
        // "the system font at size N"
        int symbolSize = 40;
    };

    explicit SymbolHalo(const Look &look, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    static void paint(QPainter &painter, const QPointF &centre, const Look &look);

    QSize sizeHint() const override { return {m_look.diameter, m_look.diameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};
