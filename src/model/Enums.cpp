/*
 * Maps the app-language, audio-source and transcription-language enums to raw strings and display
 * names, and back from raw strings. Reading back goes through fromRaw, which scans each enum's
 * list of all values and calls rawValue on each, so a text round-trips only while rawValue gives a
 * distinct string for every listed value.
 */
#include "model/AppLanguage.h"
#include "model/AudioSource.h"
#include "model/L10n.h"
#include "model/TranscriptionLanguage.h"

namespace {
// Exact, case-sensitive match against the raw values.
template<typename E, size_t N>
std::optional<E> fromRaw(const std::array<E, N> &all, const QString &text)
{
    // The scan follows the array's order, so if two values shared a raw string the first one
    // listed would win; an unknown text, or one that differs only in case, gives nullopt.
    for (E e : all) {
        if (rawValue(e) == text)
            return e;
    }
    return std::nullopt;
}
}

QString rawValue(AppLanguage language)
{
    // A two-way choice: every value other than german gets "en".
    return language == AppLanguage::german ? QStringLiteral("de") : QStringLiteral("en");
}

QString flag(AppLanguage language)
{
    return language == AppLanguage::german ? QStringLiteral("DE") : QStringLiteral("EN");
}

std::optional<AppLanguage> appLanguageFromRawValue(const QString &text)
{
    return fromRaw(allAppLanguages, text);
}

QString rawValue(AudioSource source)
{
    switch (source) {
    case AudioSource::systemAudio:
        return QStringLiteral("systemAudio");
    case AudioSource::microphone:
        return QStringLiteral("microphone");
    case AudioSource::both:
        return QStringLiteral("both");
    }
    // Reached only for a value outside the three enumerators, such as one cast from an integer;
    // the empty result then matches no raw value in audioSourceFromRawValue.
    return {};
}

QString displayName(AudioSource source)
{
    switch (source) {
    case AudioSource::systemAudio:
        return L10n::systemAudio();
    case AudioSource::microphone:
        return L10n::microphone();
    case AudioSource::both:
        return L10n::bothAudio();
    }
    // Same fallback as rawValue: an out-of-range value gets an empty name.
    return {};
}

std::optional<AudioSource> audioSourceFromRawValue(const QString &text)
{
    return fromRaw(allAudioSources, text);
}

QString rawValue(TranscriptionLanguage language)
{
    // Locale tags with a region ("de-DE", "en-US"), unlike the app language's bare "de" and "en";
    // any value other than german gets "en-US".
    return language == TranscriptionLanguage::german ? QStringLiteral("de-DE") : QStringLiteral("en-US");
}

QString displayName(TranscriptionLanguage language)
{
    return language == TranscriptionLanguage::german ? L10n::germanLanguageName() : L10n::englishLanguageName();
}

std::optional<TranscriptionLanguage> transcriptionLanguageFromRawValue(const QString &text)
{
    return fromRaw(allTranscriptionLanguages, text);
}
