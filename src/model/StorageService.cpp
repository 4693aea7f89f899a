#include "model/StorageService.h"

#include "model/AppSettings.h"
#include "model/RecordJson.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSaveFile>

#include <cstdio>

namespace {
void printLine(const QString &line)
{
    std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

std::optional<QString> writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return std::nullopt;
}

bool isBareFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/')
        && !name.contains(QChar(0));
}
}

StorageService &StorageService::shared()
{
    static StorageService instance;
    return instance;
}

QString StorageService::recordingsFileURL()
{
    return QDir(AppSettings::shared().storageURL()).filePath(QStringLiteral("recordings.json"));
}

QList<Recording> StorageService::loadRecordings()
{
    const QString path = recordingsFileURL();
    if (!QFileInfo::exists(path))
        return {};
    QString problem;
    QList<Recording> recordings;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        file.close();
        if (parseError.error != QJsonParseError::NoError) {
            problem = parseError.errorString();
        } else if (!doc.isArray()) {
            problem = QStringLiteral("the file holds no list");
        } else {
            try {
                const QJsonArray array = doc.array();
                recordings.reserve(array.size());
                for (const QJsonValue &v : array)
                    recordings.append(Recording::fromJson(v));
                return recordings;
            } catch (const AppError &e) {
                problem = e.description();
            }
        }
    }
    printLine(QStringLiteral("Failed to load recordings: ") + problem);
    const QString aside = path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (!QFile::rename(path, aside))
        printLine(QStringLiteral("Failed to set the unreadable recordings file aside: ") + path);
    return {};
}

void StorageService::saveRecordings(const QList<Recording> &recordings)
{
    QString problem;
    const auto bytes = recordjson::encodeRecordings(recordings, &problem);
    if (!bytes) {
        printLine(QStringLiteral("Failed to save recordings: ") + problem);
        return;
    }
    if (const auto failure = writeAtomically(recordingsFileURL(), *bytes))
        printLine(QStringLiteral("Failed to save recordings: ") + *failure);
}

std::optional<QString> StorageService::audioFileURL(const Recording &recording)
{
    const QString folder = AppSettings::shared().audioDirectory();
    if (!isBareFileName(recording.audioFileName))
        return std::nullopt;
    return QDir(folder).filePath(recording.audioFileName);
}

QString StorageService::generateAudioFileName()
{
    const QString stem = QStringLiteral("meeting_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QDir folder(AppSettings::shared().audioDirectory());
    QString name = stem + QStringLiteral(".m4a");
    for (int n = 2; folder.exists(name); ++n)
        name = stem + QStringLiteral("_%1.m4a").arg(n);
    return name;
}

void StorageService::deleteRecording(const Recording &recording, QList<Recording> &recordings)
{
    // The id is kept: `recording` may be an element of `recordings` itself.
    const QUuid id = recording.id;
    if (const auto path = audioFileURL(recording))
        QFile::remove(*path);
    recordings.removeIf([&](const Recording &r) { return r.id == id; });
    saveRecordings(recordings);
}

void StorageService::exportTranscript(const Recording &recording, const QString &path)
{
    const QString text = markdownDocument(recording, AppSettings::shared().appLanguage());
    if (const auto problem = writeAtomically(path, text.toUtf8()))
        throw FileWriteError(*problem);
}

QString StorageService::storageSizeFormatted()
{
    return folderSizeFormatted(AppSettings::shared().storageURL());
}

QString StorageService::folderSizeFormatted(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("0 MB");
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return QLocale::system().formattedDataSize(total, 1, QLocale::DataSizeSIFormat);
}

QString StorageService::markdownDocument(const Recording &recording, AppLanguage language)
{
    const bool german = language == AppLanguage::german;
    QString doc = QStringLiteral("# ") + recording.title + u'\n';
    doc += (german ? QStringLiteral("Datum") : QStringLiteral("Date")) + QStringLiteral(": ")
        + recording.formattedDate() + u'\n';
    doc += (german ? QStringLiteral("Dauer") : QStringLiteral("Duration")) + QStringLiteral(": ")
        + recording.formattedDuration() + u'\n';
    if (!recording.participants.isEmpty()) {
        QStringList names;
        for (const Participant &p : recording.participants)
            names.append(p.name);
        doc += (german ? QStringLiteral("Teilnehmer") : QStringLiteral("Participants"))
            + QStringLiteral(": ") + names.join(QStringLiteral(", ")) + u'\n';
    }
    doc += QStringLiteral("\n## ") + (german ? QStringLiteral("Transkript") : QStringLiteral("Transcript"))
        + QStringLiteral("\n\n");
    doc += recording.fullTranscript();
    if (recording.summary) {
        doc += QStringLiteral("\n\n## ")
            + (german ? QStringLiteral("Zusammenfassung") : QStringLiteral("Summary"))
            + QStringLiteral("\n\n") + *recording.summary;
    }
    return doc;
}
