#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

// The audio-source choice of the settings, in the order of its picker.
enum class AudioSource { systemAudio, microphone, both };

inline constexpr std::array<AudioSource, 3> allAudioSources{AudioSource::systemAudio, AudioSource::microphone,
                                                            AudioSource::both};

QString rawValue(AudioSource source);
// The identity is the raw value.
inline QString id(AudioSource source)
{
    return rawValue(source);
}
QString displayName(AudioSource source);
std::optional<AudioSource> audioSourceFromRawValue(const QString &text);

inline size_t qHash(AudioSource s, size_t seed = 0) noexcept
{
    return qHash(rawValue(s), seed);
}
