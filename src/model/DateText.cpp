/*
 * Formats a moment as a medium date with a short time in the system locale through ICU, keeping
 * one ICU formatter per locale name in thread-local storage so each thread builds it once and then
 * reuses it.
 */
#include "model/DateText.h"

#include <QHash>
#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <memory>

namespace {
icu::Locale icuLocale(const QString &name)
{
    // Qt calls its untranslated locale "C", which ICU does not know, so it is mapped to ICU's
    // POSIX English locale.
    if (name == QLatin1String("C"))
        return icu::Locale("en_US_POSIX");
    return icu::Locale(name.toLatin1().constData());
}
}

QString DateText::mediumDateShortTime(const QDateTime &date)
{
    // A formatter is not safe to share between threads: one set per thread.
    thread_local QHash<QString, std::shared_ptr<icu::DateFormat>> formats;
    const QString name = QLocale::system().name();
    auto it = formats.find(name);
    if (it == formats.end())
        it = formats.insert(name,
                            std::shared_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
                                icu::DateFormat::kMedium, icu::DateFormat::kShort, icuLocale(name))));
    icu::DateFormat *format = it->get();
    // ICU may fail to build a formatter; the null entry stays cached, so every later call for that
    // locale on this thread goes straight to Qt's short format.
    if (!format)
        return QLocale::system().toString(date, QLocale::ShortFormat);
    icu::UnicodeString text;
    format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    // ICU's UTF-16 buffer has the same layout as QChar, so its text can be copied over without
    // conversion.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}
