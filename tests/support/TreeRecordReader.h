#pragma once

#include "model/Recording.h"

#include <QByteArray>
#include <QList>

namespace vantrell::test {

// The reader of recordings.json as earlier versions had it: the whole text into Qt's JSON tree,
// then each record out of the tree. Kept to hold the store's own reader to the same verdicts,
// and as the reference of the storage benchmark. Throws RecordDecodingError; a fault of the
// JSON carries Qt's own text.
QList<Recording> readRecordingsThroughTree(const QByteArray &bytes);

}
