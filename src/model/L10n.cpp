/*
 * Returns each user-facing text in German or English, picking by the app language in the shared
 * settings at the moment of the call, so a text built earlier keeps the language it was built in.
 * Texts that take a reason from elsewhere bring its full stop into line first, because system
 * texts arrive without one while the app's own sentences end with one; detailed() and
 * systemReason() are the shared helpers for this. The export headings take the language as an
 * argument instead of reading the setting.
 */
#include "model/L10n.h"

#include "model/AppSettings.h"

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

AppLanguage L10n::current()
{
    // Read anew on every call with nothing cached here, so each text follows a language change as
    // soon as it is asked for again.
    return AppSettings::shared().appLanguage();
}

bool L10n::isGerman()
{
    // Any language other than german gets the English texts.
    return current() == AppLanguage::german;
}

QString L10n::appName()
{
    // The same in both languages, and reused by the texts that name the app.
    return u"Vantrell"_s;
}

QString L10n::audio()
{
    return u"Audio"_s;
}

QString L10n::meetingTitle(const QString &date)
{
    // The caller's date text is appended after one space as it is; the word before it is the same
    // in both languages.
    return u"Meeting "_s + date;
}

QString L10n::noTranscriptHint()
{
    // Quotes the text transcribe() returns, so the hint names the action in the same words and
    // language as its label.
    return isGerman() ? u"Klicke auf \""_s + transcribe() + u"\" um die Aufnahme zu transkribieren."_s
                      : u"Click \""_s + transcribe() + u"\" to transcribe the recording."_s;
}

QString L10n::noSummaryHint()
{
    // Quotes summarize() in the same way as noTranscriptHint quotes transcribe().
    return isGerman() ? u"Klicke auf \""_s + summarize() + u"\" um eine KI-Zusammenfassung zu erstellen."_s
                      : u"Click \""_s + summarize() + u"\" to create an AI summary."_s;
}

QString L10n::error()
{
    return isGerman() ? u"Fehler"_s : u"Error"_s;
}

QString L10n::unknownError()
{
    return isGerman() ? u"Unbekannter Fehler"_s : u"Unknown error"_s;
}

QString L10n::recordingsSetAside(const QString &path)
{
    // The path is put between quotes as given; this text says the list starts empty.
    return isGerman() ? u"Die Liste deiner Aufnahmen konnte nicht gelesen werden. Sie wurde als \""_s + path
            + u"\" aufbewahrt, und die Liste beginnt leer."_s
                      : u"The list of your recordings could not be read. It was kept as \""_s + path
            + u"\", and the list starts empty."_s;
}

QString L10n::recordingsSetAsideListKept(const QString &path)
{
    // Unlike recordingsSetAside, this text says the list in the window takes the unreadable file's
    // place rather than starting empty.
    return isGerman() ? u"Ein anderes Programm hat die Liste deiner Aufnahmen so geändert, dass sie nicht gelesen "
                        u"werden konnte. Sie wurde als \""_s
            + path + u"\" aufbewahrt, und die Liste, die Vantrell zeigt, wird an ihrer Stelle gespeichert."_s
                      : u"Another program changed the list of your recordings so that it could not be read. It was "
                        u"kept as \""_s
            + path + u"\", and the list Vantrell shows is saved in its place."_s;
}

QString L10n::recordingsNotSaved(const QString &reason)
{
    // The system's own text comes without a full stop.
    const QString sentence = reason.endsWith(u'.') ? reason : reason + u'.';
    // Example: reason "Disk full" becomes "Disk full." between the two fixed sentences; "Disk
    // full." is kept as is, so no double stop appears.
    return isGerman() ? u"Deine Aufnahmen konnten nicht gespeichert werden. "_s + sentence
            + u" Sie bleiben im Fenster, und mit deiner nächsten Änderung wird erneut gespeichert."_s
                      : u"Your recordings could not be saved. "_s + sentence
            + u" They stay in the window, and your next change saves them again."_s;
}

QString L10n::recordingsNotSavedAtQuit()
{
    // A short heading with no full stop, unlike the sentences that carry a reason.
    return isGerman() ? u"Deine Aufnahmen sind nicht gespeichert"_s : u"Your recordings are not saved"_s;
}

QString L10n::unsavedChangesLostAtQuit(const QString &reason)
{
    // The system's own text comes without a full stop.
    const QString sentence = reason.endsWith(u'.') ? reason : reason + u'.';
    // Same full-stop rule as recordingsNotSaved; the reason sits between the failure and the
    // warning about quitting.
    return isGerman()
        ? u"Deine letzten Änderungen konnten nicht gespeichert werden. "_s + sentence
            + u" Wenn du jetzt beendest, gehen sie verloren."_s
        : u"Your latest changes could not be saved. "_s + sentence + u" If you quit now, they are lost."_s;
}

QString L10n::tryAgain()
{
    // Title-case button label in English, as with the other button texts.
    return isGerman() ? u"Erneut versuchen"_s : u"Try Again"_s;
}

QString L10n::quitAnyway()
{
    return isGerman() ? u"Trotzdem beenden"_s : u"Quit Anyway"_s;
}

QString L10n::storageFolderMissing(const QString &folder)
{
    // The folder is quoted exactly as the caller passes it.
    return isGerman() ? u"Der Speicherordner \""_s + folder + u"\" existiert nicht."_s
                      : u"The storage folder \""_s + folder + u"\" does not exist."_s;
}

QString L10n::storageFolderNotWritable(const QString &folder)
{
    // Same quoting as storageFolderMissing; only the reason differs.
    return isGerman() ? u"Du hast keine Berechtigung, in den Speicherordner \""_s + folder + u"\" zu schreiben."_s
                      : u"You have no permission to write to the storage folder \""_s + folder + u"\"."_s;
}

QString L10n::listChangedMeanwhile(const QString &path)
{
    // Speaks of repeated changes during saving, not of a single one.
    return isGerman() ? u"Die Liste deiner Aufnahmen \""_s + path
            + u"\" wurde beim Speichern immer wieder von einem anderen Programm geändert."_s
                      : u"The list of your recordings \""_s + path
            + u"\" kept being changed by another program while it was saved."_s;
}

QString L10n::listChangedOutsideWhileUnsaved()
{
    // Tells the user that where both sides changed one recording, the changes made here won.
    return isGerman() ? u"Ein anderes Programm hat die Liste deiner Aufnahmen geändert, während hier gemachte "
                        u"Änderungen noch gespeichert werden sollten. Die Liste zeigt jetzt beides; wo beide "
                        u"dieselbe Aufnahme geändert haben, gelten deine Änderungen."_s
                      : u"Another program changed the list of your recordings while changes made here were still "
                        u"to be saved. The list now shows both; where both changed the same recording, your "
                        u"changes are kept."_s;
}

QString L10n::unsavedChangesTakenBack()
{
    // Names the app directly in the text rather than through appName().
    return isGerman() ? u"Vantrell wurde zuletzt beendet, bevor Änderungen an deinen Aufnahmen gespeichert werden "
                        u"konnten. Sie wurden aufbewahrt und sind wieder in der Liste."_s
                      : u"Vantrell was last ended before it could save changes to your recordings. They were kept "
                        u"and are back in the list."_s;
}

QString L10n::settingsNotSaved(int errorNumber)
{
    // Error number 0 stands for no reason, and the sentence then runs straight into the next one;
    // any other number goes through systemReason, which swaps common numbers for the app's own
    // sentences and otherwise uses qt_error_string.
    QString reason = errorNumber ? systemReason(errorNumber, qt_error_string(errorNumber)) : QString();
    // The system's own text comes without a full stop.
    if (!reason.isEmpty())
        reason += reason.endsWith(u'.') ? u" "_s : u". "_s;
    // Example: ENOSPC gives noSpaceLeft(), which already ends with a full stop, so only a space is
    // added before the second sentence; a system text without a stop gets ". " instead.
    return isGerman()
        ? u"Deine Einstellungen konnten nicht gespeichert werden. "_s + reason + u"Sie gelten, bis "_s + appName()
            + u" beendet wird."_s
        : u"Your settings could not be saved. "_s + reason + u"They apply until "_s + appName() + u" is closed."_s;
}

QString L10n::settingsFileCutKept(const QString &keptAs)
{
    // keptAs names the copy made of the file before its incomplete last line was dropped.
    return isGerman()
        ? u"Deine Einstellungsdatei war abgeschnitten, daher wurde ihre unvollständige letzte Zeile nicht "
          u"verwendet. Die Datei ist, wie sie war, als \""_s
            + keptAs + u"\" aufbewahrt. Prüfe deine Einstellungen."_s
        : u"Your settings file was cut off, so its incomplete last line was not used. The file as it was "
          u"is kept as \""_s
            + keptAs + u"\". Check your settings."_s;
}

QString L10n::settingsFileCutNotKept(const QString &path)
{
    // Contrast with settingsFileCutKept: no copy could be made here, so the text says the settings
    // hold only until the app closes.
    return isGerman() ? u"Deine Einstellungsdatei \""_s + path
            + u"\" war abgeschnitten, daher wurde ihre unvollständige letzte Zeile nicht verwendet. Sie konnte nicht "
              u"unter einem anderen Namen aufbewahrt werden und bleibt, wie sie ist. Deine Einstellungen gelten, bis "_s
            + appName() + u" beendet wird."_s
                      : u"Your settings file \""_s + path
            + u"\" was cut off, so its incomplete last line was not used. It could not be kept under another name "
              u"and stays as it is. Your settings apply until "_s
            + appName() + u" is closed."_s;
}

QString L10n::recordingsKeptUnreadable(const QString &path)
{
    // Says nothing will be saved into the file until it is removed or another folder is chosen.
    return isGerman() ? u"Die Liste deiner Aufnahmen \""_s + path
            + u"\" konnte weder gelesen noch unter einem anderen Namen aufbewahrt werden. In sie wird nichts "
              u"gespeichert, bis sie entfernt oder ein anderer Speicherordner gewählt wird."_s
                      : u"The list of your recordings \""_s + path
            + u"\" could not be read, nor kept under another name. Nothing is saved into it until it is "
              u"removed or another storage folder is chosen."_s;
}

QString L10n::recordingsChangedWhileRead(const QString &path)
{
    // Same outcome as recordingsKeptUnreadable, for a file that changed on each read rather than
    // one that could not be parsed.
    return isGerman() ? u"Die Liste deiner Aufnahmen \""_s + path
            + u"\" hat sich immer wieder geändert, während sie gelesen wurde. Sie bleibt, wie sie ist, und in sie "
              u"wird nichts gespeichert, bis sie entfernt oder ein anderer Speicherordner gewählt wird."_s
                      : u"The list of your recordings \""_s + path
            + u"\" kept changing while it was read. It stays as it is, and nothing is saved into it until it is "
              u"removed or another storage folder is chosen."_s;
}

QString L10n::listKeptInPlace(const QString &path)
{
    // Ends without a full stop, unlike recordingsKeptUnreadable, which otherwise says the same.
    return isGerman() ? u"Die Liste deiner Aufnahmen \""_s + path
            + u"\" konnte weder gelesen noch unter einem anderen Namen aufbewahrt werden, und nichts wird "
              u"gespeichert, bis sie entfernt oder ein anderer Speicherordner gewählt wird"_s
                      : u"The list of your recordings \""_s + path
            + u"\" could not be read, nor kept under another name, and nothing is saved until it is removed or "
              u"another storage folder is chosen"_s;
}

QString L10n::recordingNotStarted(const QString &reason)
{
    // Same rule as recordingsNotSaved: a stop is added only when the reason lacks one.
    const QString sentence = reason.endsWith(u'.') ? reason : reason + u'.';
    return isGerman() ? u"Die Aufnahme wurde nicht gestartet. "_s + sentence
                      : u"The recording was not started. "_s + sentence;
}

QString L10n::storageFolderKeptWhileBusy(const QString &kept, const QString &wanted)
{
    // kept comes first and wanted second, the reverse of storageFolderInUse's order, so callers
    // must not swap them.
    return isGerman() ? u"Der Speicherordner bleibt \""_s + kept
            + u"\", solange eine Aufnahme, Transkription oder Zusammenfassung läuft. Wähle \""_s + wanted
            + u"\" danach erneut in den Einstellungen."_s
                      : u"The storage folder stays \""_s + kept
            + u"\" while a recording, transcription or summary is running. Choose \""_s + wanted
            + u"\" again in the settings when it has finished."_s;
}

QString L10n::storageFolderInUse(const QString &wanted, const QString &kept)
{
    // Here wanted comes first and kept second.
    return isGerman() ? u"Der Ordner \""_s + wanted
            + u"\" wird von einer anderen laufenden Vantrell-Instanz verwendet. Der Speicherordner bleibt \""_s + kept
            + u"\"."_s
                      : u"The folder \""_s + wanted
            + u"\" is in use by another running copy of Vantrell. The storage folder stays \""_s + kept + u"\"."_s;
}

QString L10n::ok()
{
    // The same in both languages.
    return u"OK"_s;
}

QString L10n::myAccount()
{
    return isGerman() ? u"Mein Konto"_s : u"My Account"_s;
}

QString L10n::adminPanel()
{
    return isGerman() ? u"Admin-Panel"_s : u"Admin Panel"_s;
}

QString L10n::markdownFiles()
{
    // A file-dialog filter: the pattern in parentheses is what the dialog matches, so it must stay
    // unchanged in either language.
    return u"Markdown (*.md)"_s;
}

QString L10n::textFiles()
{
    // Same filter form as markdownFiles.
    return u"Text (*.txt)"_s;
}

QString L10n::newRecording()
{
    return isGerman() ? u"Neue Aufnahme"_s : u"New Recording"_s;
}

QString L10n::stopRecording()
{
    return isGerman() ? u"Aufnahme stoppen"_s : u"Stop Recording"_s;
}

QString L10n::searchRecordings()
{
    // The three trailing dots are part of the placeholder in both languages.
    return isGerman() ? u"Aufnahmen durchsuchen..."_s : u"Search recordings..."_s;
}

QString L10n::noRecordingsYet()
{
    // Empty-list title; noRecordingsSubtitle gives the line beneath it.
    return isGerman() ? u"Noch keine Aufnahmen"_s : u"No Recordings Yet"_s;
}

QString L10n::noRecordingsSubtitle()
{
    return isGerman() ? u"Starte deine erste Aufnahme"_s : u"Start your first recording"_s;
}

QString L10n::noResults()
{
    // Shown when a search matches nothing, as against noRecordingsYet for an empty list.
    return isGerman() ? u"Keine Ergebnisse"_s : u"No Results"_s;
}

QString L10n::transcribe()
{
    return isGerman() ? u"Transkribieren"_s : u"Transcribe"_s;
}

QString L10n::summarize()
{
    return isGerman() ? u"Zusammenfassen"_s : u"Summarize"_s;
}

// The trailing underscore is needed because export is a reserved word in C++.
QString L10n::export_()
{
    return isGerman() ? u"Exportieren"_s : u"Export"_s;
}

// Same reason: delete is a C++ keyword.
QString L10n::delete_()
{
    return isGerman() ? u"Löschen"_s : u"Delete"_s;
}

QString L10n::readyToRecord()
{
    return isGerman() ? u"Bereit zur Aufnahme"_s : u"Ready to Record"_s;
}

QString L10n::recordingInProgress()
{
    // A longer form than statusRecording, which gives only the noun.
    return isGerman() ? u"Aufnahme läuft"_s : u"Recording in Progress"_s;
}

QString L10n::clickToStart()
{
    return isGerman() ? u"Klicke zum Starten"_s : u"Click to Start"_s;
}

QString L10n::microphoneAndSystemAudio()
{
    return isGerman() ? u"Mikrofon + System-Audio"_s : u"Microphone + System Audio"_s;
}

QString L10n::microphoneOnly()
{
    return isGerman() ? u"Nur Mikrofon (System-Audio nicht verfuegbar)"_s
                      : u"Microphone only (System audio unavailable)"_s;
}

QString L10n::transcript()
{
    return isGerman() ? u"Transkript"_s : u"Transcript"_s;
}

QString L10n::summary()
{
    return isGerman() ? u"Zusammenfassung"_s : u"Summary"_s;
}

QString L10n::participantsTab()
{
    return isGerman() ? u"Teilnehmer"_s : u"Participants"_s;
}

QString L10n::statusRecording()
{
    return isGerman() ? u"Aufnahme"_s : u"Recording"_s;
}

QString L10n::statusTranscribing()
{
    // English matches processingTranscription, but the German differs, so the two are kept as
    // separate texts.
    return isGerman() ? u"Transkribiert..."_s : u"Transcribing..."_s;
}

QString L10n::statusSummarizing()
{
    return isGerman() ? u"Zusammenfassung..."_s : u"Summarizing..."_s;
}

QString L10n::statusCompleted()
{
    return isGerman() ? u"Abgeschlossen"_s : u"Completed"_s;
}

QString L10n::statusFailed()
{
    return isGerman() ? u"Fehlgeschlagen"_s : u"Failed"_s;
}

QString L10n::noTranscriptYet()
{
    // The empty state of the transcript tab; noTranscriptHint gives the sentence beneath it.
    return isGerman() ? u"Noch kein Transkript vorhanden"_s : u"No Transcript Available"_s;
}

QString L10n::noSummaryYet()
{
    return isGerman() ? u"Noch keine Zusammenfassung"_s : u"No Summary Available"_s;
}

QString L10n::noParticipantsYet()
{
    return isGerman() ? u"Keine Teilnehmer"_s : u"No Participants"_s;
}

QString L10n::noParticipantsHint()
{
    // Pairs with noParticipantsYet as the empty state of the participants tab.
    return isGerman() ? u"Füge Teilnehmer manuell hinzu oder lasse sie von der KI erkennen."_s
                      : u"Add participants manually or let AI detect them."_s;
}

QString L10n::addParticipantPlaceholder()
{
    return isGerman() ? u"Teilnehmer hinzufügen..."_s : u"Add participant..."_s;
}

QString L10n::detectedByAI()
{
    return isGerman() ? u"Von KI erkannt"_s : u"Detected by AI"_s;
}

QString L10n::titlePlaceholder()
{
    return u"Title"_s;
}

QString L10n::copy()
{
    return isGerman() ? u"Kopieren"_s : u"Copy"_s;
}

QString L10n::selectAll()
{
    return isGerman() ? u"Alles auswählen"_s : u"Select All"_s;
}

QString L10n::exportDate(AppLanguage language)
{
    // Takes the language as an argument instead of reading the setting, so the caller decides the
    // language of an export whatever the app language is.
    return language == AppLanguage::german ? u"Datum"_s : u"Date"_s;
}

QString L10n::exportDuration(AppLanguage language)
{
    // Same rule as exportDate; so do the other export headings below.
    return language == AppLanguage::german ? u"Dauer"_s : u"Duration"_s;
}

QString L10n::exportParticipants(AppLanguage language)
{
    return language == AppLanguage::german ? u"Teilnehmer"_s : u"Participants"_s;
}

QString L10n::exportTranscript(AppLanguage language)
{
    return language == AppLanguage::german ? u"Transkript"_s : u"Transcript"_s;
}

QString L10n::exportSummary(AppLanguage language)
{
    return language == AppLanguage::german ? u"Zusammenfassung"_s : u"Summary"_s;
}

QString L10n::processingTranscription()
{
    // The German wording differs from statusTranscribing although the English is the same.
    return isGerman() ? u"Transkribiere..."_s : u"Transcribing..."_s;
}

QString L10n::processingSummary()
{
    return isGerman() ? u"Zusammenfassung wird erstellt..."_s : u"Creating summary..."_s;
}

QString L10n::noMicrophoneFound()
{
    return isGerman() ? u"Kein Mikrofon gefunden."_s : u"No microphone found."_s;
}

QString L10n::speechNotAuthorized()
{
    return isGerman() ? u"Spracherkennung nicht autorisiert."_s : u"Speech recognition not authorized."_s;
}

QString L10n::speechRecognitionUnavailable()
{
    return isGerman() ? u"Spracherkennung ist nicht verfuegbar fuer diese Sprache."_s
                      : u"Speech recognition is not available for this language."_s;
}

QString L10n::transcriptionFailed(const QString &reason)
{
    // The reason follows the colon unchanged; no full stop is added or removed.
    return (isGerman() ? u"Transkription fehlgeschlagen: "_s : u"Transcription failed: "_s) + reason;
}

QString L10n::audioFileNotOpened()
{
    return isGerman() ? u"Die Audiodatei konnte nicht geöffnet werden"_s : u"Could not open the audio file"_s;
}

QString L10n::audioFileNotDecoded()
{
    return isGerman() ? u"Die Audiodatei konnte nicht gelesen werden"_s : u"Could not decode the audio file"_s;
}

QString L10n::speechModelNotLoaded()
{
    return isGerman() ? u"Das Sprachmodell konnte nicht geladen werden"_s : u"The speech model could not be loaded"_s;
}

QString L10n::speechDecoderFailed()
{
    return isGerman() ? u"Die Spracherkennung ist ausgefallen"_s : u"The speech decoder failed"_s;
}

QString L10n::recognitionCancelled()
{
    return isGerman() ? u"Erkennung abgebrochen"_s : u"Recognition cancelled"_s;
}

QString L10n::recognitionStopped()
{
    return isGerman() ? u"Erkennung beendet: die App wurde geschlossen"_s
                      : u"Recognition stopped: the application quit"_s;
}

QString L10n::noSpeechDetected()
{
    return isGerman() ? u"(Keine Sprache erkannt - versuche eine laengere Aufnahme mit deutlicher Sprache)"_s
                      : u"(No speech detected - try a longer recording with clear speech)"_s;
}

QString L10n::noTranscriptAvailable()
{
    return isGerman() ? u"Kein Transkript vorhanden."_s : u"No transcript available."_s;
}

QString L10n::requestTimedOut()
{
    // The network texts from here on are full sentences ending in a full stop, unlike the short
    // labels invalidURL and noResponse.
    return isGerman() ? u"Der Server hat nicht rechtzeitig geantwortet. Bitte versuche es später erneut."_s
                      : u"The server did not answer in time. Please try again later."_s;
}

QString L10n::answerTooLarge()
{
    return isGerman() ? u"Die Antwort des Servers ist zu groß."_s : u"The server's answer is too large."_s;
}

QString L10n::answerIncomplete()
{
    return isGerman() ? u"Die Antwort des Servers kam nicht vollständig an. Bitte versuche es erneut."_s
                      : u"The server's answer did not arrive complete. Please try again."_s;
}

QString L10n::redirectRefused()
{
    // redirectLoop below says the same for a redirect repeated over and over.
    return isGerman()
        ? u"Der Server hat die Anfrage an eine andere Adresse umgeleitet. Der Umleitung wurde nicht gefolgt."_s
        : u"The server redirected the request to another address. The redirect was not followed."_s;
}

QString L10n::requestCancelled()
{
    return isGerman() ? u"Die Anfrage wurde abgebrochen."_s : u"The request was cancelled."_s;
}

QString L10n::redirectLoop()
{
    return isGerman() ? u"Der Server hat die Anfrage immer wieder umgeleitet. Der Umleitung wurde nicht gefolgt."_s
                      : u"The server kept redirecting the request. The redirect was not followed."_s;
}

namespace {
// The system's text in parentheses after the clause, or nothing when it has none.
QString detailed(const QString &clause, const QString &detail, const QString &rest)
{
    // Example: clause "The server could not be reached", detail "Host not found", rest " Please
    // try again." gives "The server could not be reached (Host not found). Please try again."; an
    // empty detail gives "The server could not be reached. Please try again.". rest must carry its
    // own leading space.
    return detail.isEmpty() ? clause + u'.' + rest : clause + u" ("_s + detail + u")."_s + rest;
}
}

QString L10n::serverNotReached(const QString &detail)
{
    // rest asks the user to check the connection, which the other texts built by detailed() do
    // not.
    return isGerman()
        ? detailed(u"Der Server konnte nicht erreicht werden"_s, detail,
                   u" Bitte prüfe deine Verbindung und versuche es erneut."_s)
        : detailed(u"The server could not be reached"_s, detail, u" Please check your connection and try again."_s);
}

QString L10n::answerNotReadable(const QString &detail)
{
    return isGerman()
        ? detailed(u"Der Server hat keine lesbare Antwort gesendet"_s, detail, u" Bitte versuche es erneut."_s)
        : detailed(u"The server did not send an answer that can be read"_s, detail, u" Please try again."_s);
}

QString L10n::secureConnectionFailed(const QString &detail)
{
    // An empty rest, so the text ends right after the clause's full stop or closing parenthesis.
    return isGerman() ? detailed(u"Es konnte keine sichere Verbindung zum Server hergestellt werden"_s, detail, {})
                      : detailed(u"No secure connection to the server could be made"_s, detail, {});
}

QString L10n::requestFailed(const QString &detail)
{
    return isGerman()
        ? detailed(u"Die Anfrage an den Server ist fehlgeschlagen"_s, detail, u" Bitte versuche es erneut."_s)
        : detailed(u"The request to the server failed"_s, detail, u" Please try again."_s);
}

QString L10n::invalidURL()
{
    // A short label without a full stop.
    return isGerman() ? u"Ungültige Adresse"_s : u"Invalid URL"_s;
}

QString L10n::noResponse()
{
    return isGerman() ? u"Keine Antwort"_s : u"No response"_s;
}

QString L10n::sessionExpired()
{
    // Two sentences, each with its own full stop.
    return isGerman() ? u"Sitzung abgelaufen. Bitte erneut anmelden."_s : u"Session expired. Please log in again."_s;
}

QString L10n::dataNotProcessed()
{
    return isGerman() ? u"Daten konnten nicht verarbeitet werden."_s : u"Failed to process data."_s;
}

QString L10n::soundServerNotRunningError()
{
    // Names the sound servers by name, as systemAudioHint does.
    return isGerman() ? u"Das Audiosystem läuft nicht. Starte den Soundserver (PulseAudio oder PipeWire) und "
                        u"versuche es erneut."_s
                      : u"The audio system is not running. Start the sound server (PulseAudio or PipeWire) and "
                        u"try again."_s;
}

QString L10n::recordingFileNotCreated(const QString &reason)
{
    // The reason follows the colon unchanged.
    return (isGerman() ? u"Die Aufnahmedatei konnte nicht angelegt werden: "_s
                       : u"The recording file could not be created: "_s)
        + reason;
}

QString L10n::soundServerError(const QString &reason)
{
    return (isGerman() ? u"Das Audiosystem meldet einen Fehler: "_s : u"The audio system reported an error: "_s)
        + reason;
}

QString L10n::diskFullError()
{
    // Distinct from noSpaceLeft: this one also says the recording was stopped.
    return isGerman() ? u"Der Datenträger ist voll. Die Aufnahme wurde beendet."_s
                      : u"The disk is full. The recording was stopped."_s;
}

QString L10n::recordingWriteError(const QString &reason)
{
    // withoutFullStop keeps a stop from landing inside the parentheses: reason "No space left."
    // gives "(No space left). It was stopped."
    return isGerman()
        ? u"Die Aufnahme konnte nicht geschrieben werden (%1). Sie wurde beendet."_s.arg(withoutFullStop(reason))
        : u"The recording could not be written (%1). It was stopped."_s.arg(withoutFullStop(reason));
}

QString L10n::soundServerLostError()
{
    return isGerman() ? u"Die Verbindung zum Audiosystem wurde unterbrochen. Die Aufnahme wurde beendet."_s
                      : u"The connection to the audio system was lost. The recording was stopped."_s;
}

QString L10n::recordingPartKept(const QString &reason, const QString &length)
{
    // The reason comes first and must end with its own full stop, since the appended sentence
    // starts with a space; length is text already formatted by the caller and is placed into %1.
    return reason
        + (isGerman() ? u" Die ersten %1 der Aufnahme blieben erhalten."_s
                      : u" The first %1 of the recording were kept."_s)
              .arg(length);
}

QString L10n::audioNotPlayable(const QString &reason)
{
    // Our reasons are sentences; the system's own texts come without a full stop.
    const QString sentence = reason.endsWith(u'.') ? reason : reason + u'.';
    // Example: with audioFileDamaged() as reason, the text becomes "The audio cannot be played.
    // The file is damaged or is not an audio file." with no stop added.
    return (isGerman() ? u"Die Aufnahme kann nicht abgespielt werden. "_s : u"The audio cannot be played. "_s)
        + sentence;
}

QString L10n::audioFileDamaged()
{
    // Ends with a full stop, so audioNotPlayable uses it unchanged.
    return isGerman() ? u"Die Datei ist beschädigt oder keine Audiodatei."_s
                      : u"The file is damaged or is not an audio file."_s;
}

QString L10n::soundServerConnectionLost()
{
    // Unlike soundServerLostError, this says nothing of a recording being stopped.
    return isGerman() ? u"Die Verbindung zum Audiosystem wurde unterbrochen."_s
                      : u"The connection to the audio system was lost."_s;
}

QString L10n::fileNotWritten(const QString &reason)
{
    // The reason follows the colon unchanged.
    return (isGerman() ? u"Die Datei konnte nicht geschrieben werden: "_s : u"The file could not be written: "_s)
        + reason;
}

QString L10n::withoutFullStop(const QString &sentence)
{
    // Removes one trailing stop only: "Done.." becomes "Done."; an empty string is returned as it
    // is.
    return sentence.endsWith(u'.') ? sentence.chopped(1) : sentence;
}

QString L10n::systemReason(int errorNumber, const QString &systemText)
{
    // Related numbers are paired: ENOSPC and EDQUOT both read as no space left, EACCES and EPERM
    // as access denied, ENOENT and ENOTDIR as missing; any other number passes systemText through.
    // The replacements all end with a full stop.
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
        return noSpaceLeft();
    case EACCES:
    case EPERM:
        return accessDenied();
    case EROFS:
        return readOnlyDisk();
    case ENOENT:
    case ENOTDIR:
        return fileOrFolderMissing();
    default:
        return systemText;
    }
}

QString L10n::noSpaceLeft()
{
    // Ends with a full stop, so settingsNotSaved adds only a space after it; the same holds for
    // the three texts below.
    return isGerman() ? u"Auf dem Datenträger ist kein Platz mehr."_s : u"There is no space left on the disk."_s;
}

QString L10n::accessDenied()
{
    return isGerman() ? u"Der Zugriff wurde verweigert."_s : u"Access was denied."_s;
}

QString L10n::readOnlyDisk()
{
    return isGerman() ? u"Der Datenträger ist schreibgeschützt."_s : u"The disk is read-only."_s;
}

QString L10n::fileOrFolderMissing()
{
    return isGerman() ? u"Der Ordner oder die Datei existiert nicht."_s : u"The folder or the file does not exist."_s;
}

QString L10n::settings()
{
    return isGerman() ? u"Einstellungen"_s : u"Settings"_s;
}

QString L10n::appLanguageLabel()
{
    return isGerman() ? u"App-Sprache"_s : u"App Language"_s;
}

QString L10n::storageLocation()
{
    return isGerman() ? u"Speicherort"_s : u"Storage Location"_s;
}

QString L10n::change()
{
    // The trailing dots show that choosing it opens a dialog.
    return isGerman() ? u"Ändern..."_s : u"Change..."_s;
}

QString L10n::chooseStorageMessage()
{
    return isGerman() ? u"Wähle den Speicherort für Aufnahmen"_s : u"Choose storage location for recordings"_s;
}

QString L10n::storageUsage()
{
    // The colon is part of the label, so the caller puts the value after it.
    return isGerman() ? u"Speicherverbrauch:"_s : u"Storage Usage:"_s;
}

QString L10n::transcription()
{
    return isGerman() ? u"Transkription"_s : u"Transcription"_s;
}

QString L10n::audioSource()
{
    return isGerman() ? u"Audio-Quelle"_s : u"Audio Source"_s;
}

QString L10n::systemAudio()
{
    // Returned by displayName for the systemAudio choice of the audio-source picker.
    return isGerman() ? u"System-Audio"_s : u"System Audio"_s;
}

QString L10n::microphone()
{
    return isGerman() ? u"Mikrofon"_s : u"Microphone"_s;
}

QString L10n::bothAudio()
{
    // Returned by displayName for the both choice.
    return isGerman() ? u"Beides"_s : u"Both"_s;
}

QString L10n::language()
{
    return isGerman() ? u"Sprache"_s : u"Language"_s;
}

QString L10n::autoTranscribeLabel()
{
    return isGerman() ? u"Automatisch transkribieren nach Aufnahme"_s : u"Auto-transcribe after recording"_s;
}

QString L10n::autoSummarizeLabel()
{
    return isGerman() ? u"Automatisch zusammenfassen nach Transkription"_s : u"Auto-summarize after transcription"_s;
}

QString L10n::automation()
{
    // The same in both languages.
    return u"Automation"_s;
}

QString L10n::germanLanguageName()
{
    // Each language's name is written in that language, so it reads the same whichever app
    // language is set; displayName for the transcription language uses this one and
    // englishLanguageName.
    return u"Deutsch"_s;
}

QString L10n::englishLanguageName()
{
    return u"English"_s;
}

QString L10n::updates()
{
    return u"Updates"_s;
}

QString L10n::currentVersion()
{
    return isGerman() ? u"Aktuelle Version"_s : u"Current Version"_s;
}

QString L10n::updateAvailable(const QString &version)
{
    // The version text is appended after the colon unchanged.
    return (isGerman() ? u"Update verfuegbar: "_s : u"Update available: "_s) + version;
}

QString L10n::download()
{
    return isGerman() ? u"Herunterladen"_s : u"Download"_s;
}

QString L10n::upToDate()
{
    return isGerman() ? u"Aktuell"_s : u"Up to date"_s;
}

QString L10n::updateCheckFailed()
{
    return isGerman() ? u"Update-Prüfung fehlgeschlagen"_s : u"Update check failed"_s;
}

QString L10n::check()
{
    return isGerman() ? u"Pruefen"_s : u"Check"_s;
}

QString L10n::browserNotOpened()
{
    // Ends with a colon, so the caller shows the address after it.
    return isGerman() ? u"Es ließ sich kein Webbrowser öffnen. Kopiere die Adresse:"_s
                      : u"No web browser could be opened. Copy the address:"_s;
}

QString L10n::signInSubtitle()
{
    return isGerman() ? u"Melde dich an, um fortzufahren"_s : u"Sign in to continue"_s;
}

QString L10n::emailLabel()
{
    // The same in both languages, as is nameLabel below.
    return u"E-Mail"_s;
}

QString L10n::nameLabel()
{
    return u"Name"_s;
}

QString L10n::password()
{
    return isGerman() ? u"Passwort"_s : u"Password"_s;
}

QString L10n::confirmPasswordLabel()
{
    // Title case for a field label; confirmPasswordPlaceholder gives the sentence-case form for
    // the input.
    return isGerman() ? u"Passwort bestätigen"_s : u"Confirm Password"_s;
}

QString L10n::exampleEmail()
{
    return u"name@example.com"_s;
}

QString L10n::exampleName()
{
    return u"Alex Morgan"_s;
}

QString L10n::passwordDots()
{
    return u"••••••••"_s;
}

QString L10n::signIn()
{
    return isGerman() ? u"Anmelden"_s : u"Sign In"_s;
}

QString L10n::noAccountYet()
{
    return isGerman() ? u"Noch kein Konto?"_s : u"Don't have an account?"_s;
}

QString L10n::signUp()
{
    return isGerman() ? u"Registrieren"_s : u"Sign Up"_s;
}

QString L10n::createAccount()
{
    return isGerman() ? u"Konto erstellen"_s : u"Create Account"_s;
}

QString L10n::passwordsDoNotMatch()
{
    // Without a full stop, unlike newPasswordsDoNotMatch, which has the same words.
    return isGerman() ? u"Passwörter stimmen nicht überein"_s : u"Passwords do not match"_s;
}

QString L10n::editProfile()
{
    return isGerman() ? u"Profil bearbeiten"_s : u"Edit Profile"_s;
}

QString L10n::changePassword()
{
    return isGerman() ? u"Passwort ändern"_s : u"Change Password"_s;
}

QString L10n::switchAccount()
{
    return isGerman() ? u"Konto wechseln"_s : u"Switch Account"_s;
}

QString L10n::legal()
{
    return isGerman() ? u"Rechtliches"_s : u"Legal"_s;
}

QString L10n::signOut()
{
    return isGerman() ? u"Abmelden"_s : u"Sign Out"_s;
}

QString L10n::switchAccountQuestion()
{
    return isGerman() ? u"Konto wechseln?"_s : u"Switch Account?"_s;
}

QString L10n::switchAccountMessage()
{
    // Explains what switchAccountQuestion asks; signOutAndSwitch gives the confirming button.
    return isGerman() ? u"Du wirst abgemeldet und kannst dich mit einem anderen Konto anmelden."_s
                      : u"You will be signed out and can log in with a different account."_s;
}

QString L10n::signOutAndSwitch()
{
    return isGerman() ? u"Abmelden & wechseln"_s : u"Sign Out & Switch"_s;
}

QString L10n::sessionKeptByKeyring(const QString &reason)
{
    QString text = isGerman()
        ? u"Du bist auf diesem Computer weiterhin angemeldet: Der Schlüsselbund hat deine Sitzung nicht gelöscht."_s
        : u"You are still signed in on this computer: the keyring did not delete your session."_s;
    // An empty reason adds nothing; otherwise it follows after a space and gets a full stop only
    // if it lacks one, so "Locked" becomes " Locked.".
    if (!reason.isEmpty())
        text += u' ' + reason + (reason.endsWith(u'.') ? QString() : u"."_s);
    return text;
}

QString L10n::keyringLocked()
{
    // A single sentence with its own full stop, so sessionKeptByKeyring adds none when it is
    // passed as reason.
    return isGerman() ? u"Der Schlüsselbund ist gesperrt; entsperre ihn und melde dich erneut ab."_s
                      : u"The keyring is locked; unlock it and sign out again."_s;
}

QString L10n::cancel()
{
    return isGerman() ? u"Abbrechen"_s : u"Cancel"_s;
}

QString L10n::save()
{
    return isGerman() ? u"Speichern"_s : u"Save"_s;
}

QString L10n::yourName()
{
    return isGerman() ? u"Dein Name"_s : u"Your name"_s;
}

QString L10n::profileUpdated()
{
    return isGerman() ? u"Profil aktualisiert"_s : u"Profile updated"_s;
}

QString L10n::currentPasswordPlaceholder()
{
    return isGerman() ? u"Aktuelles Passwort"_s : u"Current password"_s;
}

QString L10n::newPasswordPlaceholder()
{
    return isGerman() ? u"Neues Passwort"_s : u"New password"_s;
}

QString L10n::confirmPasswordPlaceholder()
{
    return isGerman() ? u"Passwort bestätigen"_s : u"Confirm password"_s;
}

QString L10n::passwordChanged()
{
    return isGerman() ? u"Passwort geändert"_s : u"Password changed"_s;
}

QString L10n::newPasswordsDoNotMatch()
{
    // The same words as passwordsDoNotMatch, with a full stop.
    return isGerman() ? u"Passwörter stimmen nicht überein."_s : u"Passwords do not match."_s;
}

QString L10n::passwordTooShort()
{
    return isGerman() ? u"Mindestens 6 Zeichen."_s : u"At least 6 characters."_s;
}

QString L10n::imprint()
{
    return isGerman() ? u"Impressum"_s : u"Imprint"_s;
}

QString L10n::privacyPolicy()
{
    return isGerman() ? u"Datenschutz"_s : u"Privacy Policy"_s;
}

QString L10n::termsOfService()
{
    return isGerman() ? u"AGB"_s : u"Terms of Service"_s;
}

QString L10n::usersTile()
{
    return isGerman() ? u"Nutzer"_s : u"Users"_s;
}

QString L10n::newUsersTile()
{
    // 7T and 7d each abbreviate seven days in their language.
    return isGerman() ? u"Neu (7T)"_s : u"New (7d)"_s;
}

QString L10n::registeredUsers()
{
    return isGerman() ? u"Registrierte Nutzer"_s : u"Registered Users"_s;
}

QString L10n::recordingsColumn()
{
    // An abbreviated column heading, short in both languages.
    return isGerman() ? u"Aufn."_s : u"Recs"_s;
}

QString L10n::roleLabel()
{
    return u"Rolle"_s;
}

QString L10n::adminRole()
{
    return u"Admin"_s;
}

QString L10n::userRole()
{
    return u"User"_s;
}

QString L10n::startRecording()
{
    return isGerman() ? u"Aufnahme starten"_s : u"Start Recording"_s;
}

QString L10n::play()
{
    return isGerman() ? u"Abspielen"_s : u"Play"_s;
}

QString L10n::pause()
{
    return isGerman() ? u"Pausieren"_s : u"Pause"_s;
}

QString L10n::skipBack()
{
    // The 15 seconds named here are part of the text in both languages.
    return isGerman() ? u"15 Sekunden zurück"_s : u"Back 15 Seconds"_s;
}

QString L10n::skipForward()
{
    return isGerman() ? u"15 Sekunden vor"_s : u"Forward 15 Seconds"_s;
}

QString L10n::playbackSpeed()
{
    return isGerman() ? u"Wiedergabegeschwindigkeit"_s : u"Playback Speed"_s;
}

QString L10n::playbackPosition()
{
    return isGerman() ? u"Wiedergabeposition"_s : u"Playback Position"_s;
}

QString L10n::close()
{
    return isGerman() ? u"Schließen"_s : u"Close"_s;
}

QString L10n::clearSearch()
{
    return isGerman() ? u"Suche leeren"_s : u"Clear Search"_s;
}

QString L10n::recordings()
{
    return isGerman() ? u"Aufnahmen"_s : u"Recordings"_s;
}

QString L10n::titleField()
{
    return isGerman() ? u"Titel"_s : u"Title"_s;
}

QString L10n::renameParticipant()
{
    return isGerman() ? u"Umbenennen"_s : u"Rename"_s;
}

QString L10n::removeParticipant()
{
    return isGerman() ? u"Entfernen"_s : u"Remove"_s;
}

QString L10n::addParticipant()
{
    return isGerman() ? u"Teilnehmer hinzufügen"_s : u"Add Participant"_s;
}

QString L10n::editUser()
{
    return isGerman() ? u"Nutzer bearbeiten"_s : u"Edit User"_s;
}

QString L10n::refresh()
{
    return isGerman() ? u"Aktualisieren"_s : u"Refresh"_s;
}

QString L10n::welcomeTitle()
{
    return isGerman() ? u"Willkommen bei Vantrell"_s : u"Welcome to Vantrell"_s;
}

QString L10n::welcomeSubtitle()
{
    // The \n breaks the subtitle into two lines at a fixed point in each language.
    return isGerman() ? u"Zeichne Meetings auf, transkribiere\nund fasse sie zusammen – mit einem Klick."_s
                      : u"Record meetings, transcribe\nand summarize them – with one click."_s;
}

QString L10n::systemAudioDescription()
{
    return isGerman()
        ? u"Vantrell nimmt auf, was dein Computer abspielt, etwa die andere Seite eines Anrufs, direkt vom Soundserver."_s
        : u"Vantrell records what your computer plays, such as the other side of a call, from the sound server's output."_s;
}

QString L10n::systemAudioAvailable()
{
    // Pairs with systemAudioHint, which is the text for when system audio is not available.
    return isGerman() ? u"System-Audio verfügbar"_s : u"System audio available"_s;
}

QString L10n::checkAgain()
{
    return isGerman() ? u"Erneut prüfen"_s : u"Check Again"_s;
}

QString L10n::systemAudioHint()
{
    return isGerman() ? u"Starte den Soundserver (PulseAudio oder PipeWire) und wähle ein Ausgabegerät."_s
                      : u"Start the sound server (PulseAudio or PipeWire) and choose an output device."_s;
}

QString L10n::storageStepTitle()
{
    // The same words as storageLocation, kept as a separate text for the setup step.
    return isGerman() ? u"Speicherort"_s : u"Storage Location"_s;
}

QString L10n::storageStepSubtitle()
{
    return isGerman() ? u"Wähle, wo deine Aufnahmen gespeichert werden sollen."_s
                      : u"Choose where your recordings should be stored."_s;
}

QString L10n::allSet()
{
    return isGerman() ? u"Alles bereit!"_s : u"All Set!"_s;
}

QString L10n::allSetDescription()
{
    // Names the app directly rather than through appName().
    return isGerman() ? u"Vantrell ist eingerichtet. KI-Zusammenfassungen sind automatisch verfuegbar."_s
                      : u"Vantrell is set up. AI summaries are available automatically."_s;
}

QString L10n::aiSummary()
{
    return isGerman() ? u"KI-Zusammenfassung"_s : u"AI Summary"_s;
}

QString L10n::exportFeature()
{
    return u"Export"_s;
}

QString L10n::back()
{
    return isGerman() ? u"Zurück"_s : u"Back"_s;
}

QString L10n::next()
{
    return isGerman() ? u"Weiter"_s : u"Next"_s;
}

QString L10n::letsGo()
{
    // The last step's button, taking the place of next().
    return isGerman() ? u"Los geht's"_s : u"Let's Go"_s;
}
