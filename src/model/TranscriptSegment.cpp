/*
 * Gives a segment's start time as minutes and seconds through the shared clock-text helper.
 */
#include "model/TranscriptSegment.h"

#include "model/TimeText.h"

QString TranscriptSegment::formattedTimestamp() const
{
    return timetext::minutesSeconds(timestamp);
}
