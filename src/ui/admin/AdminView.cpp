#include "ui/admin/AdminView.h"

#include "model/L10n.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/SymbolButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

AdminView::AdminView(QWidget *parent) : QDialog(parent), m_title(new PlainLabel(this))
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

void AdminView::retranslate()
{
    m_title->setText(L10n::isGerman() ? QStringLiteral("Admin-Panel") : QStringLiteral("Admin Panel"));
    setWindowTitle(m_title->text());
}
