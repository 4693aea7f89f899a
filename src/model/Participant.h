#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUuid>

struct Participant
{
    QUuid id = QUuid::createUuid();
    QString name;
    bool isDetectedByAI = false;

    bool operator==(const Participant &) const = default;
};

// Held by the hundred thousand in the recordings list: moved as plain bytes when a list grows.
Q_DECLARE_TYPEINFO(Participant, Q_RELOCATABLE_TYPE);

inline size_t qHash(const Participant &p, size_t seed = 0) noexcept
{
    return qHashMulti(seed, p.id, p.name, p.isDetectedByAI);
}
