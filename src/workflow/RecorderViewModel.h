#pragma once

#include "model/Recording.h"
#include "model/StorageService.h"
#include "workflow/CaptureSession.h"
#include "workflow/RecordingLibrary.h"
#include "workflow/StepRunner.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class AudioCaptureError;
class AudioCaptureService;
class PulseContext;
class SummarizationService;
class TranscriptionService;

// The face that one main window's screens talk to: the recordings and the workflow behind them.
// It owns three rooms and publishes their state: the recordings library (list, folder, loading
// and saving), the capture session (start and stop of a capture) and the step runner
// (transcription and summary steps); edits, delete and export are its own. All state lives on the
// main thread. Made through create(). Nothing it starts keeps it alive: a capture start or a step
// still waiting when the window goes finds it gone and touches nothing.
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
    // A step a recording can run: its transcription or its summary.
    using Step = StepRunner::Step;

    // Where a long list is read in the background, its first `headRows` entries are shown ahead
    // of it: as many as the window's list can show.
    static std::shared_ptr<RecorderViewModel> create(InitialLoad load = InitialLoad::now, qsizetype headRows = 0);
    // Capturing from a sound server of its own (tests).
    static std::shared_ptr<RecorderViewModel> create(std::shared_ptr<PulseContext> soundServer);
    ~RecorderViewModel() override;

    const QList<Recording> &recordings() const { return m_library.recordings(); }
    // The rows to show: while a long list is read, its head comes first (see RecordingLibrary).
    QList<Recording> shownRecordings() const { return m_library.shownRecordings(); }
    // Whether the list holds the entry, not only the head shown while the list is read.
    bool holdsRecording(const QUuid &id) const { return m_library.holds(id); }
    const std::optional<Recording> &selectedRecording() const { return m_library.selectedRecording(); }
    void setSelectedRecording(const std::optional<Recording> &recording);
    // The entry the rows mark as selected: while a long list is read, one of its head chosen
    // meanwhile, selected once the list holds it (see RecordingLibrary). Told by
    // selectedRecordingChanged.
    std::optional<QUuid> shownSelection() const { return m_library.shownSelection(); }
    bool isRecording() const { return m_capture.isRecording(); }
    double recordingDuration() const { return m_capture.recordingDuration(); }
    float audioLevel() const { return m_capture.audioLevel(); }
    const QList<float> &audioLevels() const { return m_capture.audioLevels(); }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool showError() const { return m_showError; }
    void setShowError(bool show);
    // Whether a step runs, for any recording, and the caption of the one begun last of those
    // running: the busy display stays until the last step ends.
    bool isProcessing() const { return m_steps.isProcessing(); }
    const QString &processingStatus() const { return m_steps.processingStatus(); }
    // A list is being read in the background.
    bool isLoading() const { return m_library.isLoading(); }
    // The running capture's length, "MM:SS" or "H:MM:SS".
    QString formattedDuration() const;

    AudioCaptureService &audioCaptureService() const { return m_capture.audioCaptureService(); }
    TranscriptionService &transcriptionService() const { return m_steps.transcriptionService(); }
    SummarizationService &summarizationService() const { return m_steps.summarizationService(); }

    // The storage folder whose list this view model shows. Every save, deletion and new audio
    // file of the window goes there, whatever the setting says meanwhile: it is taken from the
    // setting when the view model is made and changes only with the window's list, through
    // changeStorageFolder() or an outside change of the setting that the window follows. The
    // folder is held open: where its path comes to name another folder (a link pointed
    // elsewhere, the folder replaced), the window's saves still go into the folder it read, and
    // the next save after that moves the window as an outside change of the setting does.
    const QString &storageFolder() const { return m_library.storageFolder(); }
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
    using FolderClaim = RecordingLibrary::FolderClaim;
    void setStorageFolderClaim(FolderClaim claim, const std::optional<QString> &held = std::nullopt);
    // Stops a running capture, or starts one; ignored while a start or a stop is still under way.
    // isRecording stays true until the stop has finished the file and saved the entry.
    void toggleRecording();
    void startRecording();
    void stopRecording();
    // For quitting: finishes a running capture like a stop, or the stop under way, without the
    // automatic transcription; a recording whose capture is still starting is given up, its file
    // removed and its entry taken out of the list. Returns once the list is on disk.
    void finishRecordingForQuit();
    // For quitting: finishRecordingForQuit(), and when the list in the window is not on disk (its
    // newest write failed), one more write, waited for. Returns why that write failed too; nothing
    // when the list is on disk. The error alert stays as it is: the caller tells the user.
    std::optional<SaveError> saveForQuit();
    // For an end nobody can be asked about (a termination signal), once saveForQuit() has failed:
    // keeps the window's changes that are not on disk where the next start takes them back (the
    // user's data folder), and says on standard error where, or why they could not be kept.
    void keepUnsavedForNextStart();

    // Each is refused without a word while a step runs for the recording: it never runs the same
    // work twice at once.
    QCoro::Task<> transcribeRecording(Recording recording);
    QCoro::Task<> summarizeRecording(Recording recording);
    // The steps a recording offers now, by what it holds and what runs: the one rule that both
    // the sidebar's menu and the detail header follow. None while any step runs.
    QList<Step> offeredSteps(const Recording &recording) const { return m_steps.offeredSteps(recording); }

    void deleteRecording(const Recording &recording);
    void renameRecording(const Recording &recording, const QString &title);
    void addParticipant(const Recording &recording, const QString &name, bool isAI = false);
    void removeParticipant(const Recording &recording, const QUuid &participantId);
    void updateParticipant(const Recording &recording, const QUuid &participantId, const QString &name);
    void exportRecording(const Recording &recording);
    void setSaveLocationChooser(SaveLocationChooser chooser);

    using ParsedSummary = StepRunner::ParsedSummary;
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
    // A step began, ended or went on to the next: what offeredSteps() answers may have changed.
    void stepsChanged();
    void canChangeStorageFolderChanged(bool can);
    void isLoadingChanged(bool isLoading);
    void storageFolderChanged(const QString &folder);

private:
    explicit RecorderViewModel(std::unique_ptr<AudioCaptureService> audioCaptureService);
    static std::shared_ptr<RecorderViewModel> made(std::unique_ptr<AudioCaptureService> audioCaptureService,
                                                   InitialLoad load, qsizetype headRows = 0);

    void showError(const QString &message);
    void updateStorageFolderLock();

    // Declared in this order so that the capture and the steps, which use the library, go first.
    RecordingLibrary m_library;
    CaptureSession m_capture;
    StepRunner m_steps;
    AppSettings &m_settings;
    std::optional<QString> m_errorMessage;
    bool m_showError = false;
    // Messages raised while an alert was due, each shown in turn once the one before is dismissed.
    QStringList m_pendingErrors;
    bool m_canChangeStorageFolder = true;
    SaveLocationChooser m_saveLocationChooser;
};
