/*
 * A fixed 480 × 320 dialog with a bold title and a close button that rejects it. The title comes
 * from a callback, which Retranslate::bind runs at once and again after each settings change.
 */
#include "ui/kit/PlaceholderSheet.h"

#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/SymbolButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

PlaceholderSheet::PlaceholderSheet(std::function<QString()> title, QWidget *parent)
    : QDialog(parent), m_titleText(std::move(title)), m_title(new PlainLabel(this))
{
    setFixedSize(480, 320);
    m_title->setTextStyle(TextStyle::title2, QFont::Bold);
    auto *close = SymbolButton::sheetClose(this);
    connect(close, &SymbolButton::clicked, this, &QDialog::reject);

    auto *header = new QHBoxLayout;
    header->addWidget(m_title);
    header->addStretch();
    header->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addLayout(header);
    layout->addStretch();
    Retranslate::bind(this);
}

void PlaceholderSheet::retranslate()
{
    m_title->setText(m_titleText());
    // The window title copies the label, so both show the same callback result.
    setWindowTitle(m_title->text());
}
