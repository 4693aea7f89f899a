// Renders the application's SVG icon into the PNG sizes of the hicolor icon theme:
//   vantrell-icon-render ICON.svg OUTDIR NAME SIZE...
// writes OUTDIR/<SIZE>x<SIZE>/apps/NAME.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // arguments() counts the program name, so five entries means at least one size. For example,
    // "tool icon.svg out app 48 128" leaves args.mid(4) = {"48", "128"}.
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: vantrell-icon-render ICON.svg OUTDIR NAME SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "vantrell-icon-render: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    // Sizes are handled in the order given. A bad size ends the run, but PNGs already written for
    // earlier sizes stay on disk.
    for (const QString &sizeText : args.mid(4)) {
        bool ok = false;
        const int size = sizeText.toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "vantrell-icon-render: not a size: %s\n", qPrintable(sizeText));
            return 2;
        }
        // The image is premultiplied ARGB cleared to transparent, so any area the SVG leaves
        // uncovered comes out clear in the PNG.
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, size, size));
        // Painting is ended before the image is saved, so the saved file holds the finished
        // drawing.
        p.end();
        // Both %2 markers take the same size. With OUTDIR "out" and size 48 the folder is
        // "out/48x48/apps".
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        const QString file = folder + QLatin1Char('/') + args[3] + QStringLiteral(".png");
        // mkpath also succeeds when the folder already exists. If it fails, the short-circuit
        // skips the save and the run stops with code 1.
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "vantrell-icon-render: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
