/*
 * Renders named SVG symbols from the kit's resources in any brush. Each symbol's renderer is
 * loaded once and kept. Its shape is drawn as an alpha mask at device pixels, then recoloured with
 * SourceIn so that only the brush shows through. Square requests with a solid brush go through
 * pixmap, which caches them in QPixmapCache; gradients and other shapes are rendered afresh each
 * time. paintVariableColor drives the same mask layer by layer to animate a sweep,
 * SymbolIconEngine puts paint and pixmap behind QIcon, and the app icon is rendered at fixed sizes
 * up to a limit.
 */
#include "ui/kit/Symbols.h"

#include <QDir>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>
#include <functional>
#include <memory>

// Outside any namespace, as Q_INIT_RESOURCE requires: a static library's resources are only
// registered when something refers to them.
static void initKitResources()
{
    // The static is initialised once, on the first call, so the resources are registered only
    // once, however often this runs.
    static const bool done = [] {
        Q_INIT_RESOURCE(kit);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

const QString kSymbolDir = QStringLiteral(":/symbols/");
const QString kAppIcon = QStringLiteral(":/app/vantrell.svg");
constexpr qreal kDimmedLayer = 0.3;

QString layerId(int layer)
{
    return QStringLiteral("layer%1").arg(layer);
}

// Renderers are loaded once per symbol; painting happens on the main thread only.
QSvgRenderer *renderer(const QString &name)
{
    // Renderers are kept for the program's lifetime, so the raw pointers handed out stay valid.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> loaded;
    // The names already reported, so that each missing symbol warns once, not on every paint.
    static QSet<QString> warned;
    initKitResources();
    if (auto it = loaded.constFind(name); it != loaded.constEnd())
        return it->get();
    const QString file = kSymbolDir + name + QStringLiteral(".svg");
    auto svg = QFile::exists(file) ? std::make_shared<QSvgRenderer>(file) : nullptr;
    // Failures are not stored in loaded, so later calls try the file again but stay silent.
    if (!svg || !svg->isValid()) {
        if (!warned.contains(name)) {
            warned.insert(name);
            qWarning("Symbols: no symbol named \"%s\"", qPrintable(name));
        }
        return nullptr;
    }
    loaded.insert(name, svg);
    return svg.get();
}

// The symbol's shape in black at pixels (device pixels); its layers at the given opacities when
// there are any.
QImage mask(QSvgRenderer *svg, QSize pixels, const std::function<qreal(int)> &layerOpacity = {}, int layers = 0)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF target(QPointF(0, 0), QSizeF(pixels));
    if (!layerOpacity || layers == 0) {
        svg->render(&p, target);
    } else {
        // Maps the view box onto the target so each layer lands where a full render would put it;
        // a 24 view box drawn into 48 pixels scales by 2.
        const QRectF box = svg->viewBoxF();
        const QTransform toTarget = QTransform::fromTranslate(-box.left(), -box.top())
            * QTransform::fromScale(target.width() / box.width(), target.height() / box.height());
        for (int layer = 1; layer <= layers; ++layer) {
            const QString id = layerId(layer);
            // Each layer is drawn alone at its own opacity; anything outside the layer elements is
            // not drawn.
            p.setOpacity(layerOpacity(layer));
            svg->render(&p, id, toTarget.mapRect(svg->boundsOnElement(id)));
        }
    }
    p.end();
    return image;
}

void fill(QImage &image, const QBrush &brush, const QTransform &brushSpace)
{
    QPainter p(&image);
    // SourceIn keeps the mask's alpha and takes the colour from the brush, so transparent pixels
    // stay transparent.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.setTransform(brushSpace);
    // The image rectangle is mapped back into brush space, so the fill covers the whole image
    // after the transform and a gradient lies in the caller's coordinates.
    p.fillRect(brushSpace.inverted().mapRect(QRectF(image.rect())), brush);
}

QSize devicePixels(const QSizeF &size, qreal dpr)
{
    // Rounds up and never goes below 1, so fractional or tiny sizes still give a valid image: 10.2
    // at a ratio of 2 gives 21.
    return QSize(qMax(1, int(std::ceil(size.width() * dpr))), qMax(1, int(std::ceil(size.height() * dpr))));
}

class SymbolIconEngine : public QIconEngine
{
public:
    SymbolIconEngine(QString name, QColor color) : m_name(std::move(name)), m_color(color) {}

    // The symbol takes the largest centred square of rect, so an icon is never stretched.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const int edge = qMin(rect.width(), rect.height());
        QRectF square(0, 0, edge, edge);
        square.moveCenter(QRectF(rect).center());
        Symbols::paint(*painter, square, m_name, colorFor(mode));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        return Symbols::pixmap(m_name, qMin(size.width(), size.height()), colorFor(mode), scale);
    }

    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_color); }
    QString key() const override { return QStringLiteral("VantrellSymbol"); }
    // An icon for an unknown name reports itself null.
    bool isNull() override { return !Symbols::contains(m_name); }

private:
    QColor colorFor(QIcon::Mode mode) const
    {
        QColor c = m_color;
        // Disabled icons keep their colour at 35% of its alpha; every other mode uses the colour
        // as given.
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.35f);
        return c;
    }

    QString m_name;
    QColor m_color;
};

}

QStringList Symbols::names()
{
    initKitResources();
    QStringList result;
    // Sorted by name; chopped(4) drops the ".svg" suffix.
    const QStringList files = QDir(kSymbolDir).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        result << file.chopped(4);
    return result;
}

bool Symbols::contains(const QString &name)
{
    initKitResources();
    // Checks only that the file exists, not that it parses; renderer may still refuse it.
    return QFile::exists(kSymbolDir + name + QStringLiteral(".svg"));
}

int Symbols::boxFor(int fontPixelSize)
{
    // A symbol box is 1.2 times the font's pixel size, rounded: 13 gives 16.
    return int(std::lround(fontPixelSize * 1.2));
}

QPixmap Symbols::pixmap(const QString &name, int size, const QBrush &brush, qreal devicePixelRatio)
{
    QSvgRenderer *svg = renderer(name);
    if (!svg || size <= 0)
        return {};
    // Only solid brushes are cached, because the key records just the brush's colour, which cannot
    // tell two gradients apart.
    const bool solid = brush.style() == Qt::SolidPattern;
    // Name, size, device ratio and the ARGB colour in hex each get their own part of the key, so
    // every combination is its own entry.
    const QString key = QStringLiteral("vantrell-symbol:%1:%2:%3:%4")
                            .arg(name)
                            .arg(size)
                            .arg(devicePixelRatio)
                            .arg(brush.color().rgba(), 0, 16);
    QPixmap cached;
    if (solid && QPixmapCache::find(key, &cached))
        return cached;

    QImage image = mask(svg, devicePixels(QSizeF(size, size), devicePixelRatio));
    // The brush is scaled by the device ratio, so its coordinates stay in logical pixels.
    fill(image, brush, QTransform::fromScale(devicePixelRatio, devicePixelRatio));
    // Setting the ratio makes the pixmap draw at its logical size.
    image.setDevicePixelRatio(devicePixelRatio);
    QPixmap result = QPixmap::fromImage(std::move(image));
    if (solid)
        QPixmapCache::insert(key, result);
    return result;
}

void Symbols::paint(QPainter &painter, const QRectF &rect, const QString &name, const QBrush &brush)
{
    if (rect.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Square rectangles with a solid brush reuse the cached pixmap; a 14.3 box asks for size 15,
    // and drawPixmap scales it back into rect.
    if (brush.style() == Qt::SolidPattern && qFuzzyCompare(rect.width(), rect.height())) {
        const QPixmap pm = pixmap(name, int(std::ceil(rect.width())), brush, dpr);
        if (!pm.isNull())
            painter.drawPixmap(rect, pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
        return;
    }
    QSvgRenderer *svg = renderer(name);
    if (!svg)
        return;
    QImage image = mask(svg, devicePixels(rect.size(), dpr));
    // Brush space starts at rect's corner, so a gradient given in painter coordinates lines up
    // with the symbol.
    fill(image, brush, QTransform::fromTranslate(-rect.left(), -rect.top()) * QTransform::fromScale(dpr, dpr));
    painter.drawImage(rect, image);
}

QIcon Symbols::icon(const QString &name, const QColor &color)
{
    return QIcon(new SymbolIconEngine(name, color));
}

int Symbols::layerCount(const QString &name)
{
    QSvgRenderer *svg = renderer(name);
    int count = 0;
    // Layers are counted from layer1 upward and stop at the first gap; an unknown symbol counts 0.
    while (svg && svg->elementExists(layerId(count + 1)))
        ++count;
    return count;
}

void Symbols::paintVariableColor(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
                                 qreal phase)
{
    const int layers = layerCount(name);
    QSvgRenderer *svg = renderer(name);
    // Without layers, or for an unknown name or an empty rect, the plain symbol is drawn in one
    // colour.
    if (!svg || layers == 0 || rect.isEmpty()) {
        paint(painter, rect, name, color);
        return;
    }
    // The lit position sweeps across the layers and one step beyond, so the cycle ends all dim.
    const qreal position = (phase - std::floor(phase)) * (layers + 1) + 0.5;
    // With 3 layers and a phase of 0.25, the position is 1.5: layers 1 and 2 are each 0.5 away and
    // lit to 0.65, and layer 3 is 1.5 away and stays at 0.3.
    auto opacity = [&](int layer) {
        const qreal distance = std::abs(position - layer);
        // A cosine bump one layer wide on each side: 1 at the lit position, falling to 0 at
        // distance 1 and beyond.
        const qreal lit = distance < 1 ? 0.5 + 0.5 * std::cos(distance * M_PI) : 0;
        return kDimmedLayer + (1 - kDimmedLayer) * lit;
    };
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Never cached, because the opacities change with every phase.
    QImage image = mask(svg, devicePixels(rect.size(), dpr), opacity, layers);
    // A solid colour fills the same wherever it lies, so no brush transform is needed.
    fill(image, color, QTransform());
    painter.drawImage(rect, image);
}

QIcon Symbols::appIcon(int largestSize)
{
    return appIcon(appIconImages(largestSize));
}

QList<QImage> Symbols::appIconImages(int largestSize)
{
    initKitResources();
    QSvgRenderer svg(kAppIcon);
    QList<QImage> images;
    // An unreadable icon file yields an empty list, and appIcon then returns an icon with no
    // pixmaps.
    if (!svg.isValid())
        return images;
    // The sizes ascend, so the loop stops at the first one above largestSize; a limit below 16
    // yields no images.
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        if (size > largestSize)
            break;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, size, size));
        p.end();
        images.append(std::move(image));
    }
    return images;
}

QIcon Symbols::appIcon(const QList<QImage> &images)
{
    QIcon icon;
    for (const QImage &image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}
