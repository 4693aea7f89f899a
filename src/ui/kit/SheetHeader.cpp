/*
 * Builds a sheet's header row: a bold label in the given style, a stretch, then the close button,
 * with the caller's padding as the layout margins. setTitle and title pass straight through to the
 * label.
 */
#include "ui/kit/SheetHeader.h"

#include "ui/kit/PlainLabel.h"
#include "ui/kit/SymbolButton.h"

#include <QHBoxLayout>

SheetHeader::SheetHeader(TextStyle titleStyle, const QMargins &padding, QWidget *parent)
    : QWidget(parent), m_title(new PlainLabel(this)), m_close(SymbolButton::sheetClose(this))
{
    m_title->setTextStyle(titleStyle, QFont::Bold);
    m_close->setObjectName(QStringLiteral("close"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding);
    layout->addWidget(m_title);
    // The stretch keeps the close button at the trailing end, whatever the title's width.
    layout->addStretch();
    layout->addWidget(m_close);
}

void SheetHeader::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString SheetHeader::title() const
{
    return m_title->text();
}
