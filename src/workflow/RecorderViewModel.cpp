#include "workflow/RecorderViewModel.h"

#include "audio/AudioCaptureError.h"
#include "audio/AudioCaptureService.h"
#include "audio/RunBlocking.h"
#include "model/AppError.h"
#include "model/AppSettings.h"
#include "model/L10n.h"
#include "model/StorageService.h"
#include "model/TextTrim.h"
#include "model/TimeText.h"
#include "platform/media/AudioFileDecoder.h"
#include "platform/media/MediaError.h"
#include "workflow/SummarizationService.h"
#include "workflow/TranscriptionService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroSignal>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

std::shared_ptr<RecorderViewModel> RecorderViewModel::create(InitialLoad load)
{
    return made(std::make_unique<AudioCaptureService>(), load);
}

std::shared_ptr<RecorderViewModel> RecorderViewModel::create(std::shared_ptr<PulseContext> soundServer)
{
    return made(std::make_unique<AudioCaptureService>(std::move(soundServer)), InitialLoad::now);
}

std::shared_ptr<RecorderViewModel> RecorderViewModel::made(std::unique_ptr<AudioCaptureService> audioCaptureService,
                                                           InitialLoad load)
{
    std::shared_ptr<RecorderViewModel> model(new RecorderViewModel(std::move(audioCaptureService)));
    model->m_storageFolder = model->m_settings.storageURL();
    model->m_folder = HeldFolder::open(model->m_storageFolder);
    if (load == InitialLoad::now)
        model->loadRecordings();
    else if (load == InitialLoad::inBackground)
        model->loadRecordingsInBackground();
    else
        model->setLoading(true);
    connect(&model->m_settings, &AppSettings::changed, model.get(), &RecorderViewModel::settingsChanged);
    connect(&model->m_settings, &AppSettings::writeFailed, model.get(),
            [vm = model.get()](int errorNumber) { vm->showError(L10n::settingsNotSaved(errorNumber)); });
    return model;
}

RecorderViewModel::RecorderViewModel(std::unique_ptr<AudioCaptureService> audioCaptureService)
    : m_audioCaptureService(std::move(audioCaptureService)),
      m_transcriptionService(std::make_unique<TranscriptionService>()),
      m_summarizationService(std::make_unique<SummarizationService>()),
      m_storageService(StorageService::shared()),
      m_settings(AppSettings::shared())
{
    setupBindings();
    connect(m_audioCaptureService.get(), &AudioCaptureService::recordingFailed, this,
            &RecorderViewModel::captureFailed);
    connect(m_audioCaptureService.get(), &AudioCaptureService::stopFinished, this, &RecorderViewModel::stopEnded);
}

RecorderViewModel::~RecorderViewModel()
{
    m_storageService.waitForSaves();
}

void RecorderViewModel::setSelectedRecording(const std::optional<Recording> &recording)
{
    m_selectedRecording = recording;
    emit selectedRecordingChanged();
}

void RecorderViewModel::setShowError(bool show)
{
    m_showError = show;
    emit showErrorChanged(show);
    // Dismissed: the next message waiting comes up as an alert of its own.
    if (!show && !m_pendingErrors.isEmpty()) {
        m_errorMessage = m_pendingErrors.takeFirst();
        emit errorMessageChanged();
        m_showError = true;
        emit showErrorChanged(true);
    }
}

QString RecorderViewModel::formattedDuration() const
{
    return timetext::hoursMinutesSeconds(m_recordingDuration);
}

void RecorderViewModel::setupBindings()
{
    // Mirrors change one event-loop turn after their source, as the screens expect.
    connect(
        m_audioCaptureService.get(), &AudioCaptureService::audioLevelChanged, this,
        [this](float level) {
            m_audioLevel = level;
            emit audioLevelChanged(level);
        },
        Qt::QueuedConnection);
    connect(
        m_audioCaptureService.get(), &AudioCaptureService::audioLevelsChanged, this,
        [this](const QList<float> &levels) {
            m_audioLevels = levels;
            emit audioLevelsChanged();
        },
        Qt::QueuedConnection);
}

void RecorderViewModel::loadRecordings()
{
    // A read still running in the background is outdated by this one.
    ++m_loadGeneration;
    applyLoaded(readList(m_folder, audioFolder()));
}

void RecorderViewModel::loadRecordingsInBackground()
{
    setLoading(true);
    const int generation = ++m_loadGeneration;
    // The read blocks on the disk, so it runs on the blocking pool, never on the one painting
    // waits for. It holds no reference to the view model: the watcher, a child, hands the list
    // over on this thread and dies with the view model, also when the read outlasts it (a quit).
    auto *watcher = new QFutureWatcher<StorageService::Loaded>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A later load has taken this one's place.
        if (generation == m_loadGeneration)
            applyLoaded(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(blockingPool(), &RecorderViewModel::readList, m_folder, audioFolder()));
}

StorageService::Loaded RecorderViewModel::readList(const std::shared_ptr<const HeldFolder> &folder,
                                                   const QString &audioFolder)
{
    StorageService::Loaded loaded = StorageService::loadRecordingsFrom(*folder);
    settleInterrupted(loaded.recordings, audioFolder);
    std::stable_sort(loaded.recordings.begin(), loaded.recordings.end(),
                     [](const Recording &a, const Recording &b) { return a.date > b.date; });
    return loaded;
}

void RecorderViewModel::settleInterrupted(QList<Recording> &recordings, const QString &audioFolder)
{
    for (qsizetype i = 0; i < recordings.size(); ++i) {
        const RecordingStatus status = std::as_const(recordings)[i].status;
        if (status == RecordingStatus::transcribing || status == RecordingStatus::summarizing) {
            recordings[i].status = RecordingStatus::completed;
        } else if (status == RecordingStatus::recording) {
            // The capture flushes its file every second, so the file holds what was recorded.
            Recording &r = recordings[i];
            double seconds = 0;
            if (const auto path = StorageService::audioFileURL(r, audioFolder)) {
                try {
                    seconds = AudioFileDecoder(*path).duration();
                } catch (const MediaError &) {}
            }
            if (seconds > 0) {
                r.status = RecordingStatus::completed;
                r.duration = seconds;
            } else {
                r.status = RecordingStatus::failed;
            }
        }
    }
}

void RecorderViewModel::applyLoaded(StorageService::Loaded loaded)
{
    QList<Recording> &list = loaded.recordings;
    // Entries made while the list was read, and the running capture's, are newer than the file.
    for (const Recording &r : std::as_const(m_recordings)) {
        if (m_madeWhileLoading.contains(r.id) || r.id == m_currentRecordingId) {
            list.removeIf([&r](const Recording &stored) { return stored.id == r.id; });
            list.append(r);
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const Recording &a, const Recording &b) { return a.date > b.date; });
    m_keptUnreadable = loaded.keptUnreadable;
    m_madeWhileLoading.clear();
    m_recordings = std::move(list);
    setLoading(false);
    emit recordingsChanged();
    // The old folder's recording stays selected only where this list has it too (a copy).
    if (const std::optional<QUuid> selected = std::exchange(m_selectAfterLoad, std::nullopt)) {
        const Recording *here = find(*selected);
        setSelectedRecording(here ? std::optional(*here) : std::nullopt);
    }
    if (std::exchange(m_saveAfterLoad, false))
        save();
    if (loaded.setAsideAs)
        showError(L10n::recordingsSetAside(*loaded.setAsideAs));
    else if (loaded.keptUnreadable)
        showError(L10n::recordingsKeptUnreadable(*loaded.keptUnreadable));
}

void RecorderViewModel::setLoading(bool on)
{
    if (m_isLoading == on)
        return;
    m_isLoading = on;
    emit isLoadingChanged(on);
}

namespace {
bool sameFolder(const QString &a, const QString &b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

bool holdsList(const HeldFolder &folder)
{
    struct stat info = {};
    return ::fstatat(folder.fd(), "recordings.json", &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}
}

bool RecorderViewModel::changeStorageFolder(const QString &path)
{
    if (!m_canChangeStorageFolder)
        return false;
    // The window moves first, so the notice of the new setting finds it there already.
    if (!moveTo(AppSettings::storageFolderFor(path)))
        return false;
    m_settings.setStorageDirectory(path);
    return true;
}

void RecorderViewModel::setStorageFolderClaim(FolderClaim claim, const std::optional<QString> &held)
{
    m_claimFolder = std::move(claim);
    if (!m_claimFolder || !held || sameFolder(*held, m_storageFolder) || m_claimFolder(*m_folder))
        return;
    const QString wanted = m_storageFolder;
    moveTo(*held);
    m_refusedFolder = wanted;
    showError(L10n::storageFolderInUse(wanted, m_storageFolder));
}

bool RecorderViewModel::moveTo(const QString &folder, bool tell)
{
    std::shared_ptr<const HeldFolder> next = HeldFolder::open(folder);
    if (!next->isSameAs(*m_folder) && m_claimFolder && !m_claimFolder(*next)) {
        if (tell)
            showError(L10n::storageFolderInUse(folder, m_storageFolder));
        return false;
    }
    m_folder = std::move(next);
    m_storageFolder = folder;
    m_refusedFolder.clear();
    m_followRefused = false;
    m_saveFailing = false;
    m_keptUnreadable.reset();
    emit storageFolderChanged(folder);
    // The old folder's list leaves the view at once: an edit made while the new one is read
    // must not reach the new folder's file. The read runs off the window's thread, so a long list,
    // or the old folder's last saves, never hold up the window.
    if (m_selectedRecording)
        m_selectAfterLoad = m_selectedRecording->id;
    setLoading(true);
    QList<Recording> left = std::exchange(m_recordings, {});
    emit recordingsChanged();
    // Freeing a long list, its transcripts and summaries, takes a while: once the views have let
    // go of it, the last reference goes on the blocking pool.
    (void)QtConcurrent::run(blockingPool(), [left = std::move(left)] {});
    loadRecordingsInBackground();
    return true;
}

void RecorderViewModel::followPath()
{
    // Pointed back meanwhile, or gone: the window stays.
    if (!m_folder->pathLeadsElsewhere())
        return;
    if (!m_canChangeStorageFolder) {
        if (!std::exchange(m_followRefused, true))
            showError(L10n::storageFolderKeptWhileBusy(m_folder->currentPath(), m_storageFolder));
        return;
    }
    if (!moveTo(m_storageFolder, !m_followRefused))
        m_followRefused = true;
}

bool RecorderViewModel::takeRemadeFolder()
{
    if (m_folder->isOpen() && !m_folder->isRemoved())
        return false;
    std::shared_ptr<const HeldFolder> remade = HeldFolder::open(m_storageFolder, false);
    if (!remade->isOpen() || holdsList(*remade) || (m_claimFolder && !m_claimFolder(*remade)))
        return false;
    m_folder = std::move(remade);
    return true;
}

void RecorderViewModel::settingsChanged()
{
    // Read without storing anything: a reload of the settings file never writes.
    const QString wanted = m_settings.storageFolder();
    if (sameFolder(wanted, m_storageFolder)) {
        m_refusedFolder.clear();
        return;
    }
    // Every later change of another setting notifies too: the alert comes once per folder.
    if (sameFolder(wanted, m_refusedFolder))
        return;
    if (!m_canChangeStorageFolder) {
        m_refusedFolder = wanted;
        showError(L10n::storageFolderKeptWhileBusy(m_storageFolder, wanted));
        return;
    }
    if (!moveTo(wanted))
        m_refusedFolder = wanted;
}

QString RecorderViewModel::audioFolder() const
{
    const QString folder = StorageService::audioFolderOf(m_folder->reach());
    QDir().mkpath(folder);
    return folder;
}

std::optional<QString> RecorderViewModel::audioFileURL(const Recording &recording) const
{
    return StorageService::audioFileURL(recording, StorageService::audioFolderOf(m_folder->reach()));
}

void RecorderViewModel::toggleRecording()
{
    if (m_stopping)
        return;
    if (m_isRecording)
        stopRecording();
    else if (!m_starting)
        startRecording();
}

void RecorderViewModel::startRecording()
{
    const QString audio = audioFolder();
    const QString fileName = StorageService::generateAudioFileName(audio);
    const QString location = QDir(audio).filePath(fileName);
    Recording recording{.title = generateTitle(), .audioFileName = fileName, .status = RecordingStatus::recording};
    m_currentRecordingId = recording.id;
    if (m_isLoading)
        m_madeWhileLoading.insert(recording.id);
    m_recordings.prepend(recording);
    emit recordingsChanged();
    setSelectedRecording(recording);
    save();
    setStarting(true);
    runStart(location, recording);
}

QCoro::Task<> RecorderViewModel::runStart(QString location, Recording recording)
{
    const auto keepAlive = shared_from_this();
    std::optional<QString> failure;
    try {
        co_await m_audioCaptureService->startRecording(location);
    } catch (const std::exception &e) {
        failure = AppError::describe(e);
    }
    if (failure) {
        setStarting(false);
        showError(*failure);
        m_recordings.removeIf([&](const Recording &r) { return r.id == recording.id; });
        emit recordingsChanged();
        save();
        co_return;
    }
    if (!find(recording.id)) {
        // Deleted while the capture was starting: nothing is left to record into. The file goes
        // once the stop has finished it.
        setStarting(false);
        AudioCaptureService &capture = *m_audioCaptureService;
        capture.stopRecording();
        co_await qCoro(&capture, &AudioCaptureService::stopFinished);
        QFile::remove(location);
        co_return;
    }
    setRecordingState(true);
    setStarting(false);
    setRecordingDuration(0);
    startTimer();
}

void RecorderViewModel::stopRecording()
{
    finishStop(true);
}

void RecorderViewModel::finishRecordingForQuit()
{
    if (m_isRecording) {
        finishStop(false);
        // The stop, this one or one under way, ends here, without a transcription.
        m_transcribeAfterStop = false;
        m_audioCaptureService->waitForStop();
    } else if (m_starting && m_currentRecordingId) {
        // The start will never finish: leave no entry behind that names no audio.
        const QUuid id = *m_currentRecordingId;
        m_recordings.removeIf([&](const Recording &r) { return r.id == id; });
        emit recordingsChanged();
        save();
    }
    // A save that waits for the list being read would never come: read it now.
    if (m_isLoading && m_saveAfterLoad)
        loadRecordings();
    m_storageService.waitForSaves();
}

std::optional<SaveError> RecorderViewModel::saveForQuit()
{
    finishRecordingForQuit();
    // A list still being read is not the whole list, and an unreadable list kept in its place is
    // the user's: neither is written over.
    if (m_isLoading || (m_keptUnreadable && holdsList(*m_folder)))
        return std::nullopt;
    {
        std::lock_guard lock(m_lastWriteMutex);
        // A failure in a folder the window has left is not this list's.
        if (!m_lastWrite.failed || m_lastWrite.folder != m_folder)
            return std::nullopt;
    }
    std::optional<SaveError> failure;
    m_storageService.saveRecordingsInBackground(
        m_recordings, m_folder, [this, &failure, folder = m_folder](const std::optional<SaveError> &outcome) {
            failure = outcome;
            noteWrite(folder, outcome.has_value());
        });
    m_storageService.waitForSaves();
    // An earlier failure's alert still on its way is this one's: the caller tells it.
    m_saveFailing = failure.has_value();
    return failure;
}

void RecorderViewModel::finishStop(bool transcribeAfterwards)
{
    if (m_stopping)
        return;
    stopTimer();
    m_stopping = true;
    m_transcribeAfterStop = transcribeAfterwards;
    // The file is finished off the window's thread; stopEnded() goes on from there.
    m_audioCaptureService->stopRecording();
}

void RecorderViewModel::stopEnded()
{
    // A stop of the service's own (a failure, a start given up) is not one of the window's.
    if (!std::exchange(m_stopping, false))
        return;
    setRecordingState(false);
    // A write that failed at the stop (the file's end), or a failure just before it whose report
    // the stop overtook: the user hears of it as of a capture that ended by itself.
    if (const std::optional<AudioCaptureError> failure = m_audioCaptureService->failure()) {
        keepCutShortCapture(*failure);
        return;
    }
    // The length the file holds, not the timer's count: the timer starts only once the capture
    // runs and leaves out the part of a second before the stop, so the list, the header and the
    // player would disagree.
    const std::optional<Recording> stopped = saveStoppedRecording(m_audioCaptureService->fileDuration());
    if (stopped && m_transcribeAfterStop && m_settings.autoTranscribe()) {
        // Begins once this call has returned, as its own task: queued behind what is queued now.
        QMetaObject::invokeMethod(
            this, [self = shared_from_this(), stopped = *stopped] { self->transcribeRecording(stopped); },
            Qt::QueuedConnection);
    }
}

std::optional<Recording> RecorderViewModel::saveStoppedRecording(double duration)
{
    Recording *recording = m_currentRecordingId ? find(*m_currentRecordingId) : nullptr;
    if (!recording)
        return std::nullopt;
    recording->duration = duration;
    recording->status = RecordingStatus::completed;
    if (recording->title.isEmpty())
        recording->title = L10n::meetingTitle(recording->formattedDate());
    const Recording stopped = *recording;
    emit recordingsChanged();
    save();
    setSelectedRecording(stopped);
    m_currentRecordingId.reset();
    return stopped;
}

void RecorderViewModel::captureFailed(const AudioCaptureError &error)
{
    // A start still under way hears of it as its own failure, a stop under way as its outcome.
    if (!m_isRecording || m_stopping)
        return;
    // The capture service has already stopped and finished the file.
    stopTimer();
    setRecordingState(false);
    keepCutShortCapture(error);
}

void RecorderViewModel::keepCutShortCapture(const AudioCaptureError &error)
{
    // The entry gets the length the file really holds, which after a failed write is less than
    // the timer counted. No transcription follows: the alert must stay in view rather than give
    // way to a busy display, and the meeting is likely still running, to be recorded again as
    // soon as the cause is mended.
    const double kept = m_audioCaptureService->fileDuration();
    if (kept > 0) {
        saveStoppedRecording(kept);
        // The length as the list shows it.
        showError(L10n::recordingPartKept(error.description(), timetext::hoursMinutesSeconds(kept)));
        return;
    }
    // Nothing was kept: as after a failed start, neither the entry nor its file remains.
    if (Recording *recording = m_currentRecordingId ? find(*m_currentRecordingId) : nullptr)
        removeEntry(*recording);
    m_currentRecordingId.reset();
    showError(error.description());
}

void RecorderViewModel::startTimer()
{
    stopTimer();
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    // Each tick adds exactly one second, however late it comes.
    connect(m_timer, &QTimer::timeout, this, [this] { setRecordingDuration(m_recordingDuration + 1); });
    m_timer->start();
}

void RecorderViewModel::stopTimer()
{
    delete m_timer;
    m_timer = nullptr;
}

QString RecorderViewModel::generateTitle()
{
    return L10n::meetingTitle(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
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
    setShowError(true);
}

// ---- Processing steps. After every wait the record is looked up again by id: the list may
// have changed meanwhile, and a record deleted meanwhile is never written or inserted again.

QCoro::Task<> RecorderViewModel::transcribeRecording(Recording recording)
{
    const auto keepAlive = shared_from_this();
    const QUuid id = recording.id;
    if (!find(id))
        co_return;
    ++m_runningSteps;
    updateStorageFolderLock();
    const auto stepEnded = qScopeGuard([this] {
        --m_runningSteps;
        updateStorageFolderLock();
    });
    setProcessing(true, L10n::processingTranscription());
    markStatus(id, RecordingStatus::transcribing);

    const bool authorized = co_await m_transcriptionService->requestAuthorization();
    if (!find(id)) {
        // Deleted as the step began: its file is gone, and there is nothing to report on.
        setProcessing(false, {});
        co_return;
    }
    if (!authorized) {
        failStep(id, L10n::speechNotAuthorized());
        co_return;
    }

    // A stored name that is no bare file name has no location; the recogniser then reports a
    // missing file.
    const QString audio = audioFileURL(recording).value_or(QString());
    const TranscriptionLanguage language = m_settings.transcriptionLanguage();
    QList<TranscriptSegment> segments;
    std::optional<QString> failure;
    try {
        segments = co_await m_transcriptionService->transcribe(audio, language);
    } catch (const std::exception &e) {
        failure = AppError::describe(e);
    }
    if (failure && !find(id)) {
        // Deleted meanwhile, which cancelled the recognition: nothing is left to report on.
        setProcessing(false, {});
        co_return;
    }
    if (failure) {
        failStep(id, *failure);
        co_return;
    }

    if (Recording *r = find(id)) {
        r->transcriptSegments = segments;
        r->status = RecordingStatus::completed;
        emit recordingsChanged();
        save();
        refreshSelection(id);
        if (m_settings.autoSummarize()) {
            markStatus(id, RecordingStatus::summarizing);
            const Recording current = *find(id);
            co_await summarizeRecording(current);
        }
    }
    setProcessing(false, {});
}

QCoro::Task<> RecorderViewModel::summarizeRecording(Recording recording)
{
    const auto keepAlive = shared_from_this();
    const QUuid id = recording.id;
    if (!find(id))
        co_return;
    ++m_runningSteps;
    updateStorageFolderLock();
    const auto stepEnded = qScopeGuard([this] {
        --m_runningSteps;
        updateStorageFolderLock();
    });
    setProcessing(true, L10n::processingSummary());
    markStatus(id, RecordingStatus::summarizing);

    // Named, not a temporary inside the co_await: GCC 12 can destroy such temporaries twice.
    const QString transcript = recording.fullTranscript();
    QString text;
    std::optional<QString> failure;
    try {
        text = co_await m_summarizationService->summarize(transcript);
    } catch (const std::exception &e) {
        failure = AppError::describe(e);
    }
    if (failure) {
        failStep(id, *failure);
        co_return;
    }

    if (Recording *r = find(id)) {
        const ParsedSummary parsed = parseParticipants(text);
        r->summary = parsed.summary;
        for (const QString &name : parsed.names) {
            const QString lower = name.toLower();
            const bool listed = std::any_of(r->participants.cbegin(), r->participants.cend(),
                                            [&](const Participant &p) { return p.name.toLower() == lower; });
            if (!listed)
                r->participants.append(Participant{.name = name, .isDetectedByAI = true});
        }
        r->status = RecordingStatus::completed;
        emit recordingsChanged();
        save();
        refreshSelection(id);
    }
    setProcessing(false, {});
}

RecorderViewModel::ParsedSummary RecorderViewModel::parseParticipants(const QString &text)
{
    static const QString prefix = QStringLiteral("PARTICIPANTS:");
    QStringList summaryLines;
    QStringList names;
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        const QString trimmed = trimSpacesAndTabs(line);
        if (!trimmed.toUpper().startsWith(prefix)) {
            summaryLines.append(line);
            continue;
        }
        names.clear();
        const QStringList pieces = trimmed.mid(prefix.size()).split(u',');
        for (const QString &piece : pieces) {
            const QString name = trimSpacesAndTabs(piece);
            if (!name.isEmpty())
                names.append(name);
        }
    }
    return {summaryLines.join(u'\n').trimmed(), names};
}

// ---- Edits. Each takes what it needs of the caller's recording first: that value may be an
// element of a list that the change notice rebuilds (a screen's model, or this list itself).

void RecorderViewModel::deleteRecording(const Recording &recording)
{
    const Recording target = recording;
    // The capture of a deleted recording ends first, as an ordinary stop would end it.
    if (m_isRecording && m_currentRecordingId == target.id)
        finishStop(false);
    // A running recognition of its audio stops at once rather than run on over a deleted file.
    if (const std::optional<QString> audio = audioFileURL(target))
        m_transcriptionService->cancel(*audio);
    removeEntry(target);
    if (m_selectedRecording && m_selectedRecording->id == target.id)
        setSelectedRecording(std::nullopt);
}

void RecorderViewModel::removeEntry(const Recording &recording)
{
    // The id is kept: `recording` may be an element of the list.
    const QUuid id = recording.id;
    StorageService::removeAudioFile(recording, StorageService::audioFolderOf(m_folder->reach()));
    m_recordings.removeIf([&id](const Recording &r) { return r.id == id; });
    save();
    emit recordingsChanged();
}

void RecorderViewModel::renameRecording(const Recording &recording, const QString &title)
{
    const QUuid id = recording.id;
    Recording *r = find(id);
    if (!r)
        return;
    r->title = title;
    emit recordingsChanged();
    save();
    refreshSelection(id);
}

void RecorderViewModel::addParticipant(const Recording &recording, const QString &name, bool isAI)
{
    const QUuid id = recording.id;
    Recording *r = find(id);
    if (!r)
        return;
    r->participants.append(Participant{.name = name, .isDetectedByAI = isAI});
    emit recordingsChanged();
    save();
    refreshSelection(id);
}

void RecorderViewModel::removeParticipant(const Recording &recording, const QUuid &participantId)
{
    const QUuid id = recording.id;
    Recording *r = find(id);
    if (!r)
        return;
    r->participants.removeIf([&](const Participant &p) { return p.id == participantId; });
    emit recordingsChanged();
    save();
    refreshSelection(id);
}

void RecorderViewModel::updateParticipant(const Recording &recording, const QUuid &participantId, const QString &name)
{
    const QUuid id = recording.id;
    Recording *r = find(id);
    if (!r)
        return;
    auto it = std::find_if(r->participants.begin(), r->participants.end(),
                           [&](const Participant &p) { return p.id == participantId; });
    if (it == r->participants.end())
        return;
    it->name = name;
    emit recordingsChanged();
    save();
    refreshSelection(id);
}

void RecorderViewModel::exportRecording(const Recording &recording)
{
    if (!m_saveLocationChooser)
        return;
    QString proposed = recording.title + QStringLiteral(".md");
    proposed.replace(u'/', u'-');
    std::weak_ptr<RecorderViewModel> weak = weak_from_this();
    m_saveLocationChooser(proposed, [weak, recording](std::optional<QString> location) {
        const auto self = weak.lock();
        if (!self || !location)
            return;
        try {
            self->m_storageService.exportTranscript(recording, *location);
        } catch (const std::exception &e) {
            self->showError(AppError::describe(e));
        }
    });
}

void RecorderViewModel::setSaveLocationChooser(SaveLocationChooser chooser)
{
    m_saveLocationChooser = std::move(chooser);
}

// ---- Helpers

Recording *RecorderViewModel::find(const QUuid &id)
{
    auto it = std::find_if(m_recordings.begin(), m_recordings.end(), [&](const Recording &r) { return r.id == id; });
    return it == m_recordings.end() ? nullptr : &*it;
}

void RecorderViewModel::save()
{
    // While a list is read the file holds more than this list: the save waits for it.
    if (m_isLoading) {
        m_saveAfterLoad = true;
        return;
    }
    // The unreadable list stays the user's to mend or remove: the window's list waits until it
    // is gone from its place.
    if (m_keptUnreadable) {
        if (holdsList(*m_folder))
            return;
        m_keptUnreadable.reset();
    }
    // The list goes into the folder it was read from, whatever its path names now; a path that
    // names another folder is followed once this save is handed over.
    if (!m_folder->pathLeadsHere() && !takeRemadeFolder() && m_folder->pathLeadsElsewhere())
        QMetaObject::invokeMethod(this, &RecorderViewModel::followPath, Qt::QueuedConnection);
    // The list is written on the store's writer thread, from a copy that shares its data. The
    // answer comes on that thread while this view model still waits for its saves (the
    // destructor does), and goes on to the main thread.
    m_storageService.saveRecordingsInBackground(
        m_recordings, m_folder, [this, folder = m_folder](const std::optional<SaveError> &failure) {
            noteWrite(folder, failure.has_value());
            QMetaObject::invokeMethod(
                this, [this, failure] { saveEnded(failure); }, Qt::QueuedConnection);
        });
}

void RecorderViewModel::noteWrite(std::shared_ptr<const HeldFolder> folder, bool failed)
{
    std::lock_guard lock(m_lastWriteMutex);
    m_lastWrite = {.folder = std::move(folder), .failed = failed};
}

void RecorderViewModel::saveEnded(const std::optional<SaveError> &failure)
{
    if (!failure) {
        m_saveFailing = false;
        return;
    }
    // Each further change would fail alike while the folder stays as it is: one alert until a
    // save succeeds. The list in the window stays as the user left it, for the next save.
    if (std::exchange(m_saveFailing, true))
        return;
    showError(failure->description());
}

void RecorderViewModel::refreshSelection(const QUuid &id)
{
    if (!m_selectedRecording || m_selectedRecording->id != id)
        return;
    if (const Recording *r = find(id))
        setSelectedRecording(*r);
}

void RecorderViewModel::setRecordingState(bool on)
{
    m_isRecording = on;
    emit isRecordingChanged(on);
    updateStorageFolderLock();
}

void RecorderViewModel::setStarting(bool starting)
{
    m_starting = starting;
    updateStorageFolderLock();
}

void RecorderViewModel::updateStorageFolderLock()
{
    const bool can = !m_starting && !m_isRecording && m_runningSteps == 0;
    if (can == m_canChangeStorageFolder)
        return;
    m_canChangeStorageFolder = can;
    emit canChangeStorageFolderChanged(can);
}

void RecorderViewModel::setRecordingDuration(double seconds)
{
    m_recordingDuration = seconds;
    emit recordingDurationChanged(seconds);
}

void RecorderViewModel::setProcessing(bool on, const QString &status)
{
    m_isProcessing = on;
    emit isProcessingChanged(on);
    m_processingStatus = status;
    emit processingStatusChanged(status);
}

void RecorderViewModel::failStep(const QUuid &id, const QString &message)
{
    showError(message);
    markStatus(id, RecordingStatus::failed);
    setProcessing(false, {});
}

void RecorderViewModel::markStatus(const QUuid &id, RecordingStatus status)
{
    Recording *r = find(id);
    if (!r)
        return;
    r->status = status;
    emit recordingsChanged();
    save();
}
