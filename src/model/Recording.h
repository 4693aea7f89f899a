#pragma once

#include "model/Participant.h"
#include "model/RecordingStatus.h"
#include "model/TranscriptSegment.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One stored recording: a plain value, identified by `id`. Build with designated initializers;
// every field has the default a new recording starts with.
struct Recording
{
    QUuid id = QUuid::createUuid();
    QString title;
    QDateTime date = QDateTime::currentDateTime();
    double duration = 0;
    QString audioFileName;
    RecordingStatus status = RecordingStatus::recording;
    QList<TranscriptSegment> transcriptSegments;
    std::optional<QString> summary;
    QList<Participant> participants;

    // The creation time in the system locale (medium date, short time).
    QString formattedDate() const;
    // "MM:SS", or "H:MM:SS" from one hour on.
    QString formattedDuration() const;
    // One "[MM:SS] [speaker] text" line per segment, joined by line feeds.
    QString fullTranscript() const;
};

// Held by the hundred thousand in the recordings list: moved as plain bytes when a list grows.
Q_DECLARE_TYPEINFO(Recording, Q_RELOCATABLE_TYPE);

Q_DECLARE_METATYPE(Recording)
