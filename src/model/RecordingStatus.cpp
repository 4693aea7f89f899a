/*
 * Maps each recording status to its stored text and back. The reverse lookup tries every status in
 * turn against what rawValue gives.
 */
#include "model/RecordingStatus.h"

#include <array>

namespace {
// Must list every enumerator, or recordingStatusFromRawValue cannot parse the ones left out.
constexpr std::array kStatuses{RecordingStatus::recording, RecordingStatus::transcribing, RecordingStatus::summarizing,
                               RecordingStatus::completed, RecordingStatus::failed};
}

QString rawValue(RecordingStatus status)
{
    switch (status) {
    case RecordingStatus::recording:
        return QStringLiteral("recording");
    case RecordingStatus::transcribing:
        return QStringLiteral("transcribing");
    case RecordingStatus::summarizing:
        return QStringLiteral("summarizing");
    case RecordingStatus::completed:
        return QStringLiteral("completed");
    case RecordingStatus::failed:
        return QStringLiteral("failed");
    }
    // Reached only for a value outside the enumerators, and gives an empty string.
    return {};
}

std::optional<RecordingStatus> recordingStatusFromRawValue(QStringView text)
{
    for (RecordingStatus s : kStatuses) {
        if (text == rawValue(s))
            return s;
    }
    return std::nullopt;
}
