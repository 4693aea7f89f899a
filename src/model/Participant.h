#pragma once

#include <QHashFunctions>
#include <QJsonValue>
#include <QString>
#include <QUuid>

struct Participant
{
    QUuid id = QUuid::createUuid();
    QString name;
    bool isDetectedByAI = false;

    bool operator==(const Participant &) const = default;

    // Throws RecordDecodingError when the object does not follow the stored form.
    static Participant fromJson(const QJsonValue &value);
};

inline size_t qHash(const Participant &p, size_t seed = 0) noexcept
{
    return qHashMulti(seed, p.id, p.name, p.isDetectedByAI);
}
