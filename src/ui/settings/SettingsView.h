#pragma once

#include "ui/kit/PlaceholderSheet.h"

// The settings sheet. For now its title and a close button.
class SettingsView : public PlaceholderSheet
{
    Q_OBJECT

public:
    explicit SettingsView(QWidget *parent = nullptr);
};
