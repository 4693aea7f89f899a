/*
 * Paints the application's window icon centred in a square of iconSize, or the fallback halo when
 * none is set; the size hint makes the same choice, so the layout and the painting agree.
 */
#include "ui/kit/AppIconView.h"

#include <QApplication>
#include <QPainter>

AppIconView::AppIconView(int iconSize, const SymbolHalo::Look &fallback, QWidget *parent)
    : QWidget(parent), m_iconSize(iconSize), m_fallback(fallback)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool AppIconView::hasIcon()
{
    // Read again on each call rather than stored, so the choice follows an icon that is set later.
    return !QApplication::windowIcon().isNull();
}

QSize AppIconView::sizeHint() const
{
    return hasIcon() ? QSize(m_iconSize, m_iconSize) : QSize(m_fallback.diameter, m_fallback.diameter);
}

void AppIconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    if (!hasIcon()) {
        SymbolHalo::paint(p, centre, m_fallback);
        return;
    }
    // The box is centred on the widget: with iconSize 64 in a widget 100 wide, it spans 18 to 82.
    QRectF box(0, 0, m_iconSize, m_iconSize);
    box.moveCenter(centre);
    // QIcon::paint fits the image into the box and keeps its proportions.
    QApplication::windowIcon().paint(&p, box.toAlignedRect());
}
