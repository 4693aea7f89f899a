/*
 * Builds one tile on an AdminCard: three centred labels stacked as a tinted symbol, the counter in
 * bold, and its caption in the secondary colour. The setters only replace label texts, so the
 * counters and captions can change in place without the tile being rebuilt.
 */
#include "ui/admin/StatCard.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Symbols.h"

#include <QVBoxLayout>

StatCard::StatCard(const QString &title, const QString &value, const QString &icon, const Ink &color, QWidget *parent)
    : AdminCard(10, 6, parent),
      m_icon(new SymbolLabel(icon, {}, this)),
      m_value(new PlainLabel(value, TextStyle::title2, this)),
      m_title(new PlainLabel(title, TextStyle::caption2, this))
{
    // Fixed vertically: a tile keeps the height of its content while growing across its row.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The symbol is sized for title3 text, between the caption and the larger counter.
    m_icon->setSymbolBox(Symbols::boxFor(Fonts::pixelSize(TextStyle::title3)));
    m_icon->setSpacing(0);
    m_icon->setInk(color);
    m_value->setObjectName(QStringLiteral("value"));
    m_value->setTextStyle(TextStyle::title2, QFont::Bold);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setInk(Ink::secondary());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 14, 0, 14);
    layout->setSpacing(8);
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addWidget(m_value, 0, Qt::AlignHCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
}

void StatCard::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString StatCard::title() const
{
    return m_title->text();
}

void StatCard::setValue(const QString &value)
{
    m_value->setText(value);
}

QString StatCard::value() const
{
    return m_value->text();
}

QString StatCard::icon() const
{
    return m_icon->symbol();
}
