#include "ui/account/LoginView.h"

#include "model/L10n.h"
#include "ui/kit/PlainLabel.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

LoginView::LoginView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(500, 600);
    auto *icon = new QLabel(this);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    auto *name = new PlainLabel(L10n::appName(), TextStyle::title, this);
    name->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(icon);
    layout->addWidget(name);
    layout->addStretch();
}
