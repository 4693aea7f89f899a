#include "model/Recording.h"

#include "model/TimeText.h"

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

