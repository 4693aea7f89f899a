#pragma once

#include "model/AppLanguage.h"

#include <QString>

// The shared interface texts. Each is chosen between its German and its English form at the
// moment it is read, so a language change takes effect at the next read. Safe on any thread.
class L10n
{
public:
    L10n() = delete;

    static AppLanguage current();
    static bool isGerman();

    // The same in both languages.
    static QString appName();
    static QString audio();
    // "Meeting " followed by exactly the given text.
    static QString meetingTitle(const QString &date);

    // "Click \"Transcribe\" to ..." built from the current label.
    static QString noTranscriptHint();
    static QString noSummaryHint();

    // Main window
    static QString error();
    static QString unknownError();
    // The list file could not be read and was moved to `path`.
    static QString recordingsSetAside(const QString &path);
    // The list file, made unreadable by another program while the window showed its list, was moved
    // to `path`; the window's list is saved in its place.
    static QString recordingsSetAsideListKept(const QString &path);
    // The list file at `path` could not be read, nor moved aside: nothing is saved over it.
    static QString recordingsKeptUnreadable(const QString &path);
    // The list file at `path` kept changing while it was read: it was not read, and nothing is
    // saved over it.
    static QString recordingsChangedWhileRead(const QString &path);
    // Why nothing is saved while the list file at `path`, unreadable, stays in its place.
    static QString listKeptInPlace(const QString &path);
    // A recording was refused, and why.
    static QString recordingNotStarted(const QString &reason);
    // The list could not be saved, and why: one of the three reasons below, or the system's
    // own text.
    static QString recordingsNotSaved(const QString &reason);
    // Quitting while the list could still not be saved: the box's title, its message with the
    // reason, and its two choices.
    static QString recordingsNotSavedAtQuit();
    static QString unsavedChangesLostAtQuit(const QString &reason);
    static QString tryAgain();
    static QString quitAnyway();
    static QString storageFolderMissing(const QString &folder);
    static QString storageFolderNotWritable(const QString &folder);
    // The list file at `path` kept being changed by another program or copy while it was saved.
    static QString listChangedMeanwhile(const QString &path);
    // Another program or copy changed the list while changes made in the window were still to be
    // saved: the list shows both.
    static QString listChangedOutsideWhileUnsaved();
    // The last run ended before it could save changes to the list; they were kept and are back.
    static QString unsavedChangesTakenBack();
    // The settings could not be saved; why, where the error number (0: unknown) tells it.
    static QString settingsNotSaved(int errorNumber);
    // The settings file was found cut off at the start and its incomplete last line not used; the
    // file as it was is kept at `keptAs`, or, where it could not be kept, stays at `path` as it is
    // while the settings hold until the application ends.
    static QString settingsFileCutKept(const QString &keptAs);
    static QString settingsFileCutNotKept(const QString &path);
    // The storage folder setting names `wanted`, and the window stays with `kept`: work is
    // running that saves into it, or another running copy of the application holds `wanted`.
    static QString storageFolderKeptWhileBusy(const QString &kept, const QString &wanted);
    static QString storageFolderInUse(const QString &wanted, const QString &kept);
    // The alert's button; the same in both languages.
    static QString ok();
    // Toolbar buttons, also the titles of the sheets they open
    static QString myAccount();
    static QString adminPanel();
    // File types offered by the export's save dialog; the same in both languages.
    static QString markdownFiles();
    static QString textFiles();

    // Sidebar
    static QString newRecording();
    static QString stopRecording();
    static QString searchRecordings();
    static QString noRecordingsYet();
    static QString noRecordingsSubtitle();
    static QString noResults();
    static QString transcribe();
    static QString summarize();
    static QString export_();
    static QString delete_();

    // Record screen
    static QString readyToRecord();
    static QString recordingInProgress();
    static QString clickToStart();
    // Which sources the running capture records
    static QString microphoneAndSystemAudio();
    static QString microphoneOnly();

    // Detail view
    static QString transcript();
    static QString summary();
    static QString participantsTab();
    static QString statusRecording();
    static QString statusTranscribing();
    static QString statusSummarizing();
    static QString statusCompleted();
    static QString statusFailed();
    static QString noTranscriptYet();
    static QString noSummaryYet();
    static QString noParticipantsYet();
    static QString noParticipantsHint();
    static QString addParticipantPlaceholder();
    static QString detectedByAI();
    // The title field's placeholder; the same in both languages.
    static QString titlePlaceholder();
    // The context menu of selectable text
    static QString copy();
    static QString selectAll();

    // Labels and headings of the Markdown export, in the language it is written in
    static QString exportDate(AppLanguage language);
    static QString exportDuration(AppLanguage language);
    static QString exportParticipants(AppLanguage language);
    static QString exportTranscript(AppLanguage language);
    static QString exportSummary(AppLanguage language);

    // Recorder processing status
    static QString processingTranscription();
    static QString processingSummary();

    // Failures of the recorder's steps
    static QString noMicrophoneFound();
    static QString speechNotAuthorized();
    static QString speechRecognitionUnavailable();
    // "Transcription failed: " followed by `reason`.
    static QString transcriptionFailed(const QString &reason);
    // Why a recognition failed, given to transcriptionFailed()
    static QString audioFileNotOpened();
    static QString audioFileNotDecoded();
    static QString speechModelNotLoaded();
    static QString speechDecoderFailed();
    static QString recognitionCancelled();
    static QString recognitionStopped();
    // The transcript line stored when a recording holds no speech
    static QString noSpeechDetected();
    static QString noTranscriptAvailable();

    // Backend client: a request that took too long in all, an answer too large to take, an answer
    // cut off, a redirect to another origin or one redirect after another, a request ended because
    // its client was closed
    static QString requestTimedOut();
    static QString answerTooLarge();
    static QString answerIncomplete();
    static QString redirectRefused();
    static QString redirectLoop();
    static QString requestCancelled();
    // A failed transfer: the server not reached, no answer that can be read, no secure connection,
    // anything else; `detail` is the system's own text, put in after the first sentence's clause.
    static QString serverNotReached(const QString &detail);
    static QString answerNotReadable(const QString &detail);
    static QString secureConnectionFailed(const QString &detail);
    static QString requestFailed(const QString &detail);
    // The client's own failures; the server's texts are shown as they come
    static QString invalidURL();
    static QString noResponse();
    static QString sessionExpired();
    static QString dataNotProcessed();

    // A capture that could not start for want of a sound server, a file or the server's consent
    static QString soundServerNotRunningError();
    static QString recordingFileNotCreated(const QString &reason);
    static QString soundServerError(const QString &reason);

    // A capture that ended by itself
    static QString diskFullError();
    static QString recordingWriteError(const QString &reason);
    static QString soundServerLostError();
    // Why a capture ended by itself or lost its end (one of the texts above), followed by how
    // much of it its file kept, as a clock text.
    static QString recordingPartKept(const QString &reason, const QString &length);

    // A recording whose audio cannot be played: `reason` (a sentence) follows.
    static QString audioNotPlayable(const QString &reason);
    // Why: a file that opens but holds no audio that can be read, or a sound server gone away
    // while it played
    static QString audioFileDamaged();
    static QString soundServerConnectionLost();

    // A file of the user's that could not be written (an export)
    static QString fileNotWritten(const QString &reason);
    // Why the system refused, in the interface language, for the system's error number; for
    // a number without a text of ours, the system's own text.
    static QString systemReason(int errorNumber, const QString &systemText);
    // A reason without its closing full stop, to stand in parentheses inside another sentence.
    static QString withoutFullStop(const QString &sentence);
    static QString noSpaceLeft();
    static QString accessDenied();
    static QString readOnlyDisk();
    static QString fileOrFolderMissing();

    // Settings sheet
    static QString settings();
    static QString appLanguageLabel();
    static QString storageLocation();
    static QString change();
    static QString chooseStorageMessage();
    static QString storageUsage();
    static QString transcription();
    static QString audioSource();
    static QString systemAudio();
    static QString microphone();
    static QString bothAudio();
    static QString language();
    static QString autoTranscribeLabel();
    static QString autoSummarizeLabel();
    // The automation card's title; the same in both languages.
    static QString automation();
    // The names of the transcription languages, each in its own language
    static QString germanLanguageName();
    static QString englishLanguageName();
    // The update card; its title the same in both languages
    static QString updates();
    static QString currentVersion();
    static QString updateAvailable(const QString &version);
    static QString download();
    static QString upToDate();
    static QString updateCheckFailed();
    static QString check();
    // Under the download link when no web browser could be started for it, above its address.
    static QString browserNotOpened();

    // Sign-in screen and sign-up sheet
    static QString signInSubtitle();
    // The same in both languages; nameLabel() is also the participant field's placeholder.
    static QString emailLabel();
    static QString nameLabel();
    static QString password();
    static QString confirmPasswordLabel();
    // Examples in the empty fields; the same in both languages.
    static QString exampleEmail();
    static QString exampleName();
    static QString passwordDots();
    static QString signIn();
    static QString noAccountYet();
    static QString signUp();
    static QString createAccount();
    static QString passwordsDoNotMatch();

    // Account sheet and the sheets it opens
    static QString editProfile();
    static QString changePassword();
    static QString switchAccount();
    static QString legal();
    static QString signOut();
    static QString switchAccountQuestion();
    static QString switchAccountMessage();
    static QString signOutAndSwitch();
    // A sign-out whose session token the keyring kept, with why (a sentence of ours, or the
    // keyring's own words; may be empty).
    static QString sessionKeptByKeyring(const QString &reason);
    static QString keyringLocked();
    static QString cancel();
    static QString save();
    static QString yourName();
    static QString profileUpdated();
    static QString currentPasswordPlaceholder();
    static QString newPasswordPlaceholder();
    static QString confirmPasswordPlaceholder();
    static QString passwordChanged();
    static QString newPasswordsDoNotMatch();
    static QString passwordTooShort();
    static QString imprint();
    static QString privacyPolicy();
    static QString termsOfService();

    // Admin panel and its user sheet
    static QString usersTile();
    static QString newUsersTile();
    static QString registeredUsers();
    static QString recordingsColumn();
    // The role column and picker; the same in both languages.
    static QString roleLabel();
    static QString adminRole();
    static QString userRole();

    // Names for assistive technology of the controls that show only a symbol
    static QString startRecording();
    static QString play();
    static QString pause();
    static QString skipBack();
    static QString skipForward();
    static QString playbackSpeed();
    static QString playbackPosition();
    static QString close();
    static QString clearSearch();
    static QString recordings();
    static QString titleField();
    static QString renameParticipant();
    static QString removeParticipant();
    static QString addParticipant();
    static QString editUser();
    static QString refresh();

    // Setup wizard
    static QString welcomeTitle();
    static QString welcomeSubtitle();
    // The system-audio step; its title is systemAudio().
    static QString systemAudioDescription();
    static QString systemAudioAvailable();
    static QString checkAgain();
    static QString systemAudioHint();
    static QString storageStepTitle();
    static QString storageStepSubtitle();
    // The last step; its features are transcription(), aiSummary() and exportFeature().
    static QString allSet();
    static QString allSetDescription();
    static QString aiSummary();
    // The same in both languages, unlike the export action.
    static QString exportFeature();
    static QString back();
    static QString next();
    static QString letsGo();
};
