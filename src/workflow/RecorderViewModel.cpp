/*
 * Acts as the object the screens talk to. It forwards list work to the library, capture to the
 * capture session, and transcription and summary steps to the step runner, and re-emits their
 * signals as its own. Instances come from create(), which opens the library and picks how the
 * first load happens. It also queues error messages so only one alert shows at a time, and decides
 * from capture and step state whether the storage folder may change. Edits find the entry by id,
 * change it in place, mark it changed, save, and refresh the selection.
 */
#include "workflow/RecorderViewModel.h"

#include "audio/AudioCaptureService.h"
#include "model/AppError.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/StorageService.h"
#include "model/TimeText.h"
#include "workflow/SummarizationService.h"
#include "workflow/TranscriptionService.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

std::shared_ptr<RecorderViewModel> RecorderViewModel::create(InitialLoad load, qsizetype headRows)
{
    return made(std::make_unique<AudioCaptureService>(), load, headRows);
}

std::shared_ptr<RecorderViewModel> RecorderViewModel::create(std::shared_ptr<PulseContext> soundServer)
{
    // The form given a sound server always loads the list at once.
    return made(std::make_unique<AudioCaptureService>(std::move(soundServer)), InitialLoad::now);
}

std::shared_ptr<RecorderViewModel> RecorderViewModel::made(std::unique_ptr<AudioCaptureService> audioCaptureService,
                                                           InitialLoad load, qsizetype headRows)
{
    // Shared ownership is set up here, before anything asks for weak_from_this, as exportRecording
    // does.
    std::shared_ptr<RecorderViewModel> model(new RecorderViewModel(std::move(audioCaptureService)));
    model->m_library.open();
    model->m_library.setHeadLength(headRows);
    // now loads at once, inBackground starts a background load, and any other choice holds
    // loading.
    if (load == InitialLoad::now)
        model->loadRecordings();
    else if (load == InitialLoad::inBackground)
        model->loadRecordingsInBackground();
    else
        model->m_library.holdLoading();
    connect(&model->m_settings, &AppSettings::writeFailed, model.get(),
            [vm = model.get()](int errorNumber) { vm->showError(L10n::settingsNotSaved(errorNumber)); });
    // The settings are read before the window is made: a file found cut off then is told now.
    if (const std::optional<AppSettings::CutFile> cut = model->m_settings.takeCutFile())
        model->showError(cut->keptAs.isEmpty() ? L10n::settingsFileCutNotKept(cut->path)
                                               : L10n::settingsFileCutKept(cut->keptAs));
    return model;
}

RecorderViewModel::RecorderViewModel(std::unique_ptr<AudioCaptureService> audioCaptureService)
    : m_library(this),
      m_capture(std::move(audioCaptureService), m_library),
      m_steps(m_library),
      m_settings(AppSettings::shared())
{
    // The rooms' notices are the view model's own.
    connect(&m_library, &RecordingLibrary::recordingsChanged, this, &RecorderViewModel::recordingsChanged);
    connect(&m_library, &RecordingLibrary::selectedRecordingChanged, this,
            &RecorderViewModel::selectedRecordingChanged);
    connect(&m_library, &RecordingLibrary::isLoadingChanged, this, &RecorderViewModel::isLoadingChanged);
    connect(&m_library, &RecordingLibrary::storageFolderChanged, this, &RecorderViewModel::storageFolderChanged);
    connect(&m_capture, &CaptureSession::isRecordingChanged, this, &RecorderViewModel::isRecordingChanged);
    connect(&m_capture, &CaptureSession::recordingDurationChanged, this, &RecorderViewModel::recordingDurationChanged);
    connect(&m_capture, &CaptureSession::audioLevelChanged, this, &RecorderViewModel::audioLevelChanged);
    connect(&m_capture, &CaptureSession::audioLevelsChanged, this, &RecorderViewModel::audioLevelsChanged);
    connect(&m_steps, &StepRunner::isProcessingChanged, this, &RecorderViewModel::isProcessingChanged);
    connect(&m_steps, &StepRunner::processingStatusChanged, this, &RecorderViewModel::processingStatusChanged);
    connect(&m_library, &RecordingLibrary::errorRaised, this,
            qOverload<const QString &>(&RecorderViewModel::showError));
    connect(&m_capture, &CaptureSession::errorRaised, this, qOverload<const QString &>(&RecorderViewModel::showError));
    connect(&m_steps, &StepRunner::errorRaised, this, qOverload<const QString &>(&RecorderViewModel::showError));
    // The capture or the steps turning busy or idle recomputes whether the storage folder may
    // move.
    connect(&m_capture, &CaptureSession::busyChanged, this, &RecorderViewModel::updateStorageFolderLock);
    connect(&m_steps, &StepRunner::busyChanged, this, &RecorderViewModel::updateStorageFolderLock);
    connect(&m_steps, &StepRunner::busyChanged, this, &RecorderViewModel::stepsChanged);
    // The library asks through this callback at each use, so it always sees the current capture id
    // rather than a copy.
    m_library.setCapturedRecording([this] { return m_capture.currentRecordingId(); });
    // Begins once the stop has returned, as its own task: queued behind what is queued now.
    connect(&m_capture, &CaptureSession::transcriptionDue, this, [this](const Recording &stopped) {
        // stopped is copied into the queued call, because the signal's reference need not outlive
        // the emit.
        QMetaObject::invokeMethod(
            this, [this, stopped] { transcribeRecording(stopped); }, Qt::QueuedConnection);
    });
}

RecorderViewModel::~RecorderViewModel()
{
    // Destruction waits until the storage service's pending saves finish.
    StorageService::shared().waitForSaves();
}

void RecorderViewModel::setSelectedRecording(const std::optional<Recording> &recording)
{
    m_library.setSelectedRecording(recording);
}

void RecorderViewModel::setShowError(bool show)
{
    m_showError = show;
    emit showErrorChanged(show);
    // Dismissed: the next message waiting comes up as an alert of its own.
    if (!show && !m_pendingErrors.isEmpty()) {
        // Messages come up in arrival order: with two waiting, dismissing shows the first and the
        // second waits for the next dismissal.
        m_errorMessage = m_pendingErrors.takeFirst();
        emit errorMessageChanged();
        m_showError = true;
        emit showErrorChanged(true);
    }
}

QString RecorderViewModel::formattedDuration() const
{
    return timetext::hoursMinutesSeconds(m_capture.recordingDuration());
}

std::optional<QString> RecorderViewModel::audioFileURL(const Recording &recording) const
{
    return m_library.audioFileURL(recording);
}

void RecorderViewModel::loadRecordings()
{
    m_library.loadRecordings();
}

void RecorderViewModel::loadRecordingsInBackground()
{
    m_library.loadRecordingsInBackground();
}

bool RecorderViewModel::changeStorageFolder(const QString &path)
{
    return m_library.changeStorageFolder(path);
}

void RecorderViewModel::setStorageFolderClaim(FolderClaim claim, const std::optional<QString> &held)
{
    m_library.setStorageFolderClaim(std::move(claim), held);
}

void RecorderViewModel::toggleRecording()
{
    m_capture.toggleRecording();
}

void RecorderViewModel::startRecording()
{
    m_capture.startRecording();
}

void RecorderViewModel::stopRecording()
{
    m_capture.stopRecording();
}

void RecorderViewModel::finishRecordingForQuit()
{
    m_capture.finishRecordingForQuit();
    // The capture is finished before the flush, so the entry it settles is part of what is
    // flushed.
    m_library.flushForQuit();
}

std::optional<SaveError> RecorderViewModel::saveForQuit()
{
    finishRecordingForQuit();
    // The result is the library's save failure, if any, once the finished capture is included.
    return m_library.writeAgainForQuit();
}

void RecorderViewModel::keepUnsavedForNextStart()
{
    QString problem;
    const std::optional<QString> kept = m_library.keepForNextStart(&problem);
    // With nothing kept and no problem given, the line stays empty and stderr gets nothing.
    QString line;
    if (kept)
        line = u"vantrell: the recordings could not be saved into "_s + storageFolder()
            + u"; what was not saved is kept in "_s + *kept + u" and taken back at the next start.\n"_s;
    else if (!problem.isEmpty())
        line = u"vantrell: the recordings could not be saved into "_s + storageFolder()
            + u", and what was not saved could not be kept either: "_s + problem + u'\n';
    // The message goes to stderr and is flushed at once, since this runs at an end where no alert
    // can show.
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void RecorderViewModel::showError(const QString &message)
{
    // The alert that is due keeps its text while the user may be reading it: a later message
    // waits for its dismissal instead of replacing it.
    if (m_showError) {
        m_pendingErrors.append(message);
        return;
    }
    m_errorMessage = message;
    emit errorMessageChanged();
    // Showing here does not touch the queue; only a dismissal, setShowError(false), takes the next
    // message.
    setShowError(true);
}

QCoro::Task<> RecorderViewModel::transcribeRecording(Recording recording)
{
    return m_steps.transcribeRecording(std::move(recording));
}

QCoro::Task<> RecorderViewModel::summarizeRecording(Recording recording)
{
    return m_steps.summarizeRecording(std::move(recording));
}

RecorderViewModel::ParsedSummary RecorderViewModel::parseParticipants(const QString &text)
{
    return StepRunner::parseParticipants(text);
}

// ---- Edits. Each takes what it needs of the caller's recording first: that value may be an
// element of a list that the change notice rebuilds (a screen's model, or this list itself).

void RecorderViewModel::deleteRecording(const Recording &recording)
{
    const Recording target = recording;
    // The capture of a deleted recording ends first, as an ordinary stop would end it.
    m_capture.endCaptureOf(target.id);
    // A running recognition of its audio stops at once rather than run on over a deleted file.
    m_steps.cancelFor(target);
    // The capture and recognition are ended before removal, so neither is left working on an entry
    // that is gone.
    m_library.removeEntry(target);
    // The selection is compared by id, since it is a separate value from the removed entry.
    if (selectedRecording() && selectedRecording()->id == target.id)
        setSelectedRecording(std::nullopt);
}

void RecorderViewModel::renameRecording(const Recording &recording, const QString &title)
{
    const QUuid id = recording.id;
    // Only the id is taken from the caller, and the edit goes to the library's own entry; an entry
    // gone meanwhile makes the edit do nothing.
    Recording *r = m_library.find(id);
    if (!r)
        return;
    r->title = title;
    // The entry is marked changed before the save, so the save carries this edit; the selection is
    // then refreshed in case it is this entry.
    m_library.changed(id);
    m_library.save();
    m_library.refreshSelection(id);
}

void RecorderViewModel::addParticipant(const Recording &recording, const QString &name, bool isAI)
{
    const QUuid id = recording.id;
    Recording *r = m_library.find(id);
    if (!r)
        return;
    // isAI records whether the name was detected rather than entered by the user.
    r->participants.append(Participant{.name = name, .isDetectedByAI = isAI});
    m_library.changed(id);
    m_library.save();
    m_library.refreshSelection(id);
}

void RecorderViewModel::removeParticipant(const Recording &recording, const QUuid &participantId)
{
    const QUuid id = recording.id;
    Recording *r = m_library.find(id);
    if (!r)
        return;
    // Every participant with that id is removed; an unknown id still marks and saves the unchanged
    // entry.
    r->participants.removeIf([&](const Participant &p) { return p.id == participantId; });
    m_library.changed(id);
    m_library.save();
    m_library.refreshSelection(id);
}

void RecorderViewModel::updateParticipant(const Recording &recording, const QUuid &participantId, const QString &name)
{
    const QUuid id = recording.id;
    Recording *r = m_library.find(id);
    if (!r)
        return;
    auto it = std::find_if(r->participants.begin(), r->participants.end(),
                           [&](const Participant &p) { return p.id == participantId; });
    // An unknown participant returns here, before anything is marked or saved.
    if (it == r->participants.end())
        return;
    it->name = name;
    m_library.changed(id);
    m_library.save();
    m_library.refreshSelection(id);
}

void RecorderViewModel::exportRecording(const Recording &recording)
{
    // Without a chooser installed, an export does nothing.
    if (!m_saveLocationChooser)
        return;
    QString proposed = recording.title + QStringLiteral(".md");
    // Slashes become dashes so the title proposes a file name, not a path: "Q1/Q2" becomes
    // "Q1-Q2.md".
    proposed.replace(u'/', u'-');
    // Held weakly, so a chooser that answers after the view model is gone does nothing.
    std::weak_ptr<RecorderViewModel> weak = weak_from_this();
    // recording is captured by value, so the export writes the entry as it was when the export was
    // asked for.
    m_saveLocationChooser(proposed, [weak, recording](std::optional<QString> location) {
        const auto self = weak.lock();
        // When no location is given, the export ends without writing and without a message.
        if (!self || !location)
            return;
        try {
            StorageService::shared().exportTranscript(recording, *location);
        } catch (const std::exception &e) {
            // A failed export becomes an ordinary queued alert.
            self->showError(AppError::describe(e));
        }
    });
}

void RecorderViewModel::setSaveLocationChooser(SaveLocationChooser chooser)
{
    m_saveLocationChooser = std::move(chooser);
}

void RecorderViewModel::updateStorageFolderLock()
{
    // The folder may move only while no capture is starting or running and no step is busy.
    const bool can = !m_capture.isStarting() && !m_capture.isRecording() && !m_steps.isBusy();
    // The library is told every time, while the signal fires only when the answer changes.
    m_library.setMovable(can);
    if (can == m_canChangeStorageFolder)
        return;
    m_canChangeStorageFolder = can;
    emit canChangeStorageFolderChanged(can);
}
