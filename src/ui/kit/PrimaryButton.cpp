/*
 * Paints a gradient push button whose content row (spinner, leading symbol, text, trailing symbol)
 * is centred inside the padding, which lies inside the optional shadow room. contentWidth and
 * shadowRoom feed both sizeHint and paintEvent, so every setter that changes them calls
 * updateGeometry as well as update. The spinner's angle is an endlessly looping QVariantAnimation.
 * syncRotation keeps it running only while the button is busy and visible, and is called from
 * setBusy, showEvent and hideEvent.
 */
#include "ui/kit/PrimaryButton.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Symbols.h"

#include <QEvent>
#include <QFontInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

PrimaryButton::PrimaryButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setFont(Fonts::font(TextStyle::body, QFont::DemiBold));
    // Takes the width its layout offers; the height stays at the hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    m_rotation.setStartValue(0.0);
    m_rotation.setEndValue(360.0);
    m_rotation.setDuration(Spinner::turnMs);
    // A loop count of -1 repeats forever, turning 0 → 360 degrees once per Spinner::turnMs; each
    // new value repaints.
    m_rotation.setLoopCount(-1);
    connect(&m_rotation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void PrimaryButton::setBusy(bool busy)
{
    // An unchanged state skips the relayout and repaint.
    if (busy == m_busy)
        return;
    m_busy = busy;
    syncRotation();
    updateGeometry();
    update();
}

void PrimaryButton::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    update();
}

void PrimaryButton::setGradientDirection(GradientDirection direction)
{
    m_direction = direction;
    update();
}

void PrimaryButton::setPadding(const QMargins &padding)
{
    m_padding = padding;
    updateGeometry();
    update();
}

void PrimaryButton::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void PrimaryButton::setSpacing(int spacing)
{
    m_spacing = spacing;
    updateGeometry();
    update();
}

void PrimaryButton::setLeadingSymbol(const QString &name)
{
    m_leading = name;
    updateGeometry();
    update();
}

void PrimaryButton::setTrailingSymbol(const QString &name)
{
    m_trailing = name;
    updateGeometry();
    update();
}

void PrimaryButton::setSymbolBox(int pixels)
{
    m_symbolBox = pixels;
    updateGeometry();
    update();
}

void PrimaryButton::setShadow(const std::optional<Shadow> &shadow)
{
    m_shadow = shadow;
    updateGeometry();
    update();
}

QMargins PrimaryButton::shadowRoom() const
{
    if (!m_shadow)
        return {};
    // Each edge gets the blur radius plus the offset's size on that axis, rounded up, on both
    // sides alike; e.g. radius 6 and offset (0, 2.5) give 6 left and right, 9 top and bottom.
    const int blur = int(std::ceil(m_shadow->radius));
    const int dx = int(std::ceil(std::abs(m_shadow->offset.x())));
    const int dy = int(std::ceil(std::abs(m_shadow->offset.y())));
    return {blur + dx, blur + dy, blur + dx, blur + dy};
}

int PrimaryButton::symbolBox() const
{
    // A box of 0 (unset) follows the font, through Symbols::boxFor of its pixel size.
    return m_symbolBox > 0 ? m_symbolBox : Symbols::boxFor(QFontInfo(font()).pixelSize());
}

int PrimaryButton::contentWidth() const
{
    // Each present item adds its width plus one spacing; e.g. text 60 with a leading and a
    // trailing 16-pixel symbol at spacing 8 gives 60 + 24 + 24 = 108.
    const auto gap = [this](int width) { return width > 0 ? width + m_spacing : 0; };
    int width = fontMetrics().horizontalAdvance(text());
    if (m_busy)
        width += gap(Spinner::smallDiameter);
    if (!m_leading.isEmpty())
        width += gap(symbolBox());
    if (!m_trailing.isEmpty())
        width += gap(symbolBox());
    return width;
}

QSize PrimaryButton::sizeHint() const
{
    // The height is the tallest of the text line, the spinner and the symbol box; the box counts
    // only when a symbol is set.
    const int content = std::max({fontMetrics().height(), m_busy ? Spinner::smallDiameter : 0,
                                  (m_leading.isEmpty() && m_trailing.isEmpty()) ? 0 : symbolBox()});
    const QMargins room = shadowRoom();
    return {contentWidth() + m_padding.left() + m_padding.right() + room.left() + room.right(),
            content + m_padding.top() + m_padding.bottom() + room.top() + room.bottom()};
}

QSize PrimaryButton::minimumSizeHint() const
{
    // The minimum is the full hint, so a layout does not squeeze the button below its content.
    return sizeHint();
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Dimming covers the shadow, fill and content together; being disabled does not change the
    // opacity.
    p.setOpacity(m_dimmed ? dimmedOpacity : 1.0);

    // The visible body is the widget minus the shadow room, so the shadow paints inside the
    // widget's own rect.
    const QRectF body = QRectF(rect()).marginsRemoved(shadowRoom());
    const QPainterPath shape = Paint::roundedRect(body, m_radius);
    if (m_shadow)
        Paint::shadow(p, shape, *m_shadow);
    p.fillPath(shape, Theme::accentGradient(body, m_direction));
    // Pressed adds a 12 % black layer over the gradient.
    if (isDown())
        p.fillPath(shape, Theme::withOpacity(Qt::black, 0.12));
    if (m_focus.showsRing())
        Paint::strokeRoundedRectInside(
            p, body.adjusted(2, 2, -2, -2), m_radius - 2, KeyboardFocus::ringWidth,
            KeyboardFocus::ringColor(palette(), {Theme::accentPurple(), Theme::accentBlue()}));

    // Content centred in the body: [spinner] [leading] text [trailing].
    const QRectF inner = body.marginsRemoved(m_padding);
    // The row starts half its width left of centre, and each item moves x on by its width plus the
    // spacing.
    qreal x = inner.center().x() - contentWidth() / 2.0;
    if (m_busy) {
        const qreal d = Spinner::smallDiameter;
        Spinner::paintArc(p, QRectF(x, inner.center().y() - d / 2, d, d), Qt::white,
                          m_rotation.currentValue().toReal());
        x += d + m_spacing;
    }
    const int box = symbolBox();
    const auto symbolRect = [&](qreal left) { return QRectF(left, inner.center().y() - box / 2.0, box, box); };
    if (!m_leading.isEmpty()) {
        Symbols::paint(p, symbolRect(x), m_leading, Qt::white);
        x += box + m_spacing;
    }
    const int textWidth = fontMetrics().horizontalAdvance(text());
    p.setPen(Qt::white);
    p.drawText(QRectF(x, inner.top(), textWidth + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    x += textWidth;
    // The trailing symbol sits one spacing after the text.
    if (!m_trailing.isEmpty())
        Symbols::paint(p, symbolRect(x + m_spacing), m_trailing, Qt::white);
}

void PrimaryButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // Text width and symbol box both depend on the font, so a font change changes the hint.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
}

void PrimaryButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    syncRotation();
}

void PrimaryButton::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    syncRotation();
}

void PrimaryButton::syncRotation()
{
    // A rotation that is already running is left alone, so the angle does not jump back to 0.
    if (m_busy && isVisible()) {
        if (m_rotation.state() != QAbstractAnimation::Running)
            m_rotation.start();
    } else {
        m_rotation.stop();
    }
}

bool PrimaryButton::focusNextPrevChild(bool next)
{
    // Turned off while it holds the focus (its action runs, or took the text it needs): the focus
    // stays, where the user pressed it, instead of passing on to the next control, often a
    // sheet's Close that the next Return would press. Keys go to the window meanwhile.
    if (!isEnabled() && hasFocus() && isVisible())
        return true;
    return QAbstractButton::focusNextPrevChild(next);
}
