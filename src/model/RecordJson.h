#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

struct Recording;

// The stored form of the recordings list, and the date form shared by the stored records.
namespace recordjson {

// The list as recordings.json holds it: indented, members of every object in key order,
// optional members left out when absent. Fails, naming the cause in `problem`, when a number is
// not finite (a null in its place would make the file unreadable).
std::optional<QByteArray> encodeRecordings(const QList<Recording> &recordings, QString *problem);
// The same text, handed to `write` a piece at a time so the whole text is never held at once.
// The numbers are checked before the first piece: a list that fails leaves nothing written.
// Returns false when that check fails or `write` returns false.
bool encodeRecordings(const QList<Recording> &recordings, const std::function<bool(QByteArrayView piece)> &write,
                      QString *problem);

// Spare capacity the reader wants after the text.
inline constexpr qsizetype decodePadding = 64;
// Reads the whole list, without building a JSON tree, under the rules of the records: a member
// that is missing, null or of another type, an unknown status, a malformed id or date fails the
// whole list. The JSON itself must be well-formed (a byte-order mark ahead of it is passed
// over); a fault in the JSON is reported ahead of a record that does not read. Throws
// RecordDecodingError naming the cause. Safe on any thread; a long list is read on several.
// `readable` bytes from `text` on may be read, at least `decodePadding` more than `size`; the
// text may be changed while it is read.
QList<Recording> decodeRecordings(char *text, qsizetype size, qsizetype readable);
// The same for a text in memory, given room after it if it has too little.
QList<Recording> decodeRecordings(QByteArray bytes);
// The first `count` recordings of a long list laid out as the store writes it, read without the
// rest, for showing while the whole list is read. Empty where the list is short enough to be read
// whole at once (under a megabyte), holds no more than `count`, is laid out by other hands, or its
// head does not read: every fault is the whole list's read to find and tell.
QList<Recording> decodeHead(QByteArrayView text, qsizetype count);
// Whether a text of this many bytes is read on several threads at once.
bool readsOnSeveralThreads(qint64 size);
// How many threads a long text is read on, the calling one included: one fewer than the cores
// the calling thread may run on (at least two where it may use two), at most eight.
int readerThreads();

// Dates are written as whole seconds in UTC with "Z".
QString formatDate(const QDateTime &date);
// Accepts "yyyy-MM-ddTHH:mm:ss" with "Z" or a numeric offset; nothing else (no fraction).
std::optional<QDateTime> parseDate(const QString &text);
// Upper-case 36-character form.
QString formatUuid(const QUuid &id);

}
