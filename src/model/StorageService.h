#pragma once

#include "model/AppError.h"
#include "model/AppLanguage.h"
#include "model/Recording.h"

#include <QList>
#include <QString>

#include <optional>

// A file that could not be written; carries the system's description.
class FileWriteError : public AppError
{
public:
    explicit FileWriteError(QString message) : m_message(std::move(message)) { }
    QString description() const override { return m_message; }

private:
    QString m_message;
};

// The one file store of the recordings: recordings.json in the storage folder and the audio
// files in its Recordings folder. Folders are asked of AppSettings at every call, so a new
// storage folder takes effect at once. Main thread only.
class StorageService
{
public:
    static StorageService &shared();

    // Never fails toward the caller. A file that exists but cannot be read is set aside under
    // another name first, so the next save cannot overwrite the user's recordings.
    QList<Recording> loadRecordings();
    // Replaces recordings.json atomically; a failure is printed and the old file stays whole.
    void saveRecordings(const QList<Recording> &recordings);
    // The recording's audio file in the audio folder; none when the stored name is not a bare
    // file name (the list file is outside input).
    std::optional<QString> audioFileURL(const Recording &recording);
    // "meeting_<local time>.m4a", with "_2", "_3", ... when the name is taken.
    QString generateAudioFileName();
    // Removes the audio file (failures ignored) and every entry with the recording's id, then
    // saves the list.
    void deleteRecording(const Recording &recording, QList<Recording> &recordings);
    // Writes the Markdown document atomically; throws FileWriteError.
    void exportTranscript(const Recording &recording, const QString &path);
    // The size of everything under the storage folder, in decimal units.
    QString storageSizeFormatted();
    // The same for any folder; "0 MB" when it cannot be read. Safe on any thread, so a screen can
    // walk a large folder off the main thread.
    static QString folderSizeFormatted(const QString &folder);

    // The Markdown document of one recording, labels in the given language.
    static QString markdownDocument(const Recording &recording, AppLanguage language);

private:
    StorageService() = default;
    QString recordingsFileURL();
};
