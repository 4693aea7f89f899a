#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

// The speech recogniser's language; the raw value is its locale.
enum class TranscriptionLanguage { german, english };

inline constexpr std::array<TranscriptionLanguage, 2> allTranscriptionLanguages{TranscriptionLanguage::german,
                                                                                TranscriptionLanguage::english};

QString rawValue(TranscriptionLanguage language);
// The same in both interface languages.
QString displayName(TranscriptionLanguage language);
std::optional<TranscriptionLanguage> transcriptionLanguageFromRawValue(const QString &text);

inline size_t qHash(TranscriptionLanguage l, size_t seed = 0) noexcept
{
    return qHash(rawValue(l), seed);
}
