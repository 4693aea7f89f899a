#pragma once

#include "model/AppError.h"
#include "model/AppLanguage.h"
#include "model/HeldFolder.h"
#include "model/KnownStamp.h"
#include "model/ListStamp.h"
#include "model/Recording.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

class FileCalls;

// A file that could not be written: the system's error number (0 when there is none) and its
// own text, read in the interface language where the number has a text of ours.
class FileWriteError : public AppError
{
public:
    explicit FileWriteError(QString systemText, int errorNumber = 0)
        : m_systemText(std::move(systemText)), m_errorNumber(errorNumber)
    {}
    int errorNumber() const { return m_errorNumber; }
    QString systemText() const { return m_systemText; }
    QString description() const override;

private:
    QString m_systemText;
    int m_errorNumber;
};

// Why the recordings list could not be saved. The text says it in the interface language of the
// moment it is read; where the cause is none of the known ones, the system's own text follows.
class SaveError : public AppError
{
public:
    // listKeptInPlace: an unreadable list file stays where the list goes; `folder` names that file.
    // changedOutside: the file was changed by another program or copy since the list was read or
    // saved, and is not written over; its list is to be taken in first.
    enum class Cause { folderMissing, notPermitted, diskFull, listKeptInPlace, changedOutside, other };
    SaveError(Cause cause, QString folder, QString detail, int errorNumber = 0)
        : m_cause(cause), m_folder(std::move(folder)), m_detail(std::move(detail)), m_errorNumber(errorNumber)
    {}
    Cause cause() const { return m_cause; }
    // The system's description of the failure.
    const QString &detail() const { return m_detail; }
    QString description() const override;
    // Only why the list could not be written, in the interface language of the moment.
    QString reason() const;

private:
    Cause m_cause;
    QString m_folder;
    QString m_detail;
    int m_errorNumber;
};

// The one file store of the recordings: recordings.json in the storage folder and the audio
// files in its Recordings folder. Calls that name no folder ask AppSettings at every call; the
// window's view model names its own folder, so its list and its files stay together. Main
// thread only, except where a function says otherwise.
class StorageService
{
public:
    // What loading found: the list, and where an unreadable file was set aside, or where it stays
    // when it could not be moved (nothing must be saved over it then).
    struct Loaded
    {
        QList<Recording> recordings;
        std::optional<QString> setAsideAs;
        std::optional<QString> keptUnreadable;
        // The file kept changing while it was read, again and again: the list is empty, and the file
        // stays where it is, unread (keptUnreadable names it).
        bool changedWhileRead = false;
        // The file the list was read from, as it was when read; none where there was none.
        std::optional<ListStamp> stamp;
    };

    // What a load does with a list file that does not read.
    enum class Unreadable {
        // Sets it aside, or keeps it in place where it cannot be moved, and says so on standard
        // output (see Loaded).
        setAside,
        // Leaves it as it is and says nothing, naming it in Loaded::keptUnreadable: a file another
        // program writes in place may be read half written.
        leave
    };

    static StorageService &shared();
    ~StorageService();

    // The list in `storageFolder`. Never fails toward the caller: a file that exists but cannot
    // be read is set aside under another name first, so the next save cannot overwrite the
    // user's recordings; where it cannot be, Loaded says so. A file changed while it is read is
    // read again once it has stayed the same for a moment; one that does not read is set aside
    // only where it stays so. Safe on any thread.
    static Loaded loadRecordingsFrom(const QString &storageFolder);
    // The same in a held folder, whatever its path names now. Waits only for saves into it.
    static Loaded loadRecordingsFrom(const HeldFolder &folder, Unreadable unreadable = Unreadable::setAside);
    // The first `count` entries of the folder's long list, read without the rest so they can be
    // shown while the whole list is read; empty where the list is short or its head does not read
    // by itself (the whole read finds and tells any fault). Nothing is set aside or written.
    // Waits only for saves into the folder. Safe on any thread.
    static QList<Recording> readListHead(const HeldFolder &folder, qsizetype count);
    // Whether the folder's list is long enough that reading it keeps several cores busy.
    static bool listReadTakesSeveralCores(const QString &storageFolder);
    static bool listReadTakesSeveralCores(const HeldFolder &folder);
    // Replaces recordings.json atomically and returns when it is done; a failure is printed,
    // returned, and the old file stays whole.
    std::optional<SaveError> saveRecordings(const QList<Recording> &recordings);
    // Told how a save ended, on the writer thread, before waitForSaves() returns.
    using SaveDone = std::function<void(const std::optional<SaveError> &failure)>;
    // The same on the store's writer thread, into the given storage folder: returns at once with
    // a copy of the list. Saves that queue up for one folder while one is written are coalesced,
    // so only the newest list is written; each `done` hears how that write ended.
    void saveRecordingsInBackground(const QList<Recording> &recordings, const QString &storageFolder,
                                    SaveDone done = {});
    // The same into a held folder, whatever its path names meanwhile. Given what the caller's list
    // holds of the file (`known`), the file is replaced only while it is still in that state, and
    // `known` moves on to the file written; a file changed since (by another program, or another
    // copy of the application) is not written over: the save fails with Cause::changedOutside. The
    // look and the rename are one step against every other copy (ListLock). The newest save handed
    // over for a folder says which `known` its write checks against.
    void saveRecordingsInBackground(const QList<Recording> &recordings, std::shared_ptr<const HeldFolder> folder,
                                    SaveDone done = {}, std::shared_ptr<KnownStamp> known = {});
    // Into the folder the settings name at the call.
    void saveRecordingsInBackground(const QList<Recording> &recordings);
    // Returns once every list handed to the writer thread is on disk (or has failed). Loads
    // and saves wait for it themselves, so they never overtake a queued save.
    void waitForSaves();
    // Returns once every list handed over for that folder is on disk (or has failed).
    void waitForSaves(const HeldFolder &folder);
    // Calls `done` once no list for the folder with that identity waits for the writer thread or
    // is being written: at once on the caller's thread when none does, else on the writer thread,
    // before waitForSaves() returns. There `done` must not wait for saves.
    void whenSaved(const FolderIdentity &folder, std::function<void()> done);
    // The recording's audio file in the given audio folder; none when the stored name is not a
    // bare file name (the list file is outside input). Safe on any thread.
    static std::optional<QString> audioFileURL(const Recording &recording, const QString &audioFolder);
    // "meeting_<local time>.m4a" in the given audio folder, with "_2", "_3", ... when the name is
    // taken. Safe on any thread.
    static QString generateAudioFileName(const QString &audioFolder);
    // Removes the recording's audio file from the given audio folder; failures are ignored.
    static void removeAudioFile(const Recording &recording, const QString &audioFolder);
    // The audio folder of a storage folder, as AppSettings::audioDirectory names it (nothing is
    // created).
    static QString audioFolderOf(const QString &storageFolder);
    // Writes the Markdown document atomically; throws FileWriteError, and then leaves any file
    // that was at `path` as it was.
    void exportTranscript(const Recording &recording, const QString &path);
    // Replaces the file at `path` (the file a link names, where it is one) with `bytes`,
    // atomically and durably. On failure any file that was there stays as it was. Safe on any
    // thread.
    static std::optional<FileWriteError> replaceFile(const QString &path, const QByteArray &bytes);

    // The size of everything under a folder, in decimal units; "0 MB" when it cannot be read.
    // Safe on any thread, so a screen can walk a large folder off the main thread.
    static QString folderSizeFormatted(const QString &folder);

    // The calls through which files are replaced (the list, an export); nullptr for the
    // system's own. For tests, set while no save runs.
    static void setFileCalls(FileCalls *calls);

    // The Markdown document of one recording, labels in the given language.
    static QString markdownDocument(const Recording &recording, AppLanguage language);

private:
    StorageService() = default;
    static QString recordingsFileURL(const QString &storageFolder);
    static Loaded readList(const HeldFolder &folder, Unreadable unreadable);
    static std::optional<SaveError> writeRecordings(const QList<Recording> &recordings, const HeldFolder &folder,
                                                    KnownStamp *known);
    void writerLoop();
    // Whether a list for the folder waits or is being written; under m_mutex.
    bool savesInto(const HeldFolder &folder) const;
    bool savesInto(const FolderIdentity &folder) const;
    // Whether a list for the folder waits for the writer thread; under m_mutex.
    bool queuedFor(const FolderIdentity &folder) const;

    // A list waiting for the writer thread, and who waits to hear how it went.
    struct Pending
    {
        std::shared_ptr<const HeldFolder> folder;
        QList<Recording> recordings;
        QList<SaveDone> done;
        std::shared_ptr<KnownStamp> known;
    };

    // The writer thread's queue: the newest list for each folder, oldest folder first.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<Pending> m_queue;
    // The folder being written into.
    std::shared_ptr<const HeldFolder> m_writing;
    QList<std::pair<FolderIdentity, std::function<void()>>> m_whenSaved;
    bool m_stopping = false;
    std::thread m_writer;
};
