#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

// The interface language, in the order of the language switcher.
enum class AppLanguage { german, english };

inline constexpr std::array<AppLanguage, 2> allAppLanguages{AppLanguage::german, AppLanguage::english};

QString rawValue(AppLanguage language);
// The plain two-letter label of the language switcher.
QString flag(AppLanguage language);
std::optional<AppLanguage> appLanguageFromRawValue(const QString &text);

inline size_t qHash(AppLanguage l, size_t seed = 0) noexcept
{
    return qHash(rawValue(l), seed);
}
