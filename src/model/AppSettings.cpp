#include "model/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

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
// A fresh store object per use: QSettings objects are not shared between threads.
QSettings store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vantrell"),
                     QStringLiteral("Vantrell"));
}
}

QVariant AppSettings::read(const char *key, const QVariant &fallback) const
{
    watchStore();
    const QString name = QLatin1String(key);
    {
        QReadLocker lock(&m_lock);
        if (const auto it = m_values.constFind(name); it != m_values.cend())
            return it->isValid() ? *it : fallback;
    }
    // Read under the write lock, so a write or an outside change cannot land in between.
    QWriteLocker lock(&m_lock);
    auto it = m_values.find(name);
    if (it == m_values.end())
        it = m_values.insert(name, store().value(name));
    return it->isValid() ? *it : fallback;
}

void AppSettings::write(const char *key, const QVariant &value)
{
    {
        QWriteLocker lock(&m_lock);
        QSettings settings = store();
        settings.setValue(QLatin1String(key), value);
        settings.sync();
        m_values.insert(QLatin1String(key), value);
    }
    emit changed();
}

void AppSettings::reload()
{
    {
        QWriteLocker lock(&m_lock);
        m_values.clear();
    }
    if (m_watcher && QThread::currentThread() == thread())
        watchFiles();
}

void AppSettings::watchStore() const
{
    if (m_watcher || !QCoreApplication::instance() || QThread::currentThread() != thread())
        return;
    auto *self = const_cast<AppSettings *>(this);
    m_watcher = new QFileSystemWatcher(self);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, self, &AppSettings::storeChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, self, &AppSettings::storeChanged);
    self->watchFiles();
}

void AppSettings::watchFiles()
{
    // The store is replaced on every save, which ends the watch of the file itself; its
    // folder and the folder above tell when it is written again.
    const QFileInfo file(store().fileName());
    for (const QString &path : {file.filePath(), file.path(), file.dir().filePath(QStringLiteral(".."))}) {
        const QString clean = QDir::cleanPath(path);
        if (QFileInfo::exists(clean) && !m_watcher->files().contains(clean)
            && !m_watcher->directories().contains(clean))
            m_watcher->addPath(clean);
    }
}

void AppSettings::storeChanged()
{
    watchFiles();
    bool differs = false;
    {
        QWriteLocker lock(&m_lock);
        const QSettings settings = store();
        for (auto it = m_values.begin(); it != m_values.end(); ++it) {
            QVariant now = settings.value(it.key());
            // Read back from the file a value is text, whatever it was written as.
            if (now.isValid() != it->isValid() || now.toString() != it->toString()) {
                *it = std::move(now);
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

QString AppSettings::storageURL()
{
    const QString chosen = storageDirectory();
    if (!chosen.isEmpty())
        return chosen;
    const QString folder = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                           + QStringLiteral("/Vantrell"));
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
