#pragma once

#include "model/Recording.h"

#include <QList>
#include <QString>
#include <QUuid>

// Audio files of ours that no entry names come back as entries of their own, so they can be
// reached: a capture whose entry never reached the list (the process ended while the list could
// not be written, or before its entry was saved). Such a stand-in gets its id from its file name,
// so every read and every copy of the application makes the same one, and it goes as soon as a
// real entry names the same file (a capture of another copy whose entry is not on disk yet).
class RecoveredAudio
{
public:
    RecoveredAudio() = delete;

    // Appends a stand-in for each "meeting_<local time>.m4a" (with "_2", "_3", ... when taken) in
    // `audioFolder` that no entry names: its date from the name, a title like a new recording's,
    // the length its file holds; completed, or failed where the file holds no audio. Opens each
    // such file for its length. The ids of the stand-ins added. Safe on any thread.
    static QList<QUuid> addStandIns(QList<Recording> &recordings, const QString &audioFolder);
    // Removes every stand-in whose file another entry names.
    static void dropNamedStandIns(QList<Recording> &recordings);
    // The id a stand-in for that file has.
    static QUuid standInId(const QString &audioFileName);
};
