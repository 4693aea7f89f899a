#pragma once

#include "model/Participant.h"

#include <QList>
#include <QStringList>

// Appends the names a summary detected as participants marked detected, in their order, except a
// name already listed in any letter case (the first spelling stays). One pass with a set of the
// lower-cased names: a summary may name many thousands.
void addDetectedParticipants(QList<Participant> &participants, const QStringList &names);
