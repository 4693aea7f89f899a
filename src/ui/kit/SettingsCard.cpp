/*
 * Frames a settings group as a rounded card. The constructor pads the content layout by the shadow
 * room plus the padding, and paintEvent draws the shadow, fill and border on bodyRect, which is
 * the widget rectangle less that same room, so the content sits 16 inside the visible body.
 * paintEvent reads look afresh on each paint, so a change of appearance needs only a repaint.
 */
#include "ui/kit/SettingsCard.h"

#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr qreal kShadowRadius = 8;
constexpr qreal kShadowOffset = 2;
}

SettingsCard::SettingsCard(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The shadow room comes first, then the padding: with a blur of 8 and an offset of 2, the
    // margins are 24, 22, 24 and 26 (left, top, right, bottom).
    m_layout->setContentsMargins(shadowRoom() + QMargins(padding, padding, padding, padding));
    m_layout->setSpacing(0);
    m_layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

SettingsCard::Look SettingsCard::look(bool dark)
{
    if (dark)
        return {Theme::withOpacity(Qt::white, 0.04), Theme::withOpacity(Qt::black, 0),
                Theme::withOpacity(Qt::white, 0.06)};
    return {QColor(Qt::white), Theme::withOpacity(Qt::black, 0.04), Theme::withOpacity(Qt::black, 0.04)};
}

QMargins SettingsCard::shadowRoom()
{
    const int blur = int(kShadowRadius);
    const int offset = int(kShadowOffset);
    // The shadow falls 2 below the body, so the room is 2 less above and 2 more below: 8, 6, 8,
    // 10.
    return {blur, blur - offset, blur, blur + offset};
}

QRect SettingsCard::bodyRect() const
{
    return rect().marginsRemoved(shadowRoom());
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look colours = look(Theme::isDark(this));
    const QRectF body = bodyRect();
    const QPainterPath shape = Paint::roundedRect(body, cornerRadius);
    // The dark look's shadow has zero alpha, so a dark card skips the shadow pass entirely.
    if (colours.shadow.alpha() > 0)
        Paint::shadow(p, shape, {colours.shadow, kShadowRadius, QPointF(0, kShadowOffset)});
    p.fillPath(shape, colours.fill);
    Paint::strokeRoundedRectInside(p, body, cornerRadius, 1, colours.border);
}
