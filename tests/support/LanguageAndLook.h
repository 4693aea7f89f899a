#pragma once

#include "model/AppSettings.h"
#include "ui/kit/Theme.h"

#include <QScopeGuard>

namespace vantrell::test {

// Takes the interface language and the look a test's row names; the light look, every test's
// own, comes back when the returned guard goes.
[[nodiscard]] inline auto languageAndLook(AppLanguage language, Appearance appearance)
{
    AppSettings::shared().setAppLanguage(language);
    Theme::apply(appearance);
    return qScopeGuard([] { Theme::apply(Appearance::light); });
}

}
