#include "model/AppSettings.h"

#include "model/SetAside.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
constexpr auto kStorageDirectory = "storageDirectory";
constexpr auto kAudioSource = "audioSource";
constexpr auto kTranscriptionLanguage = "transcriptionLanguage";
constexpr auto kAppLanguage = "appLanguage";
constexpr auto kAutoTranscribe = "autoTranscribe";
constexpr auto kAutoSummarize = "autoSummarize";
constexpr auto kHasCompletedSetup = "hasCompletedSetup";
}

AppSettings &AppSettings::shared()
{
    static AppSettings *const instance = [] {
        auto *settings = new AppSettings;
        // Notices go out from the main thread, whichever thread asked first.
        if (auto *app = QCoreApplication::instance(); app && app->thread() != QThread::currentThread())
            settings->moveToThread(app->thread());
        return settings;
    }();
    return *instance;
}

AppSettings::AppSettings() = default;

namespace {
// Failures show; the reloads of the file are progress lines, shown when the logging rules ask.
Q_LOGGING_CATEGORY(lcSettings, "com.vantrell.app.Settings", QtWarningMsg)

constexpr const char *kKeys[] = {kStorageDirectory, kAudioSource,   kTranscriptionLanguage, kAppLanguage,
                                 kAutoTranscribe,   kAutoSummarize, kHasCompletedSetup};

// Why the file at `path` is no settings file to read, or nothing when it is one or is missing.
// Looked at without opening it: opening a pipe waits for a writer.
std::optional<QString> fileProblem(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0)
        return errno == ENOENT ? std::nullopt : std::optional(qt_error_string(errno));
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("is not a regular file");
    if (info.st_size > AppSettings::maxFileSize)
        return QStringLiteral("is larger than %1 bytes").arg(AppSettings::maxFileSize);
    if (::access(name.constData(), R_OK) != 0)
        return qt_error_string(errno);
    return std::nullopt;
}

// What the file holds now: every key's value (invalid when absent), whether it held no key at
// all, or why it could not be read.
struct Snapshot
{
    QHash<QString, QVariant> values;
    bool empty = true;
    std::optional<QString> problem;
};

Snapshot readFile()
{
    Snapshot snapshot;
    const QString path = AppSettings::filePath();
    snapshot.problem = fileProblem(path);
    if (snapshot.problem)
        return snapshot;
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        snapshot.problem = QStringLiteral("cannot be read");
        return snapshot;
    }
    snapshot.empty = settings.allKeys().isEmpty();
    for (const char *key : kKeys)
        snapshot.values.insert(QLatin1String(key), settings.value(QLatin1String(key)));
    return snapshot;
}

// What the file holds now, or why it is no settings file to read. Opened without waiting, so a
// pipe put in its place cannot hang the read.
struct Content
{
    QByteArray bytes;
    std::optional<QString> problem;
};

Content readContent(const QString &path)
{
    Content content;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        content.problem = errno == ENOENT ? QStringLiteral("does not exist") : qt_error_string(errno);
        return content;
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        content.problem = qt_error_string(errno);
    } else if (!S_ISREG(info.st_mode)) {
        content.problem = QStringLiteral("is not a regular file");
    } else {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                content.problem = qt_error_string(errno);
                break;
            }
            if (got == 0)
                break;
            content.bytes.append(buffer, got);
            if (content.bytes.size() > AppSettings::maxFileSize) {
                content.problem = QStringLiteral("is larger than %1 bytes").arg(AppSettings::maxFileSize);
                break;
            }
        }
    }
    return content;
}

// A file written whole ends with a line break; one that does not is still being written, or was
// cut off.
bool isCut(const QByteArray &bytes)
{
    return !bytes.isEmpty() && !bytes.endsWith('\n');
}

// Why the settings file could not be written, as far as its folder tells: QSettings says only
// that it failed. 0 when nothing tells.
int writeErrorNumber(const QString &file)
{
    QString folder = QFileInfo(file).path();
    while (!QFileInfo(folder).isDir() && QFileInfo(folder).path() != folder)
        folder = QFileInfo(folder).path();
    const QByteArray name = QFile::encodeName(folder);
    struct statvfs space = {};
    if (::statvfs(name.constData(), &space) == 0) {
        if (space.f_flag & ST_RDONLY)
            return EROFS;
        if (space.f_bavail == 0)
            return ENOSPC;
    }
    if (::access(name.constData(), W_OK) != 0)
        return errno;
    if (QFileInfo::exists(file) && ::access(QFile::encodeName(file).constData(), W_OK) != 0)
        return errno;
    return 0;
}

// How long the file must stay as it is after a notice before it is read: a writer pausing in
// the middle of the file is not followed, and a burst of notices is read once.
constexpr std::chrono::milliseconds kSettlePeriod{200};
// How long a file found cut off at the first read is waited for at most, and how often it is
// looked at meanwhile.
constexpr std::chrono::milliseconds kFirstReadWait{1000};
constexpr std::chrono::milliseconds kFirstReadLook{50};

// A file that ends inside a line at the first read may still be being written. Like an outside
// change, it is taken once it reads whole and has stayed the same for a moment; it is waited for
// a little while at most. The bytes it still holds cut off, or nothing when it is to be read as
// usual (whole, missing, or no settings file).
std::optional<QByteArray> stillCutAfterWaiting(const QString &path)
{
    if (fileProblem(path))
        return std::nullopt;
    Content content = readContent(path);
    if (content.problem || !isCut(content.bytes))
        return std::nullopt;
    qCInfo(lcSettings).noquote() << "The settings file" << path << "ends inside a line - it is waited for a moment.";
    const QDeadlineTimer deadline(kFirstReadWait);
    QDeadlineTimer settled(kSettlePeriod);
    for (;;) {
        if (!isCut(content.bytes) && settled.hasExpired())
            return std::nullopt;
        if (deadline.hasExpired())
            return isCut(content.bytes) ? std::optional(content.bytes) : std::nullopt;
        std::this_thread::sleep_for(kFirstReadLook);
        Content now = readContent(path);
        if (now.problem)
            return std::nullopt;
        if (now.bytes != content.bytes) {
            content = std::move(now);
            settled.setRemainingTime(kSettlePeriod);
        }
    }
}

// The values that the settings text `lines` holds, read as the settings file is read.
QHash<QString, QVariant> valuesOf(const QByteArray &lines)
{
    QHash<QString, QVariant> values;
    for (const char *key : kKeys)
        values.insert(QLatin1String(key), QVariant());
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vantrell-settings-XXXXXX"));
    if (lines.isEmpty() || !file.open() || file.write(lines) != lines.size() || !file.flush())
        return values;
    const QSettings settings(file.fileName(), QSettings::IniFormat);
    for (const char *key : kKeys)
        values.insert(QLatin1String(key), settings.value(QLatin1String(key)));
    return values;
}

// Keeps a cut-off settings file beside it, and puts its lines before the cut back in its place,
// never over a file that came there meanwhile. Where the file was kept, or nothing when it stays
// as it is.
std::optional<QString> keepCutFile(const QString &path, const QByteArray &whole)
{
    const QFileInfo info(path);
    const int folder = ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return std::nullopt;
    const auto closeFolder = qScopeGuard([folder] { ::close(folder); });
    const std::optional<QString> aside =
        setAside(folder, QFile::encodeName(info.fileName()).constData(), QStringLiteral("cut-off"));
    if (!aside)
        return std::nullopt;
    if (!whole.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            qCWarning(lcSettings).noquote()
                << "The settings file" << path << "could not be made again:" << file.errorString();
        } else if (file.write(whole) != whole.size() || !file.flush() || ::fsync(file.handle()) != 0) {
            // Half a file would be found cut off again: the next save writes it whole.
            qCWarning(lcSettings).noquote()
                << "The settings file" << path << "could not be written again:" << file.errorString();
            file.remove();
        }
    }
    return info.dir().filePath(*aside);
}

QString defaultFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                           + QStringLiteral("/Vantrell"));
}

// The folder a non-empty setting names. A relative path, with or without "~/", is inside the
// home folder: the folder the application happened to be started in means nothing here.
QString resolvedFolder(const QString &setting)
{
    if (setting == u"~")
        return QDir::homePath();
    if (setting.startsWith(u"~/"))
        return QDir::cleanPath(QDir::homePath() + setting.mid(1));
    if (QDir::isRelativePath(setting))
        return QDir::cleanPath(QDir::home().filePath(setting));
    return setting;
}
}

QString AppSettings::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Vantrell/Vantrell.conf");
}

void AppSettings::loadLocked() const
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (const std::optional<QByteArray> cut = stillCutAfterWaiting(filePath())) {
        // The last line may hold the first part of a value, or of a key: nothing of it is used.
        const QByteArray whole = cut->left(cut->lastIndexOf('\n') + 1);
        const std::optional<QString> kept = keepCutFile(filePath(), whole);
        m_inMemoryOnly = !kept;
        m_cutFile = CutFile{filePath(), kept.value_or(QString())};
        const QString outcome = kept
            ? QStringLiteral("- its last line is not used, and the file as it was is kept as ") + *kept
            : QStringLiteral("and could not be kept under another name - its last line is not used, and this run "
                             "keeps its settings in memory and leaves the file as it is.");
        qCWarning(lcSettings).noquote() << "The settings file" << filePath() << "ends inside a line" << outcome;
        m_values = valuesOf(whole);
        return;
    }
    Snapshot snapshot = readFile();
    m_inMemoryOnly = snapshot.problem.has_value();
    if (m_inMemoryOnly) {
        qCWarning(lcSettings).noquote() << "The settings file" << filePath() << *snapshot.problem
                                        << "- this run uses the default settings and leaves the file as it is.";
        for (const char *key : kKeys)
            snapshot.values.insert(QLatin1String(key), QVariant());
    }
    m_values = std::move(snapshot.values);
}

QVariant AppSettings::read(const char *key, const QVariant &fallback) const
{
    watchStore();
    const QString name = QLatin1String(key);
    {
        QReadLocker lock(&m_lock);
        if (m_loaded) {
            const QVariant value = m_values.value(name);
            return value.isValid() ? value : fallback;
        }
    }
    QWriteLocker lock(&m_lock);
    loadLocked();
    const QVariant value = m_values.value(name);
    return value.isValid() ? value : fallback;
}

void AppSettings::write(const char *key, const QVariant &value)
{
    // Set when the value did not reach the file: the error number, 0 where nothing tells why.
    std::optional<int> failure;
    bool tell = false;
    {
        QWriteLocker lock(&m_lock);
        loadLocked();
        const QString name = QLatin1String(key);
        m_values.insert(name, value);
        const QString path = filePath();
        if (m_inMemoryOnly) {
            // Kept for this run only: the file is not ours to replace.
        } else if (const std::optional<QString> problem = fileProblem(path)) {
            qCWarning(lcSettings).noquote()
                << "The settings file" << path << *problem << "- the setting" << name << "is kept for this run only.";
            failure = 0;
        } else {
            QSettings settings(path, QSettings::IniFormat);
            // A file caught empty or cut off while it is rewritten from outside gets the kept
            // values back, never the half of a value.
            const bool cut = isCut(readContent(path).bytes);
            if (cut)
                settings.clear();
            if (cut || settings.allKeys().isEmpty()) {
                for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
                    if (it->isValid())
                        settings.setValue(it.key(), *it);
                }
            }
            settings.setValue(name, value);
            settings.sync();
            if (settings.status() != QSettings::NoError) {
                failure = writeErrorNumber(path);
                qCWarning(lcSettings).noquote() << "The settings file" << path << "could not be written - the setting"
                                                << name << "is kept for this run only.";
            }
        }
        if (failure)
            tell = !std::exchange(m_writeFailing, true);
        else if (!m_inMemoryOnly)
            m_writeFailing = false;
    }
    // The first save creates the file, which is watched from then on.
    if (m_watcher && QThread::currentThread() == thread())
        watchFile();
    emit changed();
    if (tell)
        emit writeFailed(*failure);
}

void AppSettings::reload()
{
    {
        QWriteLocker lock(&m_lock);
        m_values.clear();
        m_loaded = false;
        m_inMemoryOnly = false;
        m_cutFile.reset();
    }
    m_unwatched = false;
    if (m_watcher && QThread::currentThread() == thread())
        watchFile();
}

std::optional<AppSettings::CutFile> AppSettings::takeCutFile()
{
    QWriteLocker lock(&m_lock);
    return std::exchange(m_cutFile, std::nullopt);
}

void AppSettings::watchStore() const
{
    if (m_watcher || m_unwatched || !QCoreApplication::instance() || QThread::currentThread() != thread())
        return;
    {
        QWriteLocker lock(&m_lock);
        loadLocked();
        m_unwatched = m_inMemoryOnly;
    }
    if (m_unwatched)
        return;
    auto *self = const_cast<AppSettings *>(this);
    m_settle = new QTimer(self);
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettlePeriod);
    connect(m_settle, &QTimer::timeout, self, &AppSettings::storeSettled);
    m_watcher = new QFileSystemWatcher(self);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, self, &AppSettings::storeChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, self, &AppSettings::storeChanged);
    self->watchFile();
}

void AppSettings::watchFile()
{
    // Only the file itself: other programs write into the configuration folder all the time.
    // Saving replaces the file, which ends its watch, so it is watched again after every
    // change; while it is missing, its own folder tells when it comes back.
    const QString file = filePath();
    const QString folder = QFileInfo(file).path();
    const bool exists = QFileInfo::exists(file);
    if (exists && !m_watcher->files().contains(file))
        m_watcher->addPath(file);
    const bool watchingFolder = m_watcher->directories().contains(folder);
    if (!exists && !watchingFolder && QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
    else if (exists && watchingFolder)
        m_watcher->removePath(folder);
}

void AppSettings::storeChanged()
{
    watchFile();
    m_noticed = readContent(filePath()).bytes;
    m_settle->start();
}

void AppSettings::storeSettled()
{
    const QString path = filePath();
    const Content content = readContent(path);
    // Changed while it was waited for: still being written.
    if (content.bytes != m_noticed) {
        m_noticed = content.bytes;
        m_settle->start();
        return;
    }
    std::optional<QString> problem = content.problem;
    if (!problem && isCut(content.bytes))
        problem = QStringLiteral("ends inside a line");
    Snapshot snapshot;
    if (!problem) {
        snapshot = readFile();
        // The values must be those of the bytes looked at, not of a later write.
        if (QByteArray now = readContent(path).bytes; !snapshot.problem && now != content.bytes) {
            m_noticed = std::move(now);
            m_settle->start();
            return;
        }
        problem = snapshot.problem;
        if (!problem && snapshot.empty)
            problem = QStringLiteral("holds no setting");
    }
    // Missing, empty, cut off or unreadable for a moment (rewritten in place, replaced by hand):
    // what is kept stays until the file reads whole again.
    if (problem) {
        qCInfo(lcSettings).noquote() << "The settings file" << path << *problem
                                     << "- the settings stay as they were until it reads whole.";
        return;
    }
    qCInfo(lcSettings).noquote() << "The settings file" << path << "was read again.";
    bool differs = false;
    {
        QWriteLocker lock(&m_lock);
        if (!m_loaded || m_inMemoryOnly)
            return;
        for (auto it = snapshot.values.cbegin(); it != snapshot.values.cend(); ++it) {
            QVariant &kept = m_values[it.key()];
            // Read back from the file a value is text, whatever it was written as.
            if (it->isValid() != kept.isValid() || it->toString() != kept.toString()) {
                kept = *it;
                differs = true;
            }
        }
    }
    if (differs)
        emit changed();
}

QString AppSettings::storageDirectory() const
{
    return read(kStorageDirectory, QString()).toString();
}

void AppSettings::setStorageDirectory(const QString &path)
{
    write(kStorageDirectory, path);
}

bool AppSettings::autoTranscribe() const
{
    return read(kAutoTranscribe, true).toBool();
}

void AppSettings::setAutoTranscribe(bool on)
{
    write(kAutoTranscribe, on);
}

bool AppSettings::autoSummarize() const
{
    return read(kAutoSummarize, true).toBool();
}

void AppSettings::setAutoSummarize(bool on)
{
    write(kAutoSummarize, on);
}

bool AppSettings::hasCompletedSetup() const
{
    return read(kHasCompletedSetup, false).toBool();
}

void AppSettings::setHasCompletedSetup(bool done)
{
    write(kHasCompletedSetup, done);
}

AppLanguage AppSettings::appLanguage() const
{
    return appLanguageFromRawValue(read(kAppLanguage, QStringLiteral("en")).toString()).value_or(AppLanguage::english);
}

void AppSettings::setAppLanguage(AppLanguage language)
{
    write(kAppLanguage, rawValue(language));
}

AudioSource AppSettings::audioSource() const
{
    return audioSourceFromRawValue(read(kAudioSource, QStringLiteral("systemAudio")).toString())
        .value_or(AudioSource::systemAudio);
}

void AppSettings::setAudioSource(AudioSource source)
{
    write(kAudioSource, rawValue(source));
}

TranscriptionLanguage AppSettings::transcriptionLanguage() const
{
    const QVariant stored = read(kTranscriptionLanguage, QVariant());
    if (!stored.isValid()) {
        const SpeechModelCheck installed = m_speechModelCheck;
        return installed && installed(TranscriptionLanguage::german) ? TranscriptionLanguage::german
                                                                     : TranscriptionLanguage::english;
    }
    return transcriptionLanguageFromRawValue(stored.toString()).value_or(TranscriptionLanguage::german);
}

void AppSettings::setTranscriptionLanguage(TranscriptionLanguage language)
{
    write(kTranscriptionLanguage, rawValue(language));
}

void AppSettings::setSpeechModelCheck(SpeechModelCheck check)
{
    m_speechModelCheck = check;
}

QString AppSettings::storageFolder() const
{
    return storageFolderFor(storageDirectory());
}

QString AppSettings::storageFolderFor(const QString &setting)
{
    return setting.isEmpty() ? defaultFolder() : resolvedFolder(setting);
}

QString AppSettings::storageURL()
{
    const QString chosen = storageDirectory();
    if (!chosen.isEmpty())
        return resolvedFolder(chosen);
    const QString folder = defaultFolder();
    QDir().mkpath(folder);
    setStorageDirectory(folder);
    return folder;
}

QString AppSettings::audioDirectory()
{
    const QString folder = QDir(storageURL()).filePath(QStringLiteral("Recordings"));
    QDir().mkpath(folder);
    return folder;
}
