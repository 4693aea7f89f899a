#include "ui/account/AccountView.h"

#include "model/L10n.h"

AccountView::AccountView(QWidget *parent) : PlaceholderSheet([] { return L10n::isGerman() ? QStringLiteral("Mein Konto") : QStringLiteral("My Account"); }, parent) { }
