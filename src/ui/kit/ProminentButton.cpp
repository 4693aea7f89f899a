/*
 * Paints a fixed-size blue rounded button whose label gives way to a child Spinner while busy. The
 * spinner stays hidden until setBusy shows it. resizeEvent keeps it centred at its own size hint,
 * and paintEvent stops before the text while busy. The hint measures either the text or the
 * spinner's diameter, plus kPadding.
 */
#include "ui/kit/ProminentButton.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Theme.h"

#include <QEvent>
#include <QPainter>

namespace {
const QMargins kPadding(12, 4, 12, 4);
}

ProminentButton::ProminentButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent), m_spinner(new Spinner(this))
{
    setText(text);
    setFont(Fonts::font(TextStyle::body));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    // A fixed white ink, so the spinner reads on the blue in light and dark alike.
    m_spinner->setInk(Ink::fixed(Qt::white));
    m_spinner->hide();
}

void ProminentButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_spinner->setVisible(busy);
    updateGeometry();
    update();
}

bool ProminentButton::isSpinning() const
{
    return m_spinner->isSpinning();
}

QSize ProminentButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Busy, the width shrinks to the spinner's; e.g. a 70-wide text gives 94 idle and
    // smallDiameter + 24 busy.
    const int width = m_busy ? Spinner::smallDiameter : metrics.horizontalAdvance(text());
    // The height covers both the text line and the spinner, so it does not change when busy
    // toggles.
    const int height = qMax(metrics.height(), Spinner::smallDiameter);
    return {width + kPadding.left() + kPadding.right(), height + kPadding.top() + kPadding.bottom()};
}

void ProminentButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled fades the fill, ring and text together to disabledOpacity.
    if (!isEnabled())
        p.setOpacity(disabledOpacity);
    const QRectF body(rect());
    const QPainterPath shape = Paint::roundedRect(body, cornerRadius);
    p.fillPath(shape, Theme::system(SystemColor::blue, palette()));
    if (isDown())
        p.fillPath(shape, Theme::withOpacity(Qt::black, 0.15));
    if (m_focus.showsRing())
        Paint::strokeRoundedRectInside(
            p, body.adjusted(2, 2, -2, -2), cornerRadius - 2, KeyboardFocus::ringWidth,
            KeyboardFocus::ringColor(palette(), {Theme::system(SystemColor::blue, palette())}));
    // Busy, the spinner stands in the text's place.
    if (m_busy)
        return;
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(body, Qt::AlignCenter | Qt::TextSingleLine, text());
}

void ProminentButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void ProminentButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    QRect box(QPoint(), m_spinner->sizeHint());
    box.moveCenter(rect().center());
    m_spinner->setGeometry(box);
}
