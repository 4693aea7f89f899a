#include "ui/settings/SettingsView.h"

#include "model/L10n.h"

SettingsView::SettingsView(QWidget *parent) : PlaceholderSheet([] { return L10n::settings(); }, parent) { }
