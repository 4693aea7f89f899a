#include "ui/kit/Paint.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Qt splits a fill of more than this many pixels across its global pool and waits for the parts;
// that pool keeps one thread (AppDelegate::limitPaintingThreads). A band this size fills on the
// thread that paints it, and the bands are painted side by side.
constexpr qsizetype kBandPixels = 32768;

// Threads that paint parts of one picture side by side.
QThreadPool *bandPool()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("painting bands"));
        return p;
    }();
    return pool;
}

// An 8-bit alpha image as the blur passes see it: its bits taken once, so passes on several
// threads never detach it.
struct AlphaPlane
{
    uchar *bits;
    qsizetype stride;
    int width;
    int height;

    uchar *row(int y) const { return bits + y * stride; }
};

// Runs pass(first, end) over [0, count) in parts side by side on the band pool; a small image is
// passed over on this thread.
void inParts(int count, qsizetype pixels, const std::function<void(int, int)> &pass)
{
    constexpr qsizetype kPartPixels = 16384;
    const int parts = int(std::clamp<qsizetype>(pixels / kPartPixels, 1, qMin(count, 16)));
    if (parts == 1) {
        pass(0, count);
        return;
    }
    QList<int> indices;
    for (int i = 0; i < parts; ++i)
        indices.append(i);
    QtConcurrent::blockingMap(bandPool(), indices, [&](int part) {
        pass(int(qsizetype(count) * part / parts), int(qsizetype(count) * (part + 1) / parts));
    });
}

// One box-blur pass along the rows first to end.
void boxBlurRows(const AlphaPlane &alpha, int radius, int first, int end)
{
    const int width = alpha.width;
    std::vector<uchar> line(size_t(width), 0);
    const int window = 2 * radius + 1;
    for (int y = first; y < end; ++y) {
        uchar *p = alpha.row(y);
        std::copy(p, p + width, line.begin());
        int sum = 0;
        for (int i = 0; i <= radius && i < width; ++i)
            sum += line[size_t(i)];
        for (int i = 0; i < width; ++i) {
            p[i] = uchar(sum / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < width ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
        }
    }
}

// One box-blur pass down the columns first to end. Walked a row at a time with a running sum for
// every column, so memory is read in order: column by column, every step would be a row apart.
void boxBlurColumns(const AlphaPlane &alpha, int radius, int first, int end)
{
    const int height = alpha.height;
    const int width = end - first;
    const int window = 2 * radius + 1;
    // The input rows the window still needs: a ring of window rows.
    std::vector<uchar> rows(size_t(window) * size_t(width), 0);
    std::vector<int> sums(size_t(width), 0);
    const auto stored = [&](int y) { return rows.data() + size_t(y % window) * size_t(width); };
    for (int y = 0; y <= radius && y < height; ++y) {
        const uchar *in = alpha.row(y) + first;
        for (int x = 0; x < width; ++x)
            sums[size_t(x)] += in[x];
    }
    for (int y = 0; y < height; ++y) {
        // Row y is overwritten now: keep it for the sums that still include it.
        uchar *p = alpha.row(y) + first;
        std::copy(p, p + width, stored(y));
        for (int x = 0; x < width; ++x)
            p[x] = uchar(sums[size_t(x)] / window);
        const int out = y - radius;
        const int in = y + radius + 1;
        if (in < height) {
            const uchar *add = alpha.row(in) + first;
            for (int x = 0; x < width; ++x)
                sums[size_t(x)] += add[x];
        }
        if (out >= 0) {
            const uchar *drop = stored(out);
            for (int x = 0; x < width; ++x)
                sums[size_t(x)] -= drop[x];
        }
    }
}

// Three box passes each way come close to a Gaussian of sigma. Each row of a pass, and each
// column, is blurred on its own: a large image in parts side by side.
void gaussianBlur(QImage &image, qreal sigma)
{
    const qreal width = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    const int radius = qMax(1, int(std::lround((width - 1) / 2)));
    const AlphaPlane alpha{image.bits(), image.bytesPerLine(), image.width(), image.height()};
    const qsizetype pixels = qsizetype(alpha.width) * alpha.height;
    for (int pass = 0; pass < 3; ++pass) {
        if (alpha.width > 1)
            inParts(alpha.height, pixels, [&](int first, int end) { boxBlurRows(alpha, radius, first, end); });
        if (alpha.height > 1)
            inParts(alpha.width, pixels, [&](int first, int end) { boxBlurColumns(alpha, radius, first, end); });
    }
}

QString shapeKey(const QPainterPath &path, const QColor &color, qreal radius)
{
    size_t hash = qHash(path.elementCount());
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        hash = qHashMulti(hash, int(e.type), qRound(e.x * 4), qRound(e.y * 4));
    }
    return QStringLiteral("vantrell-shadow:%1:%2:%3").arg(hash).arg(color.rgba()).arg(qRound(radius * 4));
}

}

QPainterPath Paint::roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    const qreal r = qMin(radius, qMin(rect.width(), rect.height()) / 2);
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath Paint::capsule(const QRectF &rect)
{
    return roundedRect(rect, qMin(rect.width(), rect.height()) / 2);
}

void Paint::fillRoundedRect(QPainter &painter, const QRectF &rect, qreal radius, const QBrush &brush)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(roundedRect(rect, radius));
    painter.restore();
}

void Paint::fillCapsule(QPainter &painter, const QRectF &rect, const QBrush &brush)
{
    fillRoundedRect(painter, rect, qMin(rect.width(), rect.height()) / 2, brush);
}

void Paint::strokeRoundedRectInside(QPainter &painter, const QRectF &rect, qreal radius, qreal width,
                                    const QBrush &brush)
{
    const qreal half = width / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(brush, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(rect.adjusted(half, half, -half, -half), qMax<qreal>(0, radius - half)));
    painter.restore();
}

void Paint::strokeCapsuleInside(QPainter &painter, const QRectF &rect, qreal width, const QBrush &brush)
{
    strokeRoundedRectInside(painter, rect, qMin(rect.width(), rect.height()) / 2, width, brush);
}

QRect Paint::shadowArea(const QRect &rect, const Shadow &shadow)
{
    // The blur reaches its radius past the shape, moved by the offset; a pixel more for the
    // antialiased edge.
    const int reach = int(std::ceil(shadow.radius)) + 1;
    return rect.translated(shadow.offset.toPoint()).adjusted(-reach, -reach, reach, reach).united(rect);
}

void Paint::shadow(QPainter &painter, const QPainterPath &shape, const Shadow &shadow)
{
    if (shape.isEmpty() || shadow.color.alpha() == 0)
        return;
    const QRectF bounds = shape.boundingRect();
    const QPainterPath local = shape.translated(-bounds.topLeft());
    // Blur spreads about three sigma; a shadow's radius is about two sigma.
    const qreal sigma = shadow.radius / 2;
    const int margin = int(std::ceil(sigma * 3)) + 1;

    const QString key = shapeKey(local, shadow.color, shadow.radius);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        const QSize size(int(std::ceil(bounds.width())) + 2 * margin, int(std::ceil(bounds.height())) + 2 * margin);
        QImage alpha(size, QImage::Format_Alpha8);
        alpha.fill(0);
        {
            QPainter p(&alpha);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawPath(local.translated(margin, margin));
        }
        if (sigma > 0)
            gaussianBlur(alpha, sigma);
        QImage tinted = alpha.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&tinted);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(tinted.rect(), shadow.color);
        }
        pixmap = QPixmap::fromImage(std::move(tinted));
        QPixmapCache::insert(key, pixmap);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(bounds.topLeft() + shadow.offset - QPointF(margin, margin), pixmap);
    painter.restore();
}

QRadialGradient Paint::radialGradient(const QPointF &centre, const QColor &color, qreal startRadius, qreal endRadius)
{
    QRadialGradient gradient(centre, endRadius);
    QColor clear = color;
    clear.setAlpha(0);
    gradient.setColorAt(0, color);
    if (endRadius > 0)
        gradient.setColorAt(qBound<qreal>(0, startRadius / endRadius, 1), color);
    gradient.setColorAt(1, clear);
    return gradient;
}

void Paint::radialGlow(QPainter &painter, const QPointF &centre, const QColor &color, qreal startRadius,
                       qreal endRadius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(radialGradient(centre, color, startRadius, endRadius));
    painter.drawEllipse(centre, endRadius, endRadius);
    painter.restore();
}

QPixmap Paint::dithered(const QSize &size, qreal devicePixelRatio, const std::function<void(QPainter &)> &paint)
{
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    if (pixels.isEmpty())
        return {};
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(devicePixelRatio);
    // Taken here once: every band writes rows of its own.
    uchar *const outBits = out.bits();
    const qsizetype outStride = out.bytesPerLine();
    const int bandRows = int(std::clamp<qsizetype>(kBandPixels / pixels.width(), 1, pixels.height()));
    QList<int> bandTops;
    for (int top = 0; top < pixels.height(); top += bandRows)
        bandTops.append(top);
    std::atomic<bool> translucent = false;
    QtConcurrent::blockingMap(bandPool(), bandTops, [&](int top) {
        const int rows = qMin(bandRows, pixels.height() - top);
        QImage deep(pixels.width(), rows, QImage::Format_RGBA64_Premultiplied);
        deep.setDevicePixelRatio(devicePixelRatio);
        deep.fill(Qt::transparent);
        {
            QPainter painter(&deep);
            painter.translate(0, -top / devicePixelRatio);
            paint(painter);
        }
        static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        uint alphaSeen = 255;
        for (int row = 0; row < rows; ++row) {
            const int y = top + row;
            const auto *in = reinterpret_cast<const QRgba64 *>(deep.constScanLine(row));
            auto *line = reinterpret_cast<QRgb *>(outBits + y * outStride);
            for (int x = 0; x < pixels.width(); ++x) {
                // Threshold in 1/16 steps of one 8-bit level, in 16-bit units (one level is 257).
                const uint threshold = uint(bayer[y & 3][x & 3]) * 257 / 16 + 8;
                auto channel = [threshold](uint value) { return qMin<uint>(255, (value + threshold) / 257); };
                const QRgba64 c = in[x];
                const uint alpha = channel(c.alpha());
                alphaSeen &= alpha;
                line[x] = qRgba(int(channel(c.red())), int(channel(c.green())), int(channel(c.blue())), int(alpha));
            }
        }
        if (alphaSeen != 255)
            translucent = true;
    });
    // An opaque canvas is handed over as such: the pixmap would otherwise look at every pixel and
    // convert the image.
    if (!translucent)
        out.reinterpretAsFormat(QImage::Format_RGB32);
    return QPixmap::fromImage(std::move(out));
}
