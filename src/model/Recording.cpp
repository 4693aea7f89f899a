/*
 * Formats a recording for display. The date and duration go through shared text helpers, and the
 * transcript is rebuilt line by line from its segments.
 */
#include "model/Recording.h"

#include "model/DateText.h"
#include "model/TimeText.h"

QString Recording::formattedDate() const
{
    return DateText::mediumDateShortTime(date);
}

QString Recording::formattedDuration() const
{
    return timetext::hoursMinutesSeconds(duration);
}

QString Recording::fullTranscript() const
{
    QStringList lines;
    lines.reserve(transcriptSegments.size());
    for (const TranscriptSegment &s : transcriptSegments) {
        QString line = u'[' + s.formattedTimestamp() + QStringLiteral("] ");
        // A segment without a speaker gets no empty brackets.
        if (s.speaker)
            line += u'[' + *s.speaker + QStringLiteral("] ");
        line += s.text;
        lines.append(line);
    }
    return lines.join(u'\n');
}
