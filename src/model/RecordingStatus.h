#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>

enum class RecordingStatus { recording, transcribing, summarizing, completed, failed };

QString rawValue(RecordingStatus status);
// Only the exact raw texts (same letter case, nothing trimmed) make a status.
std::optional<RecordingStatus> recordingStatusFromRawValue(QStringView text);

inline size_t qHash(RecordingStatus status, size_t seed = 0) noexcept
{
    return qHash(rawValue(status), seed);
}
