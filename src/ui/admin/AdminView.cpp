#include "ui/admin/AdminView.h"

#include "model/L10n.h"

AdminView::AdminView(QWidget *parent) : PlaceholderSheet([] { return L10n::isGerman() ? QStringLiteral("Admin-Panel") : QStringLiteral("Admin Panel"); }, parent) { }
