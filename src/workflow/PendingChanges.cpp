/*
 * Keeps one mark per entry id in a hash, each stamped with a rising counter, and merges those
 * marks over a list read from elsewhere. Marking an id again replaces its mark with a new number
 * and kind, so a removal after a change leaves only the removal. landed() drops only marks whose
 * latest number a finished save carried. Quiet marks count for merging but not for
 * holdsUserChanges or userChangesIn.
 */
#include "workflow/PendingChanges.h"

#include <QSet>

#include <algorithm>

void PendingChanges::markChanged(const QUuid &id, bool quiet)
{
    m_marks.insert(id, Mark{.number = ++m_count, .removed = false, .quiet = quiet});
}

void PendingChanges::markRemoved(const QUuid &id)
{
    m_marks.insert(id, Mark{.number = ++m_count, .removed = true, .quiet = false});
}

void PendingChanges::landed(quint64 upTo)
{
    // Example: a save handed over at newest() 5 lands while change 6 is made, so marks 1 to 5 go
    // and mark 6 waits for the next save.
    m_marks.removeIf([upTo](const QHash<QUuid, Mark>::iterator &mark) { return mark->number <= upTo; });
}

bool PendingChanges::holdsUserChanges() const
{
    return std::any_of(m_marks.cbegin(), m_marks.cend(), [](const Mark &mark) { return !mark.quiet; });
}

QList<Recording> PendingChanges::appliedOver(QList<Recording> outside, const QList<Recording> &window,
                                             const std::optional<QUuid> &alsoKept) const
{
    QHash<QUuid, qsizetype> inWindow;
    inWindow.reserve(window.size());
    for (qsizetype i = 0; i < window.size(); ++i)
        inWindow.insert(window[i].id, i);
    const auto keepsOwn = [&](const QUuid &id) {
        const auto mark = m_marks.constFind(id);
        // A removal mark never keeps the window's entry; alsoKept keeps it even with no mark at
        // all.
        return (mark != m_marks.cend() && !mark->removed) || id == alsoKept;
    };
    QSet<QUuid> inOutside;
    inOutside.reserve(outside.size());
    for (const Recording &r : std::as_const(outside))
        inOutside.insert(r.id);
    QList<Recording> merged;
    merged.reserve(outside.size() + m_marks.size() + 1);
    for (const Recording &r : window) {
        // Window entries the outside list lacks: kept when marked or captured, and dropped
        // otherwise, since the other side removed them.
        if (!inOutside.contains(r.id) && keepsOwn(r.id))
            merged.append(r);
    }
    for (Recording &r : outside) {
        const auto mark = m_marks.constFind(r.id);
        // A removal mark drops the outside copy unless that entry is the one being captured.
        if (mark != m_marks.cend() && mark->removed && r.id != alsoKept)
            continue;
        if (const auto own = inWindow.constFind(r.id); own != inWindow.cend() && keepsOwn(r.id))
            r = window[*own];
        merged.append(std::move(r));
    }
    return merged;
}

QList<Recording> PendingChanges::userChangesIn(const QList<Recording> &window) const
{
    QList<Recording> changed;
    for (const Recording &r : window) {
        const auto mark = m_marks.constFind(r.id);
        if (mark != m_marks.cend() && !mark->removed && !mark->quiet)
            changed.append(r);
    }
    return changed;
}

QList<QUuid> PendingChanges::removedIds() const
{
    QList<QUuid> removed;
    for (auto it = m_marks.cbegin(); it != m_marks.cend(); ++it) {
        if (it->removed)
            removed.append(it.key());
    }
    return removed;
}
