#include "model/StorageService.h"

#include "model/AppSettings.h"
#include "model/RecordDecodingError.h"
#include "model/RecordJson.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

// The whole file, with room after it for the reader to run past its end.
std::optional<QByteArray> readPadded(const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return std::nullopt;
    }
    const qint64 size = file.size();
    QByteArray bytes;
    bytes.reserve(size + recordjson::decodePadding);
    bytes.resize(size);
    const qint64 got = file.read(bytes.data(), size);
    if (got < 0) {
        *problem = file.errorString();
        return std::nullopt;
    }
    bytes.truncate(got);
    return bytes;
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
    if (std::optional<QByteArray> bytes = readPadded(path, &problem)) {
        try {
            recordings = recordjson::decodeRecordings(*bytes);
        } catch (const RecordDecodingError &e) {
            problem = e.description();
        }
    }
#ifdef __GLIBC__
    // Reading a large list leaves much of the heap free but still held by the process.
    malloc_trim(0);
#endif
    if (problem.isEmpty())
        return recordings;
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
    const QString folder = AppSettings::shared().storageURL();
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
