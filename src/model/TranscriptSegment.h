#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// One timed line of a transcript. Build with designated initializers; `id` defaults to a new
// random UUID and `speaker` to absent.
struct TranscriptSegment
{
    QUuid id = QUuid::createUuid();
    double timestamp = 0;
    QString text;
    std::optional<QString> speaker;

    // The start as "MM:SS"; minutes have no upper limit.
    QString formattedTimestamp() const;
};

// Held by the hundred thousand in the recordings list: moved as plain bytes when a list grows.
Q_DECLARE_TYPEINFO(TranscriptSegment, Q_RELOCATABLE_TYPE);
