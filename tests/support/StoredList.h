#pragma once

#include "model/AppSettings.h"
#include "model/StorageService.h"

#include <QFile>
#include <QStringList>

#include <cstdio>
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

// The titles of a list, in its order.
inline QStringList titlesOf(const QList<Recording> &list)
{
    QStringList titles;
    for (const Recording &r : list)
        titles << r.title;
    return titles;
}

// A completed recording made `age` seconds ago, its audio file named after its title.
inline Recording completedRecording(const QString &title, int age)
{
    return Recording{.title = title,
                     .date = QDateTime::currentDateTimeUtc().addSecs(-age),
                     .duration = 61,
                     .audioFileName = title + QStringLiteral(".m4a"),
                     .status = RecordingStatus::completed};
}

// Replaces the file at `path` as an editor or a sync tool saves it: a new file written beside it,
// renamed over it. False when that could not be done.
inline bool replaceAsAnotherProgram(const QString &path, const QByteArray &bytes)
{
    const QString written = path + QStringLiteral(".another-program");
    QFile file(written);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return std::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()) == 0;
}

}
