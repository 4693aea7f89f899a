#pragma once

#include "model/Recording.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <optional>

// The window's own changes to its list that are not on disk yet: the entries it added or changed
// and those it took away, each marked with the number of the change that marked it last. A save
// carries every mark up to the newest number when it is handed over, and clears those once it is
// on disk, so a change made meanwhile stays marked. Main thread.
class PendingChanges
{
public:
    // An entry the window added or changed. A quiet mark is one the window made by reading, not
    // the user: an entry a crash left running and the read settled, a stand-in for audio no entry
    // named. It keeps the window's version like any other, but nobody is told about it.
    void markChanged(const QUuid &id, bool quiet = false);
    void markRemoved(const QUuid &id);
    // The number of the newest mark: a save of the list now carries every mark up to it.
    quint64 newest() const { return m_count; }
    // A save that carried the marks up to `upTo` is on disk.
    void landed(quint64 upTo);
    void clear() { m_marks.clear(); }
    bool isEmpty() const { return m_marks.isEmpty(); }
    // Whether any mark is the user's doing.
    bool holdsUserChanges() const;

    // The list of another program or copy with these changes applied over it: the window's
    // version of every entry it changed or added, its removals; an entry the window did not touch
    // comes as the other list has it, and one gone there stays gone. `alsoKept` (the entry being
    // captured) keeps the window's version whether marked or not. The window's entries the other
    // list lacks come first (new ones are the newest), then the other list's, in its order.
    QList<Recording> appliedOver(QList<Recording> outside, const QList<Recording> &window,
                                 const std::optional<QUuid> &alsoKept) const;
    // The window's version of every entry the user changed or added, in the window's order.
    QList<Recording> userChangesIn(const QList<Recording> &window) const;
    QList<QUuid> removedIds() const;

private:
    struct Mark
    {
        quint64 number = 0;
        bool removed = false;
        bool quiet = false;
    };
    QHash<QUuid, Mark> m_marks;
    quint64 m_count = 0;
};
