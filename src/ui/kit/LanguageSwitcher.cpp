/*
 * Binds a segmented control to the stored interface language: segments follow allAppLanguages in
 * order, so an index is a position there. A tap stores that language, and each settings change
 * reselects the stored one.
 */
#include "ui/kit/LanguageSwitcher.h"

#include "model/AppLanguage.h"
#include "model/AppSettings.h"

#include <algorithm>

namespace {
QStringList flags()
{
    QStringList texts;
    for (AppLanguage language : allAppLanguages)
        texts.append(flag(language));
    return texts;
}
}

LanguageSwitcher::LanguageSwitcher(QWidget *parent) : SegmentedControl(flags(), Look::accent, parent)
{
    connect(this, &SegmentedControl::activated, this,
            [](int index) { AppSettings::shared().setAppLanguage(allAppLanguages[size_t(index)]); });
    connect(&AppSettings::shared(), &AppSettings::changed, this, &LanguageSwitcher::showStoredLanguage);
    showStoredLanguage();
}

void LanguageSwitcher::showStoredLanguage()
{
    const AppLanguage stored = AppSettings::shared().appLanguage();
    const auto at = std::find(allAppLanguages.begin(), allAppLanguages.end(), stored);
    // A stored language not in the list yields an index equal to the list's size.
    setCurrentIndex(int(at - allAppLanguages.begin()));
}
