#pragma once

#include "model/KnownStamp.h"
#include "model/Recording.h"
#include "model/StorageService.h"
#include "workflow/PendingChanges.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class AppSettings;
class ListIntake;

// The recordings of one window and the storage folder they live in: the list and the selection,
// the folder held open and claimed against other copies of the application, reading the list
// and saving it. The list file may be written by others meanwhile (another copy of the
// application on the same folder from another login or computer, a sync tool, an editor): their
// changes are taken in as they come, and a save never writes over a change it has not taken in.
// The window's own changes not on disk yet stay marked until a save carries them there; taking in
// another list keeps them. All state lives on the main thread; the view model is its only user.
class RecordingLibrary : public QObject
{
    Q_OBJECT

public:
    using FolderClaim = std::function<bool(const HeldFolder &storageFolder)>;

    explicit RecordingLibrary(QObject *parent = nullptr);
    ~RecordingLibrary() override;

    // Takes the storage folder from the setting and holds it open; the list is not read yet.
    void open();

    const QList<Recording> &recordings() const { return m_recordings; }
    // The rows to show. While a long list is read, its first entries come ahead of it (the head),
    // with those made meanwhile: they are only shown, and nothing is done to them until the
    // whole list holds them.
    QList<Recording> shownRecordings() const;
    bool holds(const QUuid &id) const;
    const std::optional<Recording> &selectedRecording() const { return m_selectedRecording; }
    // Selects the entry. One of the head shown while the list is read is selected once the whole
    // list holds it; meanwhile it is the shown selection, and the selection stays as it was.
    void setSelectedRecording(const std::optional<Recording> &recording);
    // The entry the rows mark as selected: the selection, or the entry of the head chosen while
    // the list is read. Told by selectedRecordingChanged.
    std::optional<QUuid> shownSelection() const;
    bool isLoading() const { return m_isLoading; }
    void setLoading(bool on);
    // How many entries of a long list read in the background are shown ahead of it; none at 0.
    void setHeadLength(qsizetype rows) { m_headLength = rows; }
    // Loading until loadRecordingsInBackground() is called; the head is read and shown meanwhile.
    void holdLoading();
    const QString &storageFolder() const { return m_storageFolder; }
    std::optional<QString> audioFileURL(const Recording &recording) const;
    // The window's audio folder, created when missing.
    QString audioFolder() const;

    void loadRecordings();
    void loadRecordingsInBackground();
    bool changeStorageFolder(const QString &path);
    void setStorageFolderClaim(FolderClaim claim, const std::optional<QString> &held);
    // Whether the window may take another folder now: no work runs that still saves into this one.
    void setMovable(bool movable) { m_movable = movable; }
    // The recording whose capture runs: its entry is newer than any list read meanwhile.
    void setCapturedRecording(std::function<std::optional<QUuid>()> captured) { m_captured = std::move(captured); }

    Recording *find(const QUuid &id);
    // Puts a new entry first in the list, told and saved.
    void prepend(const Recording &recording);
    // Takes the entry out of the list, told and saved; its audio file stays.
    void remove(const QUuid &id);
    // Removes the recording's entry and saves the list; its audio file goes too unless another
    // entry names it.
    void removeEntry(const Recording &recording);
    void save();
    // Why nothing the window changes is saved now: an unreadable list that could not be set aside
    // is still in its place. None while saves go to the disk.
    std::optional<SaveError> savesRefused() const;
    // Tells the screens that the entry changed in place, and marks it as the window's change.
    void changed(const QUuid &id);
    void markStatus(const QUuid &id, RecordingStatus status);
    void refreshSelection(const QUuid &id);

    // For quitting: a save that waits for the list being read is made now, and every save is
    // waited for.
    void flushForQuit();
    // For quitting: writes the list once more where changes of the window are not on disk (its
    // newest write failed, or found the file changed by others, whose list is taken in first),
    // and waits for it.
    std::optional<SaveError> writeAgainForQuit();
    // For an end nobody can be asked about, once writeAgainForQuit() failed: keeps the window's
    // changes not on disk where the next start takes them back (KeptChanges). The file they are
    // kept in; none when there was nothing to keep or it could not be kept, with why in `problem`.
    std::optional<QString> keepForNextStart(QString *problem);

signals:
    void recordingsChanged();
    void selectedRecordingChanged();
    void isLoadingChanged(bool isLoading);
    void storageFolderChanged(const QString &folder);
    void errorRaised(const QString &message);

private:
    bool moveTo(const QString &folder, bool tell = true);
    void followPath();
    bool takeRemadeFolder();
    void settingsChanged();
    void saveEnded(const std::optional<SaveError> &failure, const std::shared_ptr<const HeldFolder> &folder,
                   quint64 carried);
    void noteWrite(std::shared_ptr<const HeldFolder> folder, bool failed, quint64 carried);
    // Clears the marks that saves which are on disk by now carried.
    void takeLanded();
    void landed(const std::shared_ptr<const HeldFolder> &folder, quint64 carried);
    // A list as the window reads it: the store's answer, and the entries the read itself settled
    // or made (see settleInterrupted(), RecoveredAudio), which the window saves as its own.
    struct ReadList
    {
        StorageService::Loaded loaded;
        QList<QUuid> madeByReading;
    };
    void applyLoaded(ReadList read);
    void readHeadInBackground();
    void readWholeInBackground(int generation);
    static QList<Recording> readHead(const std::shared_ptr<const HeldFolder> &folder, qsizetype rows);
    static ReadList readList(const std::shared_ptr<const HeldFolder> &folder, const QString &audioFolder);
    static QList<QUuid> settleInterrupted(QList<Recording> &recordings, const QString &audioFolder);
    // Another list in the file: taken in, and saved again where changes of the window wait.
    void takeIn(StorageService::Loaded loaded);
    // Merges another list in the file with the window's changes; false when it did not read.
    bool mergeOutside(StorageService::Loaded loaded);
    // Changes an earlier end could not write, kept for this folder: applied as the window's own.
    void takeBackKept();
    // Starts following the list file of m_folder.
    void followFile();

    QList<Recording> m_recordings;
    // The head of the list being read, and the folder it was asked of while this read lasts.
    QList<Recording> m_head;
    qsizetype m_headLength = 0;
    std::shared_ptr<const HeldFolder> m_headOf;
    // The head's read while it runs, and the load whose whole read waits for it.
    QObject *m_headRead = nullptr;
    std::optional<int> m_readAfterHead;
    std::optional<Recording> m_selectedRecording;
    bool m_isLoading = false;
    int m_loadGeneration = 0;
    bool m_saveAfterLoad = false;
    QSet<QUuid> m_madeWhileLoading;
    StorageService &m_storageService;
    AppSettings &m_settings;
    bool m_movable = true;
    std::function<std::optional<QUuid>()> m_captured;
    QString m_storageFolder;
    // The folder whose list the window read, held open.
    std::shared_ptr<const HeldFolder> m_folder;
    // Following the folder's path was refused and said so.
    bool m_followRefused = false;
    // The selected recording, to be shown again from the list being read where it has it too.
    std::optional<QUuid> m_selectAfterLoad;
    // The folder of an outside change that was refused, so the alert comes once for it.
    QString m_refusedFolder;
    FolderClaim m_claimFolder;
    // A save has failed and none has succeeded since: its alert has been shown.
    bool m_saveFailing = false;
    // How the newest write of the list ended, told on the store's writer thread before
    // waitForSaves() returns: the folder it went to, whether it failed, and the newest mark that
    // a write into that folder carried to the disk.
    struct LastWrite
    {
        std::shared_ptr<const HeldFolder> folder;
        bool failed = false;
        quint64 landed = 0;
    };
    std::mutex m_lastWriteMutex;
    LastWrite m_lastWrite;
    // An unreadable list file that could not be set aside: no save goes over it while it is there.
    std::optional<QString> m_keptUnreadable;
    // The state of the folder's list file that the window's list holds, shared with the store's
    // writer thread, which checks it before every write.
    std::shared_ptr<KnownStamp> m_known;
    ListIntake *m_intake;
    // The window's changes not on disk yet.
    PendingChanges m_pending;
    // A save found the file changed by others: the list is saved again once theirs is taken in.
    bool m_saveAfterIntake = false;
    // That another list was taken in while changes of the user waited has been said, and is not
    // said again until they are on disk.
    bool m_toldTakenIn = false;
    // Kept changes taken back at a load: their file goes once a save into that folder carrying
    // the mark `upTo` is on disk, also after the window has left it.
    struct TakenBack
    {
        QString file;
        std::shared_ptr<const HeldFolder> into;
        quint64 upTo = 0;
    };
    std::optional<TakenBack> m_takenBack;
};
