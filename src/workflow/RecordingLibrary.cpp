#include "workflow/RecordingLibrary.h"

#include "audio/RunBlocking.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "platform/media/AudioFileDecoder.h"
#include "platform/media/MediaError.h"
#include "workflow/KeptChanges.h"
#include "workflow/ListIntake.h"
#include "workflow/RecoveredAudio.h"

#include <QDir>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

RecordingLibrary::RecordingLibrary(QObject *parent)
    : QObject(parent),
      m_storageService(StorageService::shared()),
      m_settings(AppSettings::shared()),
      m_intake(new ListIntake([this](StorageService::Loaded loaded) { takeIn(std::move(loaded)); }, this))
{}

RecordingLibrary::~RecordingLibrary()
{
    m_storageService.waitForSaves();
}

void RecordingLibrary::open()
{
    m_storageFolder = m_settings.storageURL();
    m_folder = HeldFolder::open(m_storageFolder);
    followFile();
    connect(&m_settings, &AppSettings::changed, this, &RecordingLibrary::settingsChanged);
}

void RecordingLibrary::followFile()
{
    m_known = std::make_shared<KnownStamp>();
    m_intake->follow(m_folder, m_known);
}

namespace {
bool newerFirst(const Recording &a, const Recording &b)
{
    return a.date > b.date;
}

bool holdsId(const QList<Recording> &list, const QUuid &id)
{
    return std::any_of(list.cbegin(), list.cend(), [&id](const Recording &r) { return r.id == id; });
}
}

void RecordingLibrary::setSelectedRecording(const std::optional<Recording> &recording)
{
    // An entry of the head is selected once the whole list holds it; the choice before it is
    // outdated either way. It is shown as the selection meanwhile, so the keys go on from it.
    m_selectAfterLoad.reset();
    if (recording && m_isLoading && !find(recording->id) && holdsId(m_head, recording->id))
        m_selectAfterLoad = recording->id;
    else
        m_selectedRecording = recording;
    emit selectedRecordingChanged();
}

std::optional<QUuid> RecordingLibrary::shownSelection() const
{
    if (m_selectAfterLoad)
        return m_selectAfterLoad;
    return m_selectedRecording ? std::optional(m_selectedRecording->id) : std::nullopt;
}

QList<Recording> RecordingLibrary::shownRecordings() const
{
    if (!m_isLoading || m_head.isEmpty())
        return m_recordings;
    QList<Recording> shown = m_recordings;
    for (const Recording &r : m_head) {
        if (!holdsId(m_recordings, r.id))
            shown.append(r);
    }
    std::stable_sort(shown.begin(), shown.end(), newerFirst);
    return shown;
}

bool RecordingLibrary::holds(const QUuid &id) const
{
    return holdsId(m_recordings, id);
}

void RecordingLibrary::holdLoading()
{
    setLoading(true);
    readHeadInBackground();
}

void RecordingLibrary::readHeadInBackground()
{
    if (m_headLength < 1 || m_headOf == m_folder)
        return;
    m_headOf = m_folder;
    auto *watcher = new QFutureWatcher<QList<Recording>>(this);
    m_headRead = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, folder = m_folder] {
        watcher->deleteLater();
        // Another folder's head has taken this one's place.
        if (m_headRead != watcher)
            return;
        m_headRead = nullptr;
        // Too late when the whole list is there already.
        if (m_isLoading && folder == m_folder) {
            m_head = watcher->future().takeResult();
            if (!m_head.isEmpty())
                emit recordingsChanged();
        }
        if (const std::optional<int> generation = std::exchange(m_readAfterHead, std::nullopt))
            QMetaObject::invokeMethod(
                this, [this, generation = *generation] { readWholeInBackground(generation); }, Qt::QueuedConnection);
    });
    watcher->setFuture(QtConcurrent::run(blockingPool(), &RecordingLibrary::readHead, m_folder, m_headLength));
}

QList<Recording> RecordingLibrary::readHead(const std::shared_ptr<const HeldFolder> &folder, qsizetype rows)
{
    QList<Recording> head = StorageService::readListHead(*folder, rows);
    // A capture the last run left unfinished is settled from its audio file by the whole read;
    // until then the head would show it recording.
    if (std::any_of(head.cbegin(), head.cend(),
                    [](const Recording &r) { return r.status == RecordingStatus::recording; }))
        return {};
    // No capture is left to settle: no audio file is opened.
    (void)settleInterrupted(head, QString());
    std::stable_sort(head.begin(), head.end(), newerFirst);
    return head;
}

void RecordingLibrary::loadRecordings()
{
    // A read still running in the background is outdated by this one.
    ++m_loadGeneration;
    applyLoaded(readList(m_folder, audioFolder()));
}

void RecordingLibrary::loadRecordingsInBackground()
{
    setLoading(true);
    const int generation = ++m_loadGeneration;
    readHeadInBackground();
    // The whole read takes every core but the window's: it waits for the head, whose rows show
    // first.
    if (m_headRead)
        m_readAfterHead = generation;
    else
        readWholeInBackground(generation);
}

void RecordingLibrary::readWholeInBackground(int generation)
{
    // A later load has taken this one's place.
    if (generation != m_loadGeneration)
        return;
    // The read blocks on the disk, so it runs on the blocking pool, never on the one painting
    // waits for. It holds no reference to the library: the watcher, a child, hands the list
    // over on this thread and dies with the library, also when the read outlasts it (a quit).
    auto *watcher = new QFutureWatcher<ReadList>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == m_loadGeneration)
            // Taken, not copied: a copy shares the list with the future, and the first change
            // to it would copy every recording on this thread.
            applyLoaded(watcher->future().takeResult());
    });
    watcher->setFuture(QtConcurrent::run(blockingPool(), &RecordingLibrary::readList, m_folder, audioFolder()));
}

RecordingLibrary::ReadList RecordingLibrary::readList(const std::shared_ptr<const HeldFolder> &folder,
                                                      const QString &audioFolder)
{
    ReadList read{.loaded = StorageService::loadRecordingsFrom(*folder)};
    QList<Recording> &list = read.loaded.recordings;
    read.madeByReading = settleInterrupted(list, audioFolder);
    // Not while the list does not read: its entries name them, for the user to mend.
    if (!read.loaded.keptUnreadable && !read.loaded.setAsideAs)
        read.madeByReading += RecoveredAudio::addStandIns(list, audioFolder);
    std::stable_sort(list.begin(), list.end(), newerFirst);
    return read;
}

QList<QUuid> RecordingLibrary::settleInterrupted(QList<Recording> &recordings, const QString &audioFolder)
{
    QList<QUuid> settled;
    for (qsizetype i = 0; i < recordings.size(); ++i) {
        const RecordingStatus status = std::as_const(recordings)[i].status;
        if (status == RecordingStatus::transcribing || status == RecordingStatus::summarizing) {
            recordings[i].status = RecordingStatus::completed;
            settled.append(recordings[i].id);
        } else if (status == RecordingStatus::recording) {
            // The capture flushes its file every second, so the file holds what was recorded.
            Recording &r = recordings[i];
            double seconds = 0;
            if (const auto path = StorageService::audioFileURL(r, audioFolder)) {
                try {
                    seconds = AudioFileDecoder(*path).duration();
                } catch (const MediaError &) {}
            }
            if (seconds > 0) {
                r.status = RecordingStatus::completed;
                r.duration = seconds;
            } else {
                r.status = RecordingStatus::failed;
            }
            settled.append(r.id);
        }
    }
    return settled;
}

void RecordingLibrary::applyLoaded(ReadList read)
{
    StorageService::Loaded &loaded = read.loaded;
    QList<Recording> &list = loaded.recordings;
    const std::optional<QUuid> captured = m_captured ? m_captured() : std::nullopt;
    // Entries made while the list was read, and the running capture's, are newer than the file.
    // The list comes sorted; only these can put it out of order.
    bool added = false;
    for (const Recording &r : std::as_const(m_recordings)) {
        if (m_madeWhileLoading.contains(r.id) || r.id == captured) {
            list.removeIf([&r](const Recording &stored) { return stored.id == r.id; });
            list.append(r);
            added = true;
        }
    }
    if (added)
        std::stable_sort(list.begin(), list.end(), newerFirst);
    // A capture of the window may have begun its file before its entry was in the list.
    RecoveredAudio::dropNamedStandIns(list);
    m_keptUnreadable = loaded.keptUnreadable;
    m_known->set(loaded.stamp);
    // What the read settled or made is saved as the window's own, also when another list is
    // taken in first.
    for (const QUuid &id : std::as_const(read.madeByReading))
        m_pending.markChanged(id, true);
    m_madeWhileLoading.clear();
    m_recordings = std::move(list);
    m_head.clear();
    m_headOf.reset();
    setLoading(false);
    emit recordingsChanged();
    // The old folder's recording stays selected only where this list has it too (a copy).
    if (const std::optional<QUuid> selected = std::exchange(m_selectAfterLoad, std::nullopt)) {
        const Recording *here = find(*selected);
        setSelectedRecording(here ? std::optional(*here) : std::nullopt);
    }
    if (std::exchange(m_saveAfterLoad, false))
        save();
    if (loaded.setAsideAs)
        emit errorRaised(L10n::recordingsSetAside(*loaded.setAsideAs));
    else if (loaded.changedWhileRead && loaded.keptUnreadable)
        emit errorRaised(L10n::recordingsChangedWhileRead(*loaded.keptUnreadable));
    else if (loaded.keptUnreadable)
        emit errorRaised(L10n::recordingsKeptUnreadable(*loaded.keptUnreadable));
    takeBackKept();
    // Changed by others while it was read.
    if (m_intake->isChanged())
        m_intake->readNow();
}

void RecordingLibrary::setLoading(bool on)
{
    if (m_isLoading == on)
        return;
    m_isLoading = on;
    emit isLoadingChanged(on);
}

namespace {
bool sameFolder(const QString &a, const QString &b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

bool holdsList(const HeldFolder &folder)
{
    struct stat info = {};
    return ::fstatat(folder.fd(), "recordings.json", &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}
}

bool RecordingLibrary::changeStorageFolder(const QString &path)
{
    if (!m_movable)
        return false;
    // The window moves first, so the notice of the new setting finds it there already.
    if (!moveTo(AppSettings::storageFolderFor(path)))
        return false;
    m_settings.setStorageDirectory(path);
    return true;
}

void RecordingLibrary::setStorageFolderClaim(FolderClaim claim, const std::optional<QString> &held)
{
    m_claimFolder = std::move(claim);
    if (!m_claimFolder || !held || sameFolder(*held, m_storageFolder) || m_claimFolder(*m_folder))
        return;
    const QString wanted = m_storageFolder;
    moveTo(*held);
    m_refusedFolder = wanted;
    emit errorRaised(L10n::storageFolderInUse(wanted, m_storageFolder));
}

bool RecordingLibrary::moveTo(const QString &folder, bool tell)
{
    std::shared_ptr<const HeldFolder> next = HeldFolder::open(folder);
    if (!next->isSameAs(*m_folder) && m_claimFolder && !m_claimFolder(*next)) {
        if (tell)
            emit errorRaised(L10n::storageFolderInUse(folder, m_storageFolder));
        return false;
    }
    m_folder = std::move(next);
    m_storageFolder = folder;
    m_refusedFolder.clear();
    m_followRefused = false;
    m_saveFailing = false;
    m_keptUnreadable.reset();
    // The changes marked were the old folder's list's; its saves go on into it.
    m_pending.clear();
    m_saveAfterIntake = false;
    m_toldTakenIn = false;
    followFile();
    emit storageFolderChanged(folder);
    // The old folder's list leaves the view at once: an edit made while the new one is read
    // must not reach the new folder's file. The read runs off the window's thread, so a long list,
    // or the old folder's last saves, never hold up the window.
    if (m_selectedRecording)
        m_selectAfterLoad = m_selectedRecording->id;
    setLoading(true);
    QList<Recording> left = std::exchange(m_recordings, {});
    m_head.clear();
    emit recordingsChanged();
    // Freeing a long list, its transcripts and summaries, takes a while: once the views have let
    // go of it, the last reference goes on the blocking pool.
    (void)QtConcurrent::run(blockingPool(), [left = std::move(left)] {});
    loadRecordingsInBackground();
    return true;
}

void RecordingLibrary::followPath()
{
    // Pointed back meanwhile, or gone: the window stays.
    if (!m_folder->pathLeadsElsewhere())
        return;
    if (!m_movable) {
        if (!std::exchange(m_followRefused, true))
            emit errorRaised(L10n::storageFolderKeptWhileBusy(m_folder->currentPath(), m_storageFolder));
        return;
    }
    if (!moveTo(m_storageFolder, !m_followRefused))
        m_followRefused = true;
}

bool RecordingLibrary::takeRemadeFolder()
{
    if (m_folder->isOpen() && !m_folder->isRemoved())
        return false;
    std::shared_ptr<const HeldFolder> remade = HeldFolder::open(m_storageFolder, false);
    if (!remade->isOpen() || holdsList(*remade) || (m_claimFolder && !m_claimFolder(*remade)))
        return false;
    m_folder = std::move(remade);
    m_intake->follow(m_folder, m_known);
    return true;
}

void RecordingLibrary::settingsChanged()
{
    // Read without storing anything: a reload of the settings file never writes.
    const QString wanted = m_settings.storageFolder();
    if (sameFolder(wanted, m_storageFolder)) {
        m_refusedFolder.clear();
        return;
    }
    // Every later change of another setting notifies too: the alert comes once per folder.
    if (sameFolder(wanted, m_refusedFolder))
        return;
    if (!m_movable) {
        m_refusedFolder = wanted;
        emit errorRaised(L10n::storageFolderKeptWhileBusy(m_storageFolder, wanted));
        return;
    }
    if (!moveTo(wanted))
        m_refusedFolder = wanted;
}

QString RecordingLibrary::audioFolder() const
{
    const QString folder = StorageService::audioFolderOf(m_folder->reach());
    QDir().mkpath(folder);
    return folder;
}

std::optional<QString> RecordingLibrary::audioFileURL(const Recording &recording) const
{
    return StorageService::audioFileURL(recording, StorageService::audioFolderOf(m_folder->reach()));
}

void RecordingLibrary::flushForQuit()
{
    // A save that waits for the list being read would never come: read it now.
    if (m_isLoading && m_saveAfterLoad)
        loadRecordings();
    m_storageService.waitForSaves();
}

std::optional<SaveError> RecordingLibrary::savesRefused() const
{
    if (!m_keptUnreadable || !holdsList(*m_folder))
        return std::nullopt;
    return SaveError(SaveError::Cause::listKeptInPlace, *m_keptUnreadable, QString());
}

std::optional<SaveError> RecordingLibrary::writeAgainForQuit()
{
    // A list still being read is not the whole list: it is not written over.
    if (m_isLoading)
        return std::nullopt;
    // An unreadable list kept in its place is the user's and is not written over either. The list
    // read from it was empty, so every entry the window holds is one made since and kept nowhere
    // else: the user decides. Once that file is gone, they are written.
    bool neverWritten = false;
    if (m_keptUnreadable) {
        if (std::optional<SaveError> refused = savesRefused())
            return m_recordings.isEmpty() ? std::nullopt : refused;
        m_keptUnreadable.reset();
        neverWritten = !m_recordings.isEmpty();
    }
    takeLanded();
    if (!neverWritten && !m_pending.holdsUserChanges()) {
        std::lock_guard lock(m_lastWriteMutex);
        // A failure in a folder the window has left is not this list's.
        if (!m_lastWrite.failed || m_lastWrite.folder != m_folder)
            return std::nullopt;
    }
    std::optional<SaveError> failure;
    // Nothing waits for the event loop any more: a list that others wrote meanwhile is taken in
    // here, a few times at most, however often they write.
    for (int round = 0; round < 4; ++round) {
        const quint64 carried = m_pending.newest();
        m_storageService.saveRecordingsInBackground(
            m_recordings, m_folder,
            [this, &failure, folder = m_folder, carried](const std::optional<SaveError> &outcome) {
                failure = outcome;
                noteWrite(folder, outcome.has_value(), carried);
            },
            m_known);
        m_storageService.waitForSaves();
        takeLanded();
        if (!failure || failure->cause() != SaveError::Cause::changedOutside
            || !mergeOutside(StorageService::loadRecordingsFrom(*m_folder)))
            break;
    }
    // Their list could not be read, nor set aside: it is not written over.
    if (std::optional<SaveError> refused = savesRefused())
        failure = refused;
    // An earlier failure's alert still on its way is this one's: the caller tells it.
    m_saveFailing = failure.has_value();
    return failure;
}

std::optional<QString> RecordingLibrary::keepForNextStart(QString *problem)
{
    takeLanded();
    const KeptChanges kept{.storageFolder = m_folder->currentPath(),
                           .changed = m_pending.userChangesIn(m_recordings),
                           .removed = m_pending.removedIds()};
    if (kept.changed.isEmpty() && kept.removed.isEmpty())
        return std::nullopt;
    return kept.keep(problem);
}

void RecordingLibrary::takeBackKept()
{
    const std::optional<KeptChanges> kept = KeptChanges::find(m_folder->currentPath());
    if (!kept)
        return;
    const QString path = KeptChanges::pathFor(m_folder->currentPath());
    const QString audio = StorageService::audioFolderOf(m_folder->reach());
    bool tookBack = false;
    for (const Recording &r : kept->changed) {
        // A recording the list lacks whose audio is gone meanwhile has nothing left to take back;
        // a change to one the list holds is taken back whatever became of its audio.
        const std::optional<QString> file = StorageService::audioFileURL(r, audio);
        const bool listed = m_recordings.removeIf([&r](const Recording &old) { return old.id == r.id; }) > 0;
        if (!listed && (!file || !QFileInfo(*file).isFile()))
            continue;
        m_recordings.append(r);
        m_pending.markChanged(r.id);
        tookBack = true;
    }
    for (const QUuid &id : kept->removed) {
        m_recordings.removeIf([&id](const Recording &listed) { return listed.id == id; });
        m_pending.markRemoved(id);
        tookBack = true;
    }
    if (!tookBack) {
        QFile::remove(path);
        return;
    }
    RecoveredAudio::dropNamedStandIns(m_recordings);
    std::stable_sort(m_recordings.begin(), m_recordings.end(), newerFirst);
    m_takenBack = TakenBack{.file = path, .into = m_folder, .upTo = m_pending.newest()};
    emit recordingsChanged();
    emit errorRaised(L10n::unsavedChangesTakenBack());
    save();
}

void RecordingLibrary::takeIn(StorageService::Loaded loaded)
{
    // A list being read is newer than this one.
    if (m_isLoading)
        return;
    if (loaded.setAsideAs || loaded.keptUnreadable) {
        // The file stayed unreadable: as at a load, it is set aside or stays in place, named in
        // the alert. The window's list stays whole and is saved in its place where it can be.
        m_keptUnreadable = loaded.keptUnreadable;
        m_known->set(loaded.keptUnreadable ? loaded.stamp : std::nullopt);
        emit errorRaised(loaded.setAsideAs             ? L10n::recordingsSetAsideListKept(*loaded.setAsideAs)
                             : loaded.changedWhileRead ? L10n::recordingsChangedWhileRead(*loaded.keptUnreadable)
                                                       : L10n::recordingsKeptUnreadable(*loaded.keptUnreadable));
        m_saveAfterIntake = false;
        save();
        return;
    }
    takeLanded();
    const bool userChangesWait = m_pending.holdsUserChanges();
    // The file as the window knows it (its own last save): nothing new.
    const bool news = loaded.stamp != m_known->get();
    if (news && !mergeOutside(std::move(loaded)))
        return;
    if (news && userChangesWait && !std::exchange(m_toldTakenIn, true))
        emit errorRaised(L10n::listChangedOutsideWhileUnsaved());
    if (std::exchange(m_saveAfterIntake, false) || !m_pending.isEmpty())
        save();
}

bool RecordingLibrary::mergeOutside(StorageService::Loaded loaded)
{
    if (loaded.setAsideAs || loaded.keptUnreadable) {
        m_keptUnreadable = loaded.keptUnreadable;
        m_known->set(loaded.keptUnreadable ? loaded.stamp : std::nullopt);
        return !loaded.keptUnreadable;
    }
    const std::optional<QUuid> captured = m_captured ? m_captured() : std::nullopt;
    QList<Recording> merged = m_pending.appliedOver(std::move(loaded.recordings), m_recordings, captured);
    RecoveredAudio::dropNamedStandIns(merged);
    // Read sorted off the window's thread; only an entry of the window's own may be out of place.
    if (!std::is_sorted(merged.cbegin(), merged.cend(), newerFirst))
        std::stable_sort(merged.begin(), merged.end(), newerFirst);
    m_known->set(loaded.stamp);
    m_keptUnreadable.reset();
    m_recordings = std::move(merged);
    emit recordingsChanged();
    if (m_selectedRecording) {
        const Recording *selected = find(m_selectedRecording->id);
        setSelectedRecording(selected ? std::optional(*selected) : std::nullopt);
    }
    return true;
}

Recording *RecordingLibrary::find(const QUuid &id)
{
    auto it = std::find_if(m_recordings.begin(), m_recordings.end(), [&](const Recording &r) { return r.id == id; });
    return it == m_recordings.end() ? nullptr : &*it;
}

void RecordingLibrary::prepend(const Recording &recording)
{
    if (m_isLoading)
        m_madeWhileLoading.insert(recording.id);
    m_recordings.prepend(recording);
    m_pending.markChanged(recording.id);
    emit recordingsChanged();
}

void RecordingLibrary::remove(const QUuid &id)
{
    m_recordings.removeIf([&](const Recording &r) { return r.id == id; });
    m_pending.markRemoved(id);
    emit recordingsChanged();
    save();
}

void RecordingLibrary::changed(const QUuid &id)
{
    m_pending.markChanged(id);
    emit recordingsChanged();
}

void RecordingLibrary::removeEntry(const Recording &recording)
{
    // A copy: `recording` may be an element of the list.
    const Recording target = recording;
    // Only an entry of the list: one shown from the head of a list still being read, or one of a
    // folder the window has left, has its audio among entries this list does not hold yet.
    if (!find(target.id))
        return;
    m_recordings.removeIf([&target](const Recording &r) { return r.id == target.id; });
    m_pending.markRemoved(target.id);
    // Another entry may name the same file (a copied entry): the audio stays while one does.
    const bool named = std::any_of(m_recordings.cbegin(), m_recordings.cend(),
                                   [&target](const Recording &r) { return r.audioFileName == target.audioFileName; });
    if (!named)
        StorageService::removeAudioFile(target, StorageService::audioFolderOf(m_folder->reach()));
    save();
    emit recordingsChanged();
}

void RecordingLibrary::save()
{
    // While a list is read the file holds more than this list: the save waits for it.
    if (m_isLoading) {
        m_saveAfterLoad = true;
        return;
    }
    // The unreadable list stays the user's to mend or remove: the window's list waits until it
    // is gone from its place.
    if (m_keptUnreadable) {
        if (holdsList(*m_folder))
            return;
        m_keptUnreadable.reset();
    }
    // The list goes into the folder it was read from, whatever its path names now; a path that
    // names another folder is followed once this save is handed over.
    if (!m_folder->pathLeadsHere() && !takeRemadeFolder() && m_folder->pathLeadsElsewhere())
        QMetaObject::invokeMethod(this, &RecordingLibrary::followPath, Qt::QueuedConnection);
    // The list is written on the store's writer thread, from a copy that shares its data. The
    // answer comes on that thread while this library still waits for its saves (the
    // destructor does), and goes on to the main thread as an event of the view model that owns
    // the library, the object whose events the window deals with.
    QObject *answers = parent() ? parent() : this;
    // Every mark up to now goes with this list; the file is written only while it is still as the
    // window knows it.
    const quint64 carried = m_pending.newest();
    m_storageService.saveRecordingsInBackground(
        m_recordings, m_folder,
        [this, answers, folder = m_folder, carried](const std::optional<SaveError> &failure) {
            noteWrite(folder, failure.has_value(), carried);
            QMetaObject::invokeMethod(
                answers, [this, failure, folder, carried] { saveEnded(failure, folder, carried); },
                Qt::QueuedConnection);
        },
        m_known);
}

void RecordingLibrary::noteWrite(std::shared_ptr<const HeldFolder> folder, bool failed, quint64 carried)
{
    std::lock_guard lock(m_lastWriteMutex);
    const quint64 landed = m_lastWrite.folder == folder ? m_lastWrite.landed : 0;
    m_lastWrite = {
        .folder = std::move(folder), .failed = failed, .landed = failed ? landed : std::max(landed, carried)};
}

void RecordingLibrary::takeLanded()
{
    quint64 upTo = 0;
    {
        std::lock_guard lock(m_lastWriteMutex);
        if (m_lastWrite.folder == m_folder)
            upTo = m_lastWrite.landed;
    }
    landed(m_folder, upTo);
}

void RecordingLibrary::landed(const std::shared_ptr<const HeldFolder> &folder, quint64 carried)
{
    // What an earlier end kept is in that folder's list file now.
    if (m_takenBack && m_takenBack->into == folder && carried >= m_takenBack->upTo)
        QFile::remove(std::exchange(m_takenBack, std::nullopt)->file);
    // The list of a folder the window has left changes nothing here.
    if (folder != m_folder)
        return;
    m_pending.landed(carried);
    if (!m_pending.holdsUserChanges())
        m_toldTakenIn = false;
}

void RecordingLibrary::saveEnded(const std::optional<SaveError> &failure,
                                 const std::shared_ptr<const HeldFolder> &folder, quint64 carried)
{
    if (!failure) {
        m_saveFailing = false;
        landed(folder, carried);
        return;
    }
    if (failure->cause() == SaveError::Cause::changedOutside) {
        // Others wrote the file since the window read it: their list is taken in, and the
        // window's saved over it. A folder the window has left is not read any more.
        if (folder == m_folder) {
            m_saveAfterIntake = true;
            m_intake->readNow();
        }
        return;
    }
    // Each further change would fail alike while the folder stays as it is: one alert until a
    // save succeeds. The list in the window stays as the user left it, for the next save.
    if (std::exchange(m_saveFailing, true))
        return;
    emit errorRaised(failure->description());
}

void RecordingLibrary::refreshSelection(const QUuid &id)
{
    if (!m_selectedRecording || m_selectedRecording->id != id)
        return;
    if (const Recording *r = find(id))
        setSelectedRecording(*r);
}

void RecordingLibrary::markStatus(const QUuid &id, RecordingStatus status)
{
    Recording *r = find(id);
    if (!r)
        return;
    r->status = status;
    changed(id);
    save();
}
