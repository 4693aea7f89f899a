/*
 * Saves a storage folder's unsaved list changes as one JSON file in the per-user data location and
 * reads them back. The file is named after a hash of the folder's canonical path. keep() encodes
 * the changed entries with the list's own encoder, adds the ids of removed entries and the folder
 * path, and replaces the file. find() reverses this and gives nothing when the entries do not
 * decode.
 */
#include "workflow/KeptChanges.h"

#include "model/RecordDecodingError.h"
#include "model/RecordJson.h"
#include "model/StorageService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {
QString canonical(const QString &folder)
{
    // canonicalFilePath is empty for a folder that does not exist, so the cleaned absolute path is
    // used instead and a missing folder still gets a stable name.
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : resolved;
}
}

QString KeptChanges::pathFor(const QString &storageFolder)
{
    // The first 16 hex digits of the SHA-256 of the canonical path name the file, so two spellings
    // of one folder lead to the same file.
    const QByteArray key =
        QCryptographicHash::hash(canonical(storageFolder).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/vantrell/unsaved/recordings-") + QString::fromLatin1(key) + QStringLiteral(".json");
}

std::optional<QString> KeptChanges::keep(QString *problem) const
{
    // The entries in the list's own form, so they read back as the list does.
    const std::optional<QByteArray> entries = recordjson::encodeRecordings(changed, problem);
    if (!entries)
        return std::nullopt;
    QJsonArray removedIds;
    for (const QUuid &id : removed)
        removedIds.append(recordjson::formatUuid(id));
    QJsonObject kept{{QStringLiteral("storageFolder"), canonical(storageFolder)},
                     {QStringLiteral("removed"), removedIds},
                     {QStringLiteral("recordings"), QJsonDocument::fromJson(*entries).array()}};
    const QString path = pathFor(storageFolder);
    if (!QDir().mkpath(QFileInfo(path).path())) {
        *problem = QStringLiteral("the folder %1 cannot be made").arg(QFileInfo(path).path());
        return std::nullopt;
    }
    if (const std::optional<FileWriteError> failure =
            StorageService::replaceFile(path, QJsonDocument(kept).toJson(QJsonDocument::Indented))) {
        *problem = failure->systemText();
        return std::nullopt;
    }
    return path;
}

std::optional<KeptChanges> KeptChanges::find(const QString &storageFolder)
{
    QFile file(pathFor(storageFolder));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A file that is not a JSON object gives an empty object, and each field below then reads as
    // an empty value.
    const QJsonObject kept = QJsonDocument::fromJson(file.readAll()).object();
    KeptChanges found{.storageFolder = kept.value(QStringLiteral("storageFolder")).toString()};
    try {
        found.changed = recordjson::decodeRecordings(
            QJsonDocument(kept.value(QStringLiteral("recordings")).toArray()).toJson(QJsonDocument::Compact));
    } catch (const RecordDecodingError &) {
        // Entries that fail to decode make the whole file count as absent rather than half taken
        // back.
        return std::nullopt;
    }
    for (const QJsonValue &id : kept.value(QStringLiteral("removed")).toArray()) {
        const QUuid removed(id.toString());
        // A removed id that does not parse is skipped, not treated as a failure of the whole file.
        if (!removed.isNull())
            found.removed.append(removed);
    }
    return found;
}
