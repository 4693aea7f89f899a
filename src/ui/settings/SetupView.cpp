#include "ui/settings/SetupView.h"

#include "model/L10n.h"

SetupView::SetupView(QWidget *parent) : PlaceholderSheet([] { return L10n::welcomeTitle(); }, parent) { }
