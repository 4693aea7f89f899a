#pragma once

#include "ui/kit/PlaceholderSheet.h"

// The administrators' sheet. For now its title and a close button.
class AdminView : public PlaceholderSheet
{
    Q_OBJECT

public:
    explicit AdminView(QWidget *parent = nullptr);
};
