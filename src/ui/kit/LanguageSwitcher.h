#pragma once

#include "ui/kit/SegmentedControl.h"

// The two-segment interface language control, "DE" then "EN": it shows the stored language and
// stores the one the user taps, also the one already chosen, so every screen redraws in it.
class LanguageSwitcher : public SegmentedControl
{
    Q_OBJECT

public:
    explicit LanguageSwitcher(QWidget *parent = nullptr);

private:
    void showStoredLanguage();
};
