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
// RecordDecodingError naming the cause. Safe on any thread; a long list is read on several,
// whatever its layout. `readable` bytes from `text` on may be read, at least `decodePadding` more
// than `size`; the text may be changed while it is read. `threads`, where given, is told how many
// threads it was read on.
QList<Recording> decodeRecordings(char *text, qsizetype size, qsizetype readable, int *threads = nullptr);
// The same for a text in memory, given room after it if it has too little.
QList<Recording> decodeRecordings(QByteArray bytes, int *threads = nullptr);
// Reads `size` bytes of a list's text from `offset` on into `into`; false where they cannot be
// read whole. Called on several threads at once.
using ReadText = std::function<bool(char *into, qint64 size, qint64 offset)>;
// The same for a list of `size` bytes read through `read`: a long one a window of a few hundred
// kilobytes at a time on each of its threads, so only a few windows are held at once. None where a
// read fell short.
std::optional<QList<Recording>> decodeRecordings(qint64 size, const ReadText &read, int *threads = nullptr);
// The first `count` recordings of a long list, read without the rest, for showing while the whole
// list is read. `text` is the list's text from its start, whole or as far as it has been read, of
// a list of `listSize` bytes. Empty where the list is short enough to be read whole at once (under
// a megabyte), holds no more than `count`, `text` ends before them, or their text does not read:
// every fault is the whole list's read to find and tell. Any layout of the JSON will do: the
// entries are told apart by its structure, not by its blanks.
QList<Recording> decodeHead(QByteArrayView text, qsizetype count, qint64 listSize);
// The same where `text` is the whole list.
QList<Recording> decodeHead(QByteArrayView text, qsizetype count);
// How much of a list's text, from its start, holds its first `count` entries: -1 where `text` ends
// before them (more is to be read), 0 where the list does or `text` is no list.
qsizetype headLength(QByteArrayView text, qsizetype count);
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
