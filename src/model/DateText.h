#pragma once

#include <QDateTime>
#include <QString>

// Dates in the system locale, as ICU writes them. Building a formatter costs as much as
// formatting dozens of dates, so each thread keeps one per locale and reuses it.
class DateText
{
public:
    DateText() = delete;

    // Medium date and short time: "Mar 5, 2024, 2:07 PM", "05.03.2024, 14:07".
    static QString mediumDateShortTime(const QDateTime &date);
};
