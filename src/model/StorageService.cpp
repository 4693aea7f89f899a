#include "model/StorageService.h"

#include "model/AppSettings.h"
#include "model/FileCalls.h"
#include "model/L10n.h"
#include "model/ListLock.h"
#include "model/RecordDecodingError.h"
#include "model/RecordJson.h"
#include "model/SetAside.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
void printLine(const QString &line)
{
    std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

std::atomic<FileCalls *> g_fileCalls{nullptr};

FileCalls &fileCalls()
{
    FileCalls *calls = g_fileCalls.load();
    return calls ? *calls : FileCalls::system();
}

FileWriteError systemFailure(int errorNumber)
{
    return FileWriteError(qt_error_string(errorNumber), errorNumber);
}

// Hands bytes to a file whole: a short write is followed by another, so a full disk shows as
// the error it is.
class FileSink
{
public:
    FileSink(FileCalls &calls, int fd) : m_calls(calls), m_fd(fd) {}
    bool write(QByteArrayView bytes)
    {
        while (!bytes.isEmpty()) {
            const ssize_t written = m_calls.write(m_fd, bytes.data(), size_t(bytes.size()));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                m_error = written < 0 ? errno : EIO;
                return false;
            }
            bytes = bytes.sliced(written);
        }
        return true;
    }
    // The error number of the write that failed.
    int error() const { return m_error; }

private:
    FileCalls &m_calls;
    int m_fd;
    int m_error = 0;
};

// A name for the temporary file beside `target` that no other file is likely to have.
QByteArray temporaryName(const QByteArray &target)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = target + '.';
    for (int i = 0; i < 8; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return name;
}

// Puts a written file in place without a further look.
struct ReplaceAlways
{
    bool mayReplace() { return true; }
    void replaced(const std::optional<ListStamp> &) {}
};

// Replaces the file `name` in the open folder with what `fill` writes, atomically and durably:
// a temporary file in the same folder is written whole, synced and closed, then renamed over
// the old file, and then the folder is synced, since the rename is on the disk only once the
// folder is (without it a power cut can bring back the old file). A failure before the rename
// removes the temporary file and leaves the old file as it was. `fill` returns false on failure,
// with its own reason in `problem` when the failure is not the file's. Right before the rename
// `guard` may decline it (the temporary file goes, and no error is returned); once renamed, it
// hears the written file's stamp as taken before the rename.
template<typename Fill, typename Guard = ReplaceAlways>
std::optional<FileWriteError> writeAtomically(int folder, const QString &name, Fill fill, Guard &&guard = {})
{
    FileCalls &calls = fileCalls();
    const QByteArray target = QFile::encodeName(name);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = temporaryName(target);
        do {
            fd = calls.openAt(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return systemFailure(errno);
    // The file keeps the access rights it had.
    struct stat old = {};
    if (::fstatat(folder, target.constData(), &old, 0) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);

    const auto discard = [&](FileWriteError failure, bool open) {
        if (open)
            calls.close(fd);
        calls.unlinkAt(folder, temporary.constData());
        return failure;
    };
    FileSink sink(calls, fd);
    QString problem;
    if (!fill(sink, problem))
        return discard(problem.isEmpty() ? systemFailure(sink.error()) : FileWriteError(problem), true);
    if (calls.fsync(fd) != 0)
        return discard(systemFailure(errno), true);
    const std::optional<ListStamp> written = ListStamp::ofOpenFile(fd);
    // Closed once, whatever it answers: a failed close may have lost written data.
    if (calls.close(fd) != 0)
        return discard(systemFailure(errno), false);
    if (!guard.mayReplace()) {
        calls.unlinkAt(folder, temporary.constData());
        return std::nullopt;
    }
    if (calls.renameAt(folder, temporary.constData(), target.constData()) != 0)
        return discard(systemFailure(errno), false);
    guard.replaced(written);
    // A file system that cannot sync a folder answers EINVAL: there is nothing to sync then.
    if (calls.fsync(folder) != 0 && errno != EINVAL)
        return systemFailure(errno);
    return std::nullopt;
}

// What stopped a save into `folder`, looked up after the fact: the system's error number alone
// does not say which of the usual causes it was.
SaveError diagnose(const HeldFolder &folder, const QString &detail, int error)
{
    using Cause = SaveError::Cause;
    const QString &path = folder.path();
    if (error == ENOSPC || error == EDQUOT)
        return SaveError(Cause::diskFull, path, detail);
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    const bool there = folder.isOpen() ? ::fstat(folder.fd(), &info) == 0 && info.st_nlink > 0
                                       : ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode);
    if (!there)
        return SaveError(Cause::folderMissing, path, detail);
    const bool writable =
        folder.isOpen() ? ::faccessat(folder.fd(), ".", W_OK, 0) == 0 : ::access(name.constData(), W_OK) == 0;
    if (error == EACCES || error == EPERM || error == EROFS || !writable)
        return SaveError(Cause::notPermitted, path, detail);
    struct statvfs space = {};
    const int measured = folder.isOpen() ? ::fstatvfs(folder.fd(), &space) : ::statvfs(name.constData(), &space);
    if (measured == 0 && space.f_bavail == 0)
        return SaveError(Cause::diskFull, path, detail);
    return SaveError(Cause::other, path, detail, error);
}

const char kListName[] = "recordings.json";

// Replaces a list only while it is in the state its writer knows, and moves that state on to the
// file put in place. The look and the rename are held against every other copy by the list's lock.
class UnchangedSince
{
public:
    UnchangedSince(int folder, KnownStamp &known) : m_folder(folder), m_known(known) {}

    // Not there (nothing is written over), or as known.
    bool unchanged() const
    {
        const std::optional<ListStamp> now = ListStamp::ofFile(m_folder, kListName);
        return !now || now == m_known.get();
    }
    bool mayReplace()
    {
        m_lock.emplace(m_folder, kListName);
        m_changed = !unchanged();
        return !m_changed;
    }
    void replaced(const std::optional<ListStamp> &written)
    {
        // The rename gave the file a new change time, so it is looked at in place. A program that
        // takes no lock may have put another file there in the moment between: that one is not
        // this list, and counts as a change made outside.
        std::optional<ListStamp> now = ListStamp::ofFile(m_folder, kListName);
        if (!now || !written || now->device != written->device || now->inode != written->inode) {
            m_changed = true;
            now = written;
        }
        m_known.set(now);
        m_lock.reset();
    }
    // The file was changed since it was known, and this write did not stay in its place.
    bool changed() const { return m_changed; }

private:
    int m_folder;
    KnownStamp &m_known;
    std::optional<ListLock> m_lock;
    bool m_changed = false;
};

// A hand-edited list may repeat an id. The second and later entries with it get new ones, so
// each stays its own: a delete or an edit by id reaches that entry only. A new id is made from
// the repeated one and how often it came before, never one an entry before it has: every read of
// the same file gives the same ids, so the head shown ahead of the list and the list agree.
void giveRepeatedIdsNewOnes(QList<Recording> &recordings)
{
    QSet<QUuid> seen;
    seen.reserve(recordings.size());
    QHash<QUuid, int> repeats;
    for (Recording &r : recordings) {
        if (seen.contains(r.id)) {
            const QUuid repeated = r.id;
            int &times = repeats[repeated];
            do
                r.id = QUuid::createUuidV5(repeated, QByteArray::number(++times + 1));
            while (seen.contains(r.id));
        }
        seen.insert(r.id);
    }
}

bool isBareFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

// The stamp of the file the list's name leads to now; none where there is none.
std::optional<ListStamp> stampOfName(int folder)
{
    const int fd = ::openat(folder, kListName, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<ListStamp> stamp = ListStamp::ofOpenFile(fd);
    ::close(fd);
    return stamp;
}

// The list file, open for reading.
class OpenList
{
public:
    explicit OpenList(int folder)
    {
        // Non-blocking, so a pipe in the file's place cannot hang the open.
        m_fd = ::openat(folder, kListName, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        struct stat info = {};
        if (::fstat(m_fd, &info) != 0)
            m_error = errno;
        else if (S_ISDIR(info.st_mode))
            m_error = EISDIR;
        else if (!S_ISREG(info.st_mode))
            m_notRegular = true;
        m_stamp = ListStamp::ofOpenFile(m_fd);
    }
    ~OpenList()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenList(const OpenList &) = delete;
    OpenList &operator=(const OpenList &) = delete;

    int fd() const { return m_fd; }
    int error() const { return m_error; }
    // Why it cannot be read; empty where it can.
    QString problem() const
    {
        if (m_error)
            return qt_error_string(m_error);
        return m_notRegular || !m_stamp ? QStringLiteral("not a regular file") : QString();
    }
    // The file as it was when opened.
    const std::optional<ListStamp> &stamp() const { return m_stamp; }
    size_t size() const { return m_stamp ? size_t(m_stamp->size) : 0; }
    // Whether the file is still as it was when opened, and its name still leads to it.
    bool unchanged(int folder) const
    {
        const std::optional<ListStamp> now = ListStamp::ofOpenFile(m_fd);
        const std::optional<ListStamp> named = stampOfName(folder);
        return now && now == m_stamp && named && named->device == now->device && named->inode == now->inode;
    }

    // Reads `size` bytes from `offset` into `into`; false where the file ended first (it was cut
    // short meanwhile) or could not be read, with the error number in `error` for the latter.
    bool read(char *into, size_t size, off_t offset, int &error) const
    {
        FileCalls &calls = fileCalls();
        while (size > 0) {
            const ssize_t got = calls.pread(m_fd, into, size, offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                error = got < 0 ? errno : 0;
                return false;
            }
            into += got;
            size -= size_t(got);
            offset += got;
        }
        return true;
    }

private:
    int m_fd = -1;
    int m_error = 0;
    bool m_notRegular = false;
    std::optional<ListStamp> m_stamp;
};

// How much of the file the head's read asks for first.
constexpr size_t kHeadFirst = 1 << 20;

// A list file that changes while it is read is read again once it has stayed the same for a
// moment, a few times at most: a file written over in place (by a shell's redirection, or an
// editor that saves in place) is taken as it was or as it is once written, never as part of each.
// A file that does not read is read again the same way where it changed meanwhile: only one that
// stays as it is counts as unreadable.
constexpr int kListReads = 4;
// How long the file must have stayed the same, how long that is waited for at most, and how
// often the file is looked at meanwhile.
constexpr std::chrono::milliseconds kListSettle{200};
constexpr std::chrono::milliseconds kListSettleWait{2000};
constexpr std::chrono::milliseconds kListLook{20};

// Waits until the file the list's name leads to has stayed as it is for a moment (or the wait's
// end), and says whether it is then the file `read` and as it was.
bool settlesAs(int folder, const std::optional<ListStamp> &read)
{
    std::optional<ListStamp> seen = stampOfName(folder);
    const QDeadlineTimer deadline(kListSettleWait);
    QDeadlineTimer settled(kListSettle);
    while (!settled.hasExpired() && !deadline.hasExpired()) {
        std::this_thread::sleep_for(kListLook);
        const std::optional<ListStamp> now = stampOfName(folder);
        if (now != seen) {
            seen = now;
            settled.setRemainingTime(kListSettle);
        }
    }
    return settled.hasExpired() && seen == read;
}
}

QString SaveError::description() const
{
    return L10n::recordingsNotSaved(reason());
}

QString SaveError::reason() const
{
    switch (m_cause) {
    case Cause::folderMissing:
        return L10n::storageFolderMissing(m_folder);
    case Cause::notPermitted:
        return L10n::storageFolderNotWritable(m_folder);
    case Cause::diskFull:
        return L10n::noSpaceLeft();
    case Cause::listKeptInPlace:
        return L10n::listKeptInPlace(m_folder);
    case Cause::changedOutside:
        return L10n::listChangedMeanwhile(m_folder);
    case Cause::other:
        break;
    }
    return L10n::systemReason(m_errorNumber, m_detail);
}

QString FileWriteError::description() const
{
    return L10n::fileNotWritten(L10n::systemReason(m_errorNumber, m_systemText));
}

void StorageService::setFileCalls(FileCalls *calls)
{
    g_fileCalls.store(calls);
}

StorageService &StorageService::shared()
{
    static StorageService instance;
    return instance;
}

StorageService::~StorageService()
{
    // The last saves are written before the process ends.
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

QString StorageService::recordingsFileURL(const QString &storageFolder)
{
    return QDir(storageFolder).filePath(QStringLiteral("recordings.json"));
}

bool StorageService::listReadTakesSeveralCores(const QString &storageFolder)
{
    return recordjson::readsOnSeveralThreads(QFileInfo(recordingsFileURL(storageFolder)).size());
}

bool StorageService::listReadTakesSeveralCores(const HeldFolder &folder)
{
    struct stat info = {};
    return folder.isOpen() && ::fstatat(folder.fd(), kListName, &info, 0) == 0
        && recordjson::readsOnSeveralThreads(info.st_size);
}

StorageService::Loaded StorageService::loadRecordingsFrom(const QString &storageFolder)
{
    shared().waitForSaves();
    return readList(*HeldFolder::open(storageFolder, false), Unreadable::setAside);
}

StorageService::Loaded StorageService::loadRecordingsFrom(const HeldFolder &folder, Unreadable unreadable)
{
    shared().waitForSaves(folder);
    return readList(folder, unreadable);
}

QList<Recording> StorageService::readListHead(const HeldFolder &folder, qsizetype count)
{
    shared().waitForSaves(folder);
    if (!folder.isOpen() || count < 1)
        return {};
    const OpenList file(folder.fd());
    if (!file.problem().isEmpty())
        return {};
    // Read from the start until it holds the head, each time twice as far.
    QByteArray text;
    qsizetype end = -1;
    for (size_t want = std::min(file.size(), kHeadFirst); end < 0; want = std::min(file.size(), want * 2)) {
        const size_t had = size_t(text.size());
        if (want == had)
            return {};
        text.resize(qsizetype(want));
        int error = 0;
        if (!file.read(text.data() + had, want - had, off_t(had), error))
            return {};
        end = recordjson::headLength(text, count);
    }
    // A file changed meanwhile is the whole read's to find and tell.
    if (end == 0 || !file.unchanged(folder.fd()))
        return {};
    QList<Recording> head = recordjson::decodeHead(text, count, qint64(file.size()));
    giveRepeatedIdsNewOnes(head);
    return head;
}

StorageService::Loaded StorageService::readList(const HeldFolder &folder, Unreadable unreadable)
{
    struct stat info = {};
    if (!folder.isOpen() || (::fstatat(folder.fd(), kListName, &info, 0) != 0 && errno == ENOENT))
        return {};
    const QString path = recordingsFileURL(folder.path());
    Loaded loaded;
    QString problem;
    for (int attempt = 1;; ++attempt) {
        const OpenList file(folder.fd());
        // Gone since it was found: written anew under its name, or taken away.
        if (file.error() == ENOENT && attempt == 1)
            return {};
        // A file that cannot be opened is told apart from its later states by what its name leads to.
        loaded.stamp = file.fd() >= 0 ? file.stamp() : stampOfName(folder.fd());
        problem = file.problem();
        bool changed = false;
        if (problem.isEmpty()) {
            std::atomic<int> failure{0};
            std::optional<QList<Recording>> list;
            try {
                list = recordjson::decodeRecordings(qint64(file.size()), [&](char *into, qint64 size, qint64 offset) {
                    int error = 0;
                    if (file.read(into, size_t(size), off_t(offset), error))
                        return true;
                    failure = error;
                    return false;
                });
            } catch (const RecordDecodingError &e) {
                problem = e.description();
            }
#ifdef __GLIBC__
            // Reading a large list leaves much of the heap free but still held by the process.
            malloc_trim(0);
#endif
            // A read that fell short without an error: the file was cut short meanwhile.
            changed = !file.unchanged(folder.fd()) || (!list && problem.isEmpty() && failure == 0);
            if (!changed && !list && problem.isEmpty())
                problem = qt_error_string(failure);
            if (!changed && list) {
                loaded.recordings = std::move(*list);
                giveRepeatedIdsNewOnes(loaded.recordings);
                return loaded;
            }
        }
        const bool stays = settlesAs(folder.fd(), loaded.stamp);
        if (stays && file.error() == ENOENT)
            return {};
        if (stays && !changed)
            break;
        if (attempt == kListReads) {
            printLine(QStringLiteral("Failed to load recordings: the file changed while it was read: ") + path);
            return Loaded{.recordings = {},
                          .setAsideAs = std::nullopt,
                          .keptUnreadable = path,
                          .changedWhileRead = true,
                          .stamp = std::nullopt};
        }
    }
    if (unreadable == Unreadable::leave) {
        loaded.keptUnreadable = path;
        return loaded;
    }
    printLine(QStringLiteral("Failed to load recordings: ") + problem);
    if (const std::optional<QString> aside = setAside(folder.fd(), kListName, QStringLiteral("unreadable"))) {
        loaded.setAsideAs = QDir(folder.path()).filePath(*aside);
    } else {
        printLine(QStringLiteral("Failed to set the unreadable recordings file aside: ") + path);
        loaded.keptUnreadable = path;
    }
    return loaded;
}

std::optional<SaveError> StorageService::saveRecordings(const QList<Recording> &recordings)
{
    waitForSaves();
    return writeRecordings(recordings, *HeldFolder::open(AppSettings::shared().storageURL(), false), nullptr);
}

std::optional<SaveError> StorageService::writeRecordings(const QList<Recording> &recordings, const HeldFolder &held,
                                                         KnownStamp *known)
{
    // A folder that was missing when the save was handed over may be there by now.
    std::shared_ptr<const HeldFolder> reopened;
    const HeldFolder &folder = held.isOpen() ? held : *(reopened = HeldFolder::open(held.path(), false));
    std::optional<FileWriteError> failure;
    const auto fill = [&recordings](FileSink &file, QString &problem) {
        return recordjson::encodeRecordings(
            recordings, [&file](QByteArrayView piece) { return file.write(piece); }, &problem);
    };
    const SaveError changedOutside(SaveError::Cause::changedOutside, recordingsFileURL(folder.path()), QString());
    if (!folder.isOpen()) {
        failure = systemFailure(folder.openError());
    } else if (known) {
        UnchangedSince guard(folder.fd(), *known);
        // A list already out of date is not written only to be given up before its rename.
        if (!guard.unchanged())
            return changedOutside;
        failure = writeAtomically(folder.fd(), QString::fromLatin1(kListName), fill, guard);
        if (!failure && guard.changed())
            return changedOutside;
    } else {
        failure = writeAtomically(folder.fd(), QString::fromLatin1(kListName), fill);
    }
    if (!failure)
        return std::nullopt;
    printLine(QStringLiteral("Failed to save recordings: ") + failure->systemText());
    return diagnose(folder, failure->systemText(), failure->errorNumber());
}

void StorageService::saveRecordingsInBackground(const QList<Recording> &recordings)
{
    saveRecordingsInBackground(recordings, AppSettings::shared().storageURL());
}

void StorageService::saveRecordingsInBackground(const QList<Recording> &recordings, const QString &storageFolder,
                                                SaveDone done)
{
    saveRecordingsInBackground(recordings, HeldFolder::open(storageFolder, false), std::move(done));
}

void StorageService::saveRecordingsInBackground(const QList<Recording> &recordings,
                                                std::shared_ptr<const HeldFolder> folder, SaveDone done,
                                                std::shared_ptr<KnownStamp> known)
{
    {
        std::lock_guard lock(m_mutex);
        auto queued = std::find_if(m_queue.begin(), m_queue.end(),
                                   [&folder](const Pending &entry) { return entry.folder->isSameAs(*folder); });
        if (queued == m_queue.end())
            queued = m_queue.insert(m_queue.end(), Pending{.folder = folder});
        queued->recordings = recordings;
        queued->known = std::move(known);
        if (done)
            queued->done.append(std::move(done));
        if (!m_writer.joinable())
            m_writer = std::thread([this] { writerLoop(); });
    }
    m_changed.notify_all();
}

void StorageService::waitForSaves()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_queue.isEmpty() && !m_writing; });
}

bool StorageService::savesInto(const HeldFolder &folder) const
{
    if (m_writing && m_writing->isSameAs(folder))
        return true;
    return std::any_of(m_queue.cbegin(), m_queue.cend(),
                       [&folder](const Pending &entry) { return entry.folder->isSameAs(folder); });
}

bool StorageService::savesInto(const FolderIdentity &folder) const
{
    return (m_writing && m_writing->identity() == folder) || queuedFor(folder);
}

bool StorageService::queuedFor(const FolderIdentity &folder) const
{
    return std::any_of(m_queue.cbegin(), m_queue.cend(),
                       [&folder](const Pending &entry) { return entry.folder->identity() == folder; });
}

void StorageService::waitForSaves(const HeldFolder &folder)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this, &folder] { return !savesInto(folder); });
}

void StorageService::whenSaved(const FolderIdentity &folder, std::function<void()> done)
{
    {
        std::lock_guard lock(m_mutex);
        if (savesInto(folder)) {
            m_whenSaved.append({folder, std::move(done)});
            return;
        }
    }
    done();
}

void StorageService::writerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_queue.isEmpty() || m_stopping; });
        if (m_queue.isEmpty())
            return;
        const Pending pending = m_queue.takeFirst();
        m_writing = pending.folder;
        lock.unlock();
        const std::optional<SaveError> failure =
            writeRecordings(pending.recordings, *pending.folder, pending.known.get());
        // While m_writing holds, so a caller waiting for its saves is still there to be told.
        for (const SaveDone &done : pending.done)
            done(failure);
        lock.lock();
        // Those waiting to hear that a folder is saved are told while m_writing still holds, so
        // whoever waits for the saves wakes only after them: a waiter may go on to destroy what
        // they touch. One told may ask to be told again, and is told in turn.
        for (;;) {
            QList<std::function<void()>> saved;
            for (auto it = m_whenSaved.begin(); it != m_whenSaved.end();) {
                if (queuedFor(it->first)) {
                    ++it;
                } else {
                    saved.append(std::move(it->second));
                    it = m_whenSaved.erase(it);
                }
            }
            if (saved.isEmpty())
                break;
            lock.unlock();
            for (const auto &done : saved)
                done();
            lock.lock();
        }
        m_writing.reset();
        m_changed.notify_all();
    }
}

std::optional<QString> StorageService::audioFileURL(const Recording &recording, const QString &audioFolder)
{
    if (!isBareFileName(recording.audioFileName))
        return std::nullopt;
    return QDir(audioFolder).filePath(recording.audioFileName);
}

QString StorageService::audioFolderOf(const QString &storageFolder)
{
    return QDir(storageFolder).filePath(QStringLiteral("Recordings"));
}

QString StorageService::generateAudioFileName(const QString &audioFolder)
{
    const QString stem =
        QStringLiteral("meeting_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QDir folder(audioFolder);
    QString name = stem + QStringLiteral(".m4a");
    for (int n = 2; folder.exists(name); ++n)
        name = stem + QStringLiteral("_%1.m4a").arg(n);
    return name;
}

void StorageService::removeAudioFile(const Recording &recording, const QString &audioFolder)
{
    if (const auto path = audioFileURL(recording, audioFolder))
        QFile::remove(*path);
}

void StorageService::exportTranscript(const Recording &recording, const QString &path)
{
    const QByteArray text = markdownDocument(recording, AppSettings::shared().appLanguage()).toUtf8();
    if (const std::optional<FileWriteError> failure = replaceFile(path, text))
        throw *failure;
}

std::optional<FileWriteError> StorageService::replaceFile(const QString &path, const QByteArray &bytes)
{
    // A link is followed, so the file it names is replaced rather than the link.
    QFileInfo target(path);
    for (int depth = 0; depth < 40 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    const std::shared_ptr<const HeldFolder> folder = HeldFolder::open(target.absolutePath(), false);
    if (!folder->isOpen())
        return systemFailure(folder->openError());
    return writeAtomically(folder->fd(), target.fileName(),
                           [&bytes](FileSink &file, QString &) { return file.write(bytes); });
}

QString StorageService::folderSizeFormatted(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("0 MB");
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return QLocale::system().formattedDataSize(total, 1, QLocale::DataSizeSIFormat);
}

QString StorageService::markdownDocument(const Recording &recording, AppLanguage language)
{
    QString doc = QStringLiteral("# ") + recording.title + u'\n';
    doc += L10n::exportDate(language) + QStringLiteral(": ") + recording.formattedDate() + u'\n';
    doc += L10n::exportDuration(language) + QStringLiteral(": ") + recording.formattedDuration() + u'\n';
    if (!recording.participants.isEmpty()) {
        QStringList names;
        for (const Participant &p : recording.participants)
            names.append(p.name);
        doc += L10n::exportParticipants(language) + QStringLiteral(": ") + names.join(QStringLiteral(", ")) + u'\n';
    }
    doc += QStringLiteral("\n## ") + L10n::exportTranscript(language) + QStringLiteral("\n\n");
    doc += recording.fullTranscript();
    if (recording.summary)
        doc += QStringLiteral("\n\n## ") + L10n::exportSummary(language) + QStringLiteral("\n\n") + *recording.summary;
    return doc;
}
