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
#include <optional>

class QFileSystemWatcher;
class QTimer;

// The persistent user settings. Reads come from memory: every value is read from the settings
// file at the first use and kept, every setter updates the kept value, and a change of the file
// from outside (another process, an edited file) replaces the kept values and emits changed()
// once the main thread's event loop sees it. Any thread may read while another writes. Every
// setter stores first and then emits changed(), also when the value is unchanged.
//
// The file is read only while it is a regular file of a sane size. Anything else found at the
// first use (a pipe, a folder, a huge file) is reported on standard error, and this run keeps
// its settings in memory without touching the file. A file that ends inside a line at the first
// use is waited for a moment, as an outside change is; if it stays cut off, its last line is never
// used: its bytes are kept beside it under another name and the lines before the cut put back in
// its place (where it cannot be kept, it is left as it is and the run keeps its settings in
// memory), and this is reported on standard error and through takeCutFile(). An outside change is followed once the
// file has stayed the same for a moment after the last notice of it and reads whole (it ends
// with a line break, as every settings file written whole does): a file that is being written
// (rewritten in place, with a pause in the middle of a value) or reads empty or unreadable leaves
// the kept values as they are until it reads whole again; a reload never writes.
//
// A write that does not reach the file (a read-only or full disk) keeps the value for this run
// and emits writeFailed(), once until a write reaches the file again.
class AppSettings : public QObject
{
    Q_OBJECT

public:
    static AppSettings &shared();

    // Where the settings live: Vantrell/Vantrell.conf in the user's configuration folder.
    static QString filePath();
    // The largest settings file that is read; the settings themselves take a few hundred bytes.
    static constexpr qint64 maxFileSize = 1024 * 1024;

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

    // The storage folder the setting names, without creating or storing anything: the default
    // folder while the setting is empty. A relative path is taken from the home folder ("~/"
    // included), never from the folder the application was started in.
    QString storageFolder() const;
    // The folder a value of the setting names, by the same rules.
    static QString storageFolderFor(const QString &setting);
    // The same; while the setting is empty, the first read creates "Vantrell" in the user's
    // Documents folder and stores its path.
    QString storageURL();
    // "Recordings" inside the storage folder, created (with its parents) on every read; a
    // failure to create it is not reported.
    QString audioDirectory();

    // Forgets the kept values: the next reads go to the file. For a file changed from outside
    // that must be read at once; sends no notice.
    void reload();

    // A settings file found cut off at the first use: where it is, and where its bytes were kept
    // (empty when they could not be kept and the file stays as it is).
    struct CutFile
    {
        QString path;
        QString keptAs;
    };
    // The cut-off file found so far, handed out once: for the window to tell.
    std::optional<CutFile> takeCutFile();

signals:
    void changed();
    // errorNumber says why where it is known, 0 otherwise.
    void writeFailed(int errorNumber);

private:
    AppSettings();
    QVariant read(const char *key, const QVariant &fallback) const;
    void write(const char *key, const QVariant &value);
    // Fills m_values from the file once; the caller holds the write lock.
    void loadLocked() const;
    // Follows the file from the main thread, once an event loop can deliver its changes.
    void watchStore() const;
    void watchFile();
    // A notice of the file: it is looked at again once it has stayed as it is for a moment.
    void storeChanged();
    void storeSettled();

    // The stored value of every key; an invalid value for a key not stored.
    mutable QHash<QString, QVariant> m_values;
    mutable bool m_loaded = false;
    // The file was no settings file at the first use, or was cut off and could not be kept
    // aside: this run never reads or writes it.
    mutable bool m_inMemoryOnly = false;
    // Found cut off at the first use and not yet told; guarded by m_lock.
    mutable std::optional<CutFile> m_cutFile;
    mutable QReadWriteLock m_lock;
    mutable QFileSystemWatcher *m_watcher = nullptr;
    // No watch for a run that keeps its settings in memory only.
    mutable bool m_unwatched = false;
    // Waits for the file to stay as it is after a notice, and what it held at the notice.
    mutable QTimer *m_settle = nullptr;
    QByteArray m_noticed;
    // A write has not reached the file and none has since; guarded by m_lock.
    bool m_writeFailing = false;

    std::atomic<SpeechModelCheck> m_speechModelCheck = nullptr;
};
