#include "model/Recording.h"

#include "model/RecordJson.h"
#include "model/RecordDecodingError.h"
#include "model/TimeText.h"

#include <QJsonArray>
#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <memory>

namespace {
icu::Locale systemLocale()
{
    const QString name = QLocale::system().name();
    if (name == QLatin1String("C"))
        return icu::Locale("en_US_POSIX");
    return icu::Locale(name.toLatin1().constData());
}
}

QString Recording::formattedDate() const
{
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, systemLocale()));
    if (!format)
        return QLocale::system().toString(date, QLocale::ShortFormat);
    icu::UnicodeString text;
    format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString Recording::formattedDuration() const
{
    return timetext::hoursMinutesSeconds(duration);
}

QString Recording::fullTranscript() const
{
    QStringList lines;
    lines.reserve(transcriptSegments.size());
    for (const TranscriptSegment &s : transcriptSegments) {
        QString line = u'[' + s.formattedTimestamp() + QStringLiteral("] ");
        if (s.speaker)
            line += u'[' + *s.speaker + QStringLiteral("] ");
        line += s.text;
        lines.append(line);
    }
    return lines.join(u'\n');
}

Recording Recording::fromJson(const QJsonValue &value)
{
    const QJsonObject o = recordjson::object(value, "recording");
    const auto status = recordingStatusFromRawValue(recordjson::string(o, "status"));
    if (!status)
        throw RecordDecodingError(QStringLiteral("member \"status\" is not a known status"));
    Recording r{.id = recordjson::uuid(o, "id"),
                .title = recordjson::string(o, "title"),
                .date = recordjson::date(o, "date"),
                .duration = recordjson::number(o, "duration"),
                .audioFileName = recordjson::string(o, "audioFileName"),
                .status = *status,
                .transcriptSegments = {},
                .summary = recordjson::optionalString(o, "summary"),
                .participants = {}};
    const QJsonArray segments = recordjson::array(o, "transcriptSegments");
    r.transcriptSegments.reserve(segments.size());
    for (const QJsonValue &s : segments)
        r.transcriptSegments.append(TranscriptSegment::fromJson(s));
    for (const QJsonValue &p : recordjson::array(o, "participants"))
        r.participants.append(Participant::fromJson(p));
    return r;
}
