#pragma once

#include "model/Recording.h"
#include "model/StorageService.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class AppSettings;
class AudioCaptureError;
class AudioCaptureService;
class PulseContext;
class QTimer;
class SummarizationService;
class TranscriptionService;

// The recordings of one main window and the workflow behind them: start and stop of a capture,
// transcription and summary steps, edits, delete and export. All state lives on the main thread.
// Made through create(): a running step keeps the view model alive until it ends.
class RecorderViewModel : public QObject, public std::enable_shared_from_this<RecorderViewModel>
{
    Q_OBJECT
    Q_PROPERTY(QList<Recording> recordings READ recordings NOTIFY recordingsChanged)
    Q_PROPERTY(std::optional<Recording> selectedRecording READ selectedRecording WRITE setSelectedRecording NOTIFY
                   selectedRecordingChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(double recordingDuration READ recordingDuration NOTIFY recordingDurationChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(QList<float> audioLevels READ audioLevels NOTIFY audioLevelsChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showError READ showError WRITE setShowError NOTIFY showErrorChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(QString processingStatus READ processingStatus NOTIFY processingStatusChanged)
    Q_PROPERTY(bool canChangeStorageFolder READ canChangeStorageFolder NOTIFY canChangeStorageFolderChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString storageFolder READ storageFolder NOTIFY storageFolderChanged)

public:
    // Asks the user where an export goes: called with the proposed file name; `done` receives
    // the chosen path, or nothing when the user cancelled. Set by the window; without one,
    // exporting does nothing.
    using SaveLocationChooser =
        std::function<void(const QString &proposedName, std::function<void(std::optional<QString>)> done)>;

    // How the list is read when the view model is made: at once, on a worker thread so a
    // window can show before a long list is read, or not before loadRecordingsInBackground() is
    // called (the list is loading until then).
    enum class InitialLoad { now, inBackground, held };

    static std::shared_ptr<RecorderViewModel> create(InitialLoad load = InitialLoad::now);
    // Capturing from a sound server of its own (tests).
    static std::shared_ptr<RecorderViewModel> create(std::shared_ptr<PulseContext> soundServer);
    ~RecorderViewModel() override;

    const QList<Recording> &recordings() const { return m_recordings; }
    const std::optional<Recording> &selectedRecording() const { return m_selectedRecording; }
    void setSelectedRecording(const std::optional<Recording> &recording);
    bool isRecording() const { return m_isRecording; }
    double recordingDuration() const { return m_recordingDuration; }
    float audioLevel() const { return m_audioLevel; }
    const QList<float> &audioLevels() const { return m_audioLevels; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool showError() const { return m_showError; }
    void setShowError(bool show);
    bool isProcessing() const { return m_isProcessing; }
    const QString &processingStatus() const { return m_processingStatus; }
    // A list is being read in the background.
    bool isLoading() const { return m_isLoading; }
    // The running capture's length, "MM:SS" or "H:MM:SS".
    QString formattedDuration() const;

    AudioCaptureService &audioCaptureService() const { return *m_audioCaptureService; }
    TranscriptionService &transcriptionService() const { return *m_transcriptionService; }
    SummarizationService &summarizationService() const { return *m_summarizationService; }

    // The storage folder whose list this view model shows. Every save, deletion and new audio
    // file of the window goes there, whatever the setting says meanwhile: it is taken from the
    // setting when the view model is made and changes only with the window's list, through
    // changeStorageFolder() or an outside change of the setting that the window follows. The
    // folder is held open: where its path comes to name another folder (a link pointed
    // elsewhere, the folder replaced), the window's saves still go into the folder it read, and
    // the next save after that moves the window as an outside change of the setting does.
    const QString &storageFolder() const { return m_storageFolder; }
    // The recording's audio file in the window's folder; none when the stored name is not a bare
    // file name.
    std::optional<QString> audioFileURL(const Recording &recording) const;

    // Both read the list of the window's storage folder as it is at the call. A list file that
    // cannot be read is set aside and named in the error alert. Entries left recording,
    // transcribing or summarizing by an earlier process come back finished: no capture or step
    // of that process runs any more.
    void loadRecordings();
    // Returns at once; the list fills when it is read. Entries made meanwhile (a capture started)
    // stay in the list, and saves wait until then, so the file is never replaced by a part of it.
    void loadRecordingsInBackground();

    // False while a capture is starting or running and while a step transcribes or summarizes:
    // the storage folder must not change under work that will still save into it.
    bool canChangeStorageFolder() const { return m_canChangeStorageFolder; }
    // Makes path the storage folder, in the settings and in the window, and shows the recordings
    // kept there once they are read off the window's thread (isLoading meanwhile). Nothing is
    // written: the old folder's list stays in its own file. Refused
    // (false) while canChangeStorageFolder is false, and, with the error alert, when another
    // running copy of the application holds the folder. A change of the setting from outside
    // (an edited settings file, another copy's settings sheet) is taken the same way; refused, it
    // leaves the window on its folder with the alert.
    bool changeStorageFolder(const QString &path);
    // Asked before the window takes another storage folder (opened, so its identity is known):
    // false when another running copy of the application holds it. Set by the application, which holds the lock of `held`; without a
    // claim every folder is free. The setting may have changed while the window was made: the
    // window's folder is claimed then, and where another copy holds it the window goes back to
    // `held`, with the alert.
    using FolderClaim = std::function<bool(const HeldFolder &storageFolder)>;
    void setStorageFolderClaim(FolderClaim claim, const std::optional<QString> &held = std::nullopt);
    // Stops a running capture, or starts one; ignored while a start or a stop is still under way.
    // isRecording stays true until the stop has finished the file and saved the entry.
    void toggleRecording();
    void startRecording();
    void stopRecording();
    // For quitting: finishes a running capture like a stop, or the stop under way, without the
    // automatic transcription; a recording whose capture is still starting is taken out of the
    // list. Returns once the list is on disk.
    void finishRecordingForQuit();
    // For quitting: finishRecordingForQuit(), and when the list in the window is not on disk (its
    // newest write failed), one more write, waited for. Returns why that write failed too; nothing
    // when the list is on disk. The error alert stays as it is: the caller tells the user.
    std::optional<SaveError> saveForQuit();

    QCoro::Task<> transcribeRecording(Recording recording);
    QCoro::Task<> summarizeRecording(Recording recording);

    void deleteRecording(const Recording &recording);
    void renameRecording(const Recording &recording, const QString &title);
    void addParticipant(const Recording &recording, const QString &name, bool isAI = false);
    void removeParticipant(const Recording &recording, const QUuid &participantId);
    void updateParticipant(const Recording &recording, const QUuid &participantId, const QString &name);
    void exportRecording(const Recording &recording);
    void setSaveLocationChooser(SaveLocationChooser chooser);

    struct ParsedSummary
    {
        QString summary;
        QStringList names;
    };
    // Takes the participants line out of a summary text.
    static ParsedSummary parseParticipants(const QString &text);

signals:
    void recordingsChanged();
    void selectedRecordingChanged();
    void isRecordingChanged(bool isRecording);
    void recordingDurationChanged(double duration);
    void audioLevelChanged(float level);
    void audioLevelsChanged();
    void errorMessageChanged();
    void showErrorChanged(bool show);
    void isProcessingChanged(bool isProcessing);
    void processingStatusChanged(const QString &status);
    void canChangeStorageFolderChanged(bool can);
    void isLoadingChanged(bool isLoading);
    void storageFolderChanged(const QString &folder);

private:
    explicit RecorderViewModel(std::unique_ptr<AudioCaptureService> audioCaptureService);
    static std::shared_ptr<RecorderViewModel> made(std::unique_ptr<AudioCaptureService> audioCaptureService,
                                                   InitialLoad load);

    void setupBindings();
    // Makes folder the window's storage folder and reads its list; refused, with the alert, when
    // the claim says another copy holds it.
    // The list is read off the window's thread. `tell` false leaves out the alert.
    bool moveTo(const QString &folder, bool tell = true);
    // The folder's path names another folder now: the window follows it, or says once why not.
    void followPath();
    // The window's folder is gone and an empty folder stands at its path: the window's list,
    // the only one left, goes there. False when that is not so, or another copy holds it.
    bool takeRemadeFolder();
    // The settings changed: follows a new storage folder, or says why the window stays.
    void settingsChanged();
    // The window's audio folder, created when missing.
    QString audioFolder() const;
    // How a save of the list ended: a failure shows the alert, once until a save succeeds.
    void saveEnded(const std::optional<SaveError> &failure);
    // On the writer thread: how a write of the list into folder ended.
    void noteWrite(std::shared_ptr<const HeldFolder> folder, bool failed);
    void applyLoaded(StorageService::Loaded loaded);
    void setLoading(bool on);
    // The list file read, its interrupted entries settled and the list sorted newest first.
    static StorageService::Loaded readList(const std::shared_ptr<const HeldFolder> &folder, const QString &audioFolder);
    static void settleInterrupted(QList<Recording> &recordings, const QString &audioFolder);
    QCoro::Task<> runStart(QString location, Recording recording);
    void finishStop(bool transcribeAfterwards);
    // The capture service has finished the stopped capture's file: the entry is completed.
    void stopEnded();
    // The captured recording's entry at the end of its capture: its length, status completed, a
    // title where it has none; saved and selected. None when the entry was deleted meanwhile.
    std::optional<Recording> saveStoppedRecording(double duration);
    // The capture ended by itself (a full disk, a lost sound server).
    void captureFailed(const AudioCaptureError &error);
    // The stopped capture's file holds less than was recorded: the entry keeps what the file
    // holds, or goes with its file when that is nothing, and the alert says why and how much.
    void keepCutShortCapture(const AudioCaptureError &error);
    // Removes the recording's audio file and its entry, and saves the list.
    void removeEntry(const Recording &recording);
    void startTimer();
    void stopTimer();
    static QString generateTitle();
    void showError(const QString &message);

    Recording *find(const QUuid &id);
    void save();
    void refreshSelection(const QUuid &id);
    void setRecordingState(bool on);
    void setRecordingDuration(double seconds);
    void setProcessing(bool on, const QString &status);
    void markStatus(const QUuid &id, RecordingStatus status);
    void setStarting(bool starting);
    void updateStorageFolderLock();
    // A failed step: the alert, status failed (saved), the busy display cleared.
    void failStep(const QUuid &id, const QString &message);

    QList<Recording> m_recordings;
    std::optional<Recording> m_selectedRecording;
    bool m_isRecording = false;
    double m_recordingDuration = 0;
    float m_audioLevel = 0;
    QList<float> m_audioLevels;
    std::optional<QString> m_errorMessage;
    bool m_showError = false;
    // Messages raised while an alert was due, each shown in turn once the one before is dismissed.
    QStringList m_pendingErrors;
    bool m_isProcessing = false;
    QString m_processingStatus;
    bool m_isLoading = false;
    int m_loadGeneration = 0;
    bool m_saveAfterLoad = false;
    QSet<QUuid> m_madeWhileLoading;

    std::unique_ptr<AudioCaptureService> m_audioCaptureService;
    std::unique_ptr<TranscriptionService> m_transcriptionService;
    std::unique_ptr<SummarizationService> m_summarizationService;
    StorageService &m_storageService;
    AppSettings &m_settings;
    QTimer *m_timer = nullptr;
    std::optional<QUuid> m_currentRecordingId;
    bool m_starting = false;
    // A stop under way, and whether the automatic transcription follows it.
    bool m_stopping = false;
    bool m_transcribeAfterStop = false;
    // Transcription and summary steps under way (a summary can run inside a transcription).
    int m_runningSteps = 0;
    bool m_canChangeStorageFolder = true;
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
    // waitForSaves() returns: the folder it went to and whether it failed.
    struct LastWrite
    {
        std::shared_ptr<const HeldFolder> folder;
        bool failed = false;
    };
    std::mutex m_lastWriteMutex;
    LastWrite m_lastWrite;
    // An unreadable list file that could not be set aside: no save goes over it while it is there.
    std::optional<QString> m_keptUnreadable;
    SaveLocationChooser m_saveLocationChooser;
};
