#pragma once

#include "ui/kit/PlaceholderSheet.h"

// The first-run setup wizard. For now its title and a close button: closing it in any way ends
// the first-run setup, as the window decides.
class SetupView : public PlaceholderSheet
{
    Q_OBJECT

public:
    explicit SetupView(QWidget *parent = nullptr);
};
