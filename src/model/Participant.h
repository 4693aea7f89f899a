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

inline size_t qHash(const Participant &p, size_t seed = 0) noexcept
{
    return qHashMulti(seed, p.id, p.name, p.isDetectedByAI);
}
