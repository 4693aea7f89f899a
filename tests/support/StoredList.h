#pragma once

#include "model/AppSettings.h"
#include "model/StorageService.h"

#include <optional>

namespace vantrell::test {

// The list in the storage folder the settings name, read as the window reads a folder's list.
inline QList<Recording> storedRecordings()
{
    return StorageService::loadRecordingsFrom(AppSettings::shared().storageURL()).recordings;
}

// The recording's audio file in that folder's audio folder (made when missing, as the settings
// make it), as the window names it.
inline std::optional<QString> storedAudioFile(const Recording &recording)
{
    return StorageService::audioFileURL(recording, AppSettings::shared().audioDirectory());
}

}
