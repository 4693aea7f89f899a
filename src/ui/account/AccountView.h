#pragma once

#include "ui/kit/PlaceholderSheet.h"

// The account sheet. For now its title and a close button.
class AccountView : public PlaceholderSheet
{
    Q_OBJECT

public:
    explicit AccountView(QWidget *parent = nullptr);
};
