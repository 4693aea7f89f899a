#pragma once

#include "model/Recording.h"

#include <QList>
#include <QRandomGenerator>
#include <QStringList>

// The library the storage benchmarks work on: 1,000 one-hour recordings, each with 600
// transcript lines (one every six seconds, at fractional times as the recogniser gives them) of
// varied words and lengths, 10 participants and a 2 KB summary; about 135 MB as
// recordings.json. The same every run: the words come from a fixed seed.
inline QList<Recording> thousandHours()
{
    static const QStringList vocabulary =
        QStringLiteral(
            "the a we so and to of is that it for on our next budget quarter team project plan release date "
            "customer support marketing campaign sales region percent decision training program review hiring "
            "office meeting action item update testing week month friday tuesday morning afternoon numbers "
            "growth report draft comments schedule risk issue design prototype feedback user interface server "
            "database migration security audit invoice contract partner vendor travel conference agenda minutes")
            .split(u' ');
    QRandomGenerator random(2024);
    const auto line = [&] {
        const int words = 4 + int(random.bounded(12));
        QString text;
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                text += u' ';
            text += vocabulary[random.bounded(int(vocabulary.size()))];
        }
        return text;
    };
    QList<Recording> list;
    list.reserve(1000);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 1000; ++i) {
        Recording r{.title = QStringLiteral("Meeting %1").arg(i),
                    .date = start.addSecs(-3600 * i),
                    .duration = 3600,
                    .audioFileName = QStringLiteral("meeting_%1.m4a").arg(i),
                    .status = RecordingStatus::completed};
        QString summary;
        while (summary.size() < 2048)
            summary += line() + u'\n';
        r.summary = summary;
        r.transcriptSegments.reserve(600);
        for (int s = 0; s < 600; ++s)
            r.transcriptSegments.append(TranscriptSegment{.timestamp = s * 6.0 + (s % 7) * 0.13, .text = line()});
        for (int p = 0; p < 10; ++p)
            r.participants.append(Participant{.name = QStringLiteral("Person %1").arg(p)});
        list.append(std::move(r));
    }
    return list;
}
