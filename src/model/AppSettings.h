#pragma once

#include "model/AppLanguage.h"
#include "model/AudioSource.h"
#include "model/TranscriptionLanguage.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>

// The persistent user settings. Nothing is kept in memory: every read goes to the settings
// store, so any thread may read while the main thread writes. Every setter stores first and
// then emits changed(), also when the value is unchanged.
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

signals:
    void changed();

private:
    AppSettings();
    QVariant read(const char *key, const QVariant &fallback) const;
    void write(const char *key, const QVariant &value);

    std::atomic<SpeechModelCheck> m_speechModelCheck = nullptr;
};
