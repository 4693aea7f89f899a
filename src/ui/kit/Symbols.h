#pragma once

#include <QBrush>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// Our own monochrome symbols, one per symbol name the screens use ("waveform", "gearshape",
// "person.circle", ...), drawn in a 24-unit square and filled with any colour or gradient when
// painted. Unknown names paint nothing and warn once.
class Symbols
{
public:
    Symbols() = delete;

    static QStringList names();
    static bool contains(const QString &name);

    // The box for a symbol "in a font of size N": symbols fill most of their box, glyphs do not.
    static int boxFor(int fontPixelSize);

    // The symbol in a size × size box, filled with brush: a colour, or a gradient in the box's own
    // coordinates (0 to size). Coloured pixmaps are cached.
    static QPixmap pixmap(const QString &name, int size, const QBrush &brush, qreal devicePixelRatio = 1.0);
    // The symbol drawn into rect, filled with brush; a gradient is taken in the painter's
    // coordinates, so one gradient can run across a symbol and its neighbours.
    static void paint(QPainter &painter, const QRectF &rect, const QString &name, const QBrush &brush);
    // For tool buttons and menus: renders at whatever size is asked, in color.
    static QIcon icon(const QString &name, const QColor &color);

    // Symbols whose parts light up in turn ("waveform" while recording) have numbered layers.
    static int layerCount(const QString &name);
    // The layers lit one after another as phase runs from 0 to 1, the others dimmed; a symbol
    // without layers is painted whole.
    static void paintVariableColor(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
                                   qreal phase);

    // The application icon, in full colour, drawn at the sizes a desktop asks for, up to
    // `largestSize` (16 to 512).
    static QIcon appIcon(int largestSize = 512);
    // The same drawings as images: safe on any thread once the application object exists.
    static QList<QImage> appIconImages(int largestSize = 512);
    static QIcon appIcon(const QList<QImage> &images);
};
