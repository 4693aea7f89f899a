#pragma once

#include "model/Recording.h"

#include <QDateTime>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <iterator>

// Libraries of recordings as users gather them, made anew from a seed: mixed languages and
// scripts, meetings from seconds to hours with transcripts as long as their talk (some without),
// summaries, speakers and participants for some, and a few entries a crash left mid-step. The
// benchmarks print the seed they drew, so a run can be repeated (--seed N).
namespace bench {

// The seed given as --seed N among the arguments, else a new one.
inline quint32 seedFrom(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--seed"));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toUInt() : QRandomGenerator::system()->generate();
}

inline QList<Recording> generatedLibrary(quint32 seed, int count = 1000)
{
    static const QStringList words =
        QStringLiteral("und der die Besprechung Zahlen Quartal Kunde Rückmeldung Übergabe straße größer Termin Angebot "
                       "we shipped the fix roadmap hiring budget latency p99 rollback incident on-call review launch "
                       "réunion équipe café naïve déjà überprüfen Ärger Öffnung 東京 会議 予算 Привет отчёт "
                       "ok so um yeah right actually basically next steps owner deadline 2027 Q3 v1.4.2 customer churn "
                       "pricing contract renewal invoice migration database outage postmortem design sketch sprint "
                       "retro demo onboarding interview candidate offer salary travel visa office lease printer")
            .split(u' ');
    static const RecordingStatus statuses[] = {
        RecordingStatus::completed, RecordingStatus::completed,    RecordingStatus::completed,
        RecordingStatus::completed, RecordingStatus::completed,    RecordingStatus::completed,
        RecordingStatus::failed,    RecordingStatus::transcribing, RecordingStatus::summarizing};
    QRandomGenerator random(seed);
    const auto text = [&](int minWords, int maxWords) {
        const int n = minWords + int(random.bounded(maxWords - minWords + 1));
        QString out;
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                out += random.bounded(9) == 0 ? QStringLiteral(", ") : QStringLiteral(" ");
            out += words[random.bounded(int(words.size()))];
        }
        if (random.bounded(3) == 0)
            out += random.bounded(2) ? u'.' : u'?';
        return out;
    };
    QList<Recording> list;
    list.reserve(count);
    QDateTime date = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        // Most meetings last a quarter of an hour to an hour; a few are calls of a minute, a few
        // workshops of hours.
        const double duration =
            std::exp(std::log(2400.0) + 0.8 * (random.generateDouble() * 2 - 1) + (random.bounded(12) == 0 ? -3.0 : 0.0)
                     + (random.bounded(20) == 0 ? 1.2 : 0.0));
        date = date.addSecs(-qint64(duration) - qint64(random.bounded(60, 2 * 86400)));
        Recording r{.title = text(1, 8),
                    .date = date,
                    .duration = std::round(duration * 100) / 100,
                    .audioFileName = QStringLiteral("meeting_%1_%2.m4a").arg(seed).arg(i),
                    .status = statuses[random.bounded(int(std::size(statuses)))]};
        // One in six was never transcribed; the others hold a line every few seconds of talk.
        if (random.bounded(6) != 0 && r.status != RecordingStatus::failed) {
            const bool speakers = random.bounded(4) == 0;
            const QStringList names = {text(1, 2), text(1, 2), text(1, 2)};
            double at = random.bounded(3.0);
            while (at < duration) {
                TranscriptSegment line{.timestamp = std::round(at * 1000) / 1000, .text = text(1, 15)};
                if (speakers)
                    line.speaker = names[random.bounded(int(names.size()))];
                r.transcriptSegments.append(std::move(line));
                at += 1.5 + random.bounded(9.0);
            }
            if (random.bounded(4) != 0)
                r.summary = text(30, 400);
        }
        const int people = int(random.bounded(10));
        for (int p = 0; p < people; ++p)
            r.participants.append(Participant{.name = text(1, 3), .isDetectedByAI = random.bounded(5) == 0});
        list.append(std::move(r));
    }
    return list;
}

}
