#pragma once

#include "model/Recording.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// Changes to a storage folder's list that an end nobody could be asked about (a termination
// signal) could not write, kept for the next start in the user's data folder
// ($XDG_DATA_HOME/vantrell/unsaved/), never in the storage folder, whose list may be what could not
// be written: the entries changed or added, and the ids of those taken away. One file per storage
// folder, known by the folder's own path.
class KeptChanges
{
public:
    QString storageFolder;
    QList<Recording> changed;
    QList<QUuid> removed;

    // Where the changes of the folder (its path with links resolved) are kept.
    static QString pathFor(const QString &storageFolder);
    // Writes them, replacing what was kept for the folder before. The file's path, or, when it could
    // not be written, none with the reason in `problem`.
    std::optional<QString> keep(QString *problem) const;
    // The changes kept for the folder, where a file of them is there and reads.
    static std::optional<KeptChanges> find(const QString &storageFolder);
};
