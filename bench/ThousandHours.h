#pragma once

#include "model/Recording.h"

#include <QList>

// The library the storage benchmarks work on: 1,000 one-hour recordings, each with 600
// transcript lines (one every six seconds, at fractional times as the recogniser gives them),
// 10 participants and a 2 KB summary; about 135 MB as recordings.json.
inline QList<Recording> thousandHours()
{
    QList<Recording> list;
    list.reserve(1000);
    const QString words = QStringLiteral("so the next thing on our list is the budget for the third quarter ");
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 1000; ++i) {
        Recording r{.title = QStringLiteral("Meeting %1").arg(i),
                    .date = start.addSecs(-3600 * i),
                    .duration = 3600,
                    .audioFileName = QStringLiteral("meeting_%1.m4a").arg(i),
                    .status = RecordingStatus::completed,
                    .summary = QString(2048, u'x')};
        r.transcriptSegments.reserve(600);
        for (int s = 0; s < 600; ++s)
            r.transcriptSegments.append(TranscriptSegment{.timestamp = s * 6.0 + (s % 7) * 0.13, .text = words});
        for (int p = 0; p < 10; ++p)
            r.participants.append(Participant{.name = QStringLiteral("Person %1").arg(p)});
        list.append(std::move(r));
    }
    return list;
}
