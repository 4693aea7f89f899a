/*
 * Turns audio files in a folder that no list entry names into entries of their own, and removes
 * those entries once a real entry names the file. Each one's id is derived from its file name
 * under a fixed namespace, so the same file always gives the same id. That lets isStandIn
 * recognise one by recomputing the id from its own file name, with no flag stored in the entry.
 */
#include "workflow/RecoveredAudio.h"

#include "model/L10n.h"
#include "platform/media/AudioFileDecoder.h"
#include "platform/media/MediaError.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {
// The names of stand-ins' ids.
const QUuid kStandIns(0x6f1c2b9e, 0x3d47, 0x4a8e, 0x9b, 0x21, 0x5e, 0x0c, 0x7a, 0x44, 0xd1, 0x93);

bool isStandIn(const Recording &r)
{
    // New entries' ids are random ones: only a name-based id needs the hash worked out.
    return r.id.version() == QUuid::Sha1 && r.id == RecoveredAudio::standInId(r.audioFileName);
}
}

QUuid RecoveredAudio::standInId(const QString &audioFileName)
{
    return QUuid::createUuidV5(kStandIns, audioFileName);
}

QList<QUuid> RecoveredAudio::addStandIns(QList<Recording> &recordings, const QString &audioFolder)
{
    // The names the capture gives its files, in the local time of their start.
    static const QRegularExpression ours(
        QStringLiteral("^meeting_(\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d)(?:_\\d+)?\\.m4a$"));
    const QStringList files =
        QDir(audioFolder).entryList({QStringLiteral("meeting_*.m4a")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    if (files.isEmpty())
        return {};
    QSet<QString> named;
    named.reserve(recordings.size());
    for (const Recording &r : std::as_const(recordings))
        named.insert(r.audioFileName);
    QList<QUuid> added;
    for (const QString &name : files) {
        const QRegularExpressionMatch match = ours.match(name);
        // A file that fits the glob but not the pattern (such as "meeting_notes.m4a") is skipped,
        // as is one an entry already names.
        if (!match.hasMatch() || named.contains(name))
            continue;
        const QDateTime date = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        // A well-formed name with an impossible time, such as month 13, gives an invalid date and
        // no entry.
        if (!date.isValid())
            continue;
        double seconds = 0;
        // An undecodable file keeps length 0, so it becomes a failed entry instead of ending the
        // scan.
        try {
            seconds = AudioFileDecoder(QDir(audioFolder).filePath(name)).duration();
        } catch (const MediaError &) {}
        Recording standIn{.id = standInId(name),
                          .title = L10n::meetingTitle(date.toString(QStringLiteral("dd.MM.yyyy HH:mm"))),
                          .date = date,
                          .duration = seconds,
                          .audioFileName = name,
                          .status = seconds > 0 ? RecordingStatus::completed : RecordingStatus::failed};
        added.append(standIn.id);
        recordings.append(std::move(standIn));
    }
    return added;
}

void RecoveredAudio::dropNamedStandIns(QList<Recording> &recordings)
{
    if (std::none_of(recordings.cbegin(), recordings.cend(), isStandIn))
        return;
    QSet<QString> namedByEntries;
    for (const Recording &r : std::as_const(recordings)) {
        if (!isStandIn(r))
            namedByEntries.insert(r.audioFileName);
    }
    recordings.removeIf(
        [&namedByEntries](const Recording &r) { return isStandIn(r) && namedByEntries.contains(r.audioFileName); });
}
