#pragma once

#include "model/AppLanguage.h"
#include "model/AudioSource.h"
#include "model/TranscriptionLanguage.h"

#include <QHash>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QVariant>

#include <atomic>

class QFileSystemWatcher;

// The persistent user settings. Reads come from memory: each value is read from the settings
// store once and kept, every setter updates the kept value, and a change of the store from
// outside (another process, an edited file) replaces the kept values and emits changed() once
// the main thread's event loop sees it. Any thread may read while another writes. Every setter
// stores first and then emits changed(), also when the value is unchanged.
class AppSettings : public QObject
{
    Q_OBJECT

public:
    static AppSettings &shared();

    // The chosen storage folder's path, or empty for the default folder.
    QString storageDirectory() const;
    void setStorageDirectory(const QString &path);

    bool autoTranscribe() const;
    void setAutoTranscribe(bool on);
    bool autoSummarize() const;
    void setAutoSummarize(bool on);
    bool hasCompletedSetup() const;
    void setHasCompletedSetup(bool done);

    // Stored texts that name no case read as the fallback and stay as they are.
    AppLanguage appLanguage() const;
    void setAppLanguage(AppLanguage language);
    AudioSource audioSource() const;
    void setAudioSource(AudioSource source);
    // While no language was ever chosen: German where a German speech model is installed,
    // English otherwise, so a first recording is transcribed out of the box.
    TranscriptionLanguage transcriptionLanguage() const;
    void setTranscriptionLanguage(TranscriptionLanguage language);
    // Which speech models are installed is the speech layer's to say: the application hands its
    // check in at launch. Without one, no German model counts as installed.
    using SpeechModelCheck = bool (*)(TranscriptionLanguage language);
    void setSpeechModelCheck(SpeechModelCheck check);

    // The storage folder. While the setting is empty, the first read creates "Vantrell" in the
    // user's Documents folder and stores its path.
    QString storageURL();
    // "Recordings" inside the storage folder, created (with its parents) on every read; a
    // failure to create it is not reported.
    QString audioDirectory();

    // Forgets the kept values: the next reads go to the store. For a store changed from
    // outside that must be read at once; sends no notice.
    void reload();

signals:
    void changed();

private:
    AppSettings();
    QVariant read(const char *key, const QVariant &fallback) const;
    void write(const char *key, const QVariant &value);
    // Follows the store's file from the main thread, once an event loop can deliver its changes.
    void watchStore() const;
    void watchFiles();
    void storeChanged();

    // The stored value of each key read so far; an invalid value for a key not stored.
    mutable QHash<QString, QVariant> m_values;
    mutable QReadWriteLock m_lock;
    mutable QFileSystemWatcher *m_watcher = nullptr;

    std::atomic<SpeechModelCheck> m_speechModelCheck = nullptr;
};
