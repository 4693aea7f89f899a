/*
 * Adds names found by a summary to a participant list, comparing lower-cased names against a set
 * that starts with the names already listed.
 */
#include "workflow/DetectedParticipants.h"

#include <QSet>

void addDetectedParticipants(QList<Participant> &participants, const QStringList &names)
{
    QSet<QString> listed;
    listed.reserve(participants.size() + names.size());
    for (const Participant &p : std::as_const(participants))
        listed.insert(p.name.toLower());
    participants.reserve(participants.size() + names.size());
    for (const QString &name : names) {
        const QString lower = name.toLower();
        if (listed.contains(lower))
            continue;
        // The new name joins the set, so a later repeat in the same input is skipped: "Ana" then
        // "ANA" adds only "Ana".
        listed.insert(lower);
        participants.append(Participant{.name = name, .isDetectedByAI = true});
    }
}
