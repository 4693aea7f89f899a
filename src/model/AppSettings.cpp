#include "model/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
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

QVariant AppSettings::read(const char *key, const QVariant &fallback) const
{
    // A fresh store object per read: QSettings objects are not shared between threads.
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vantrell"),
                          QStringLiteral("Vantrell"));
    return store.value(QLatin1String(key), fallback);
}

void AppSettings::write(const char *key, const QVariant &value)
{
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vantrell"),
                        QStringLiteral("Vantrell"));
        store.setValue(QLatin1String(key), value);
        store.sync();
    }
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
    return appLanguageFromRawValue(read(kAppLanguage, QStringLiteral("en")).toString())
        .value_or(AppLanguage::english);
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
    const QString folder = QDir::cleanPath(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Vantrell"));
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
