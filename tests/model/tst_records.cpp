/*
 * Checks how recordings are read from and written to the JSON list file, and the text helpers of
 * the record types. Small helpers build the stored JSON form from one fixed recording, remove or
 * replace single members, or generate seeded random libraries. `fields` turns recordings into
 * lists of text so that two reads compare with a readable difference, and `verdict` turns a
 * RecordDecodingError into its message. Most checks run recordjson::decodeRecordings next to
 * readRecordingsThroughTree and require the same records, or the same refusal. Each data-driven
 * slot gets its rows from the `_data` slot of the same name, which QtTest runs first.
 */
#include "JsonLayout.h"
#include "TestEnvironment.h"
#include "TreeRecordReader.h"

#include "model/RecordDecodingError.h"
#include "model/RecordJson.h"
#include "model/Recording.h"
#include "model/RecordingStatus.h"
#include "model/TextTrim.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <sched.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using vantrell::test::JsonLayout;
using vantrell::test::readRecordingsThroughTree;
using vantrell::test::relaid;

namespace {
// The same id as the one in storedRecording; rows derive lower-case and braced variants from it,
// and readsStoredForm expects every row to read back this id.
const QString kId = u"0B6D2F58-2C6E-4C4B-9C85-6A4C1E6F1D2A"_s;

// A stored recording object with one segment and one participant; `edit` changes it.
QJsonObject storedRecording()
{
    // readersAgree looks for pieces of this object's compact text, such as the duration member
    // with 75.5, and asserts that they are there, so changing a value here breaks those edits.
    return QJsonDocument::fromJson(R"({
        "audioFileName": "meeting_2024-03-05_14-03-27.m4a",
        "date": "2024-03-05T14:03:27Z",
        "duration": 75.5,
        "id": "0B6D2F58-2C6E-4C4B-9C85-6A4C1E6F1D2A",
        "participants": [{"id": "5F2C3E1A-7B9D-4E2F-8A1B-3C4D5E6F7A8B", "isDetectedByAI": true, "name": "Ada"}],
        "status": "completed",
        "summary": "Short",
        "title": "Weekly",
        "transcriptSegments": [{"id": "1A2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D", "speaker": "S1", "text": "hello", "timestamp": 3.25}]
    })")
        .object();
}

// Works on a copy and changes only the first transcript segment; QJsonValue::Undefined is the
// marker for removing the member, so Null can still be stored as a real JSON null.
QJsonObject withSegmentMember(QJsonObject o, const QString &key, const QJsonValue &v)
{
    // toArray and toObject return copies, so the edited segment has to be written back into the
    // array and the array back into the object, or the change is lost.
    QJsonArray segs = o[u"transcriptSegments"_s].toArray();
    QJsonObject seg = segs[0].toObject();
    if (v.isUndefined())
        seg.remove(key);
    else
        seg[key] = v;
    segs[0] = seg;
    o[u"transcriptSegments"_s] = segs;
    return o;
}

// A recording as the list file stores it.
QJsonObject storedForm(const Recording &r)
{
    // The null problem pointer means the reason for a failed encode is not wanted; a failed encode
    // gives an empty object.
    const auto bytes = recordjson::encodeRecordings({r}, nullptr);
    return bytes ? QJsonDocument::fromJson(*bytes).array().at(0).toObject() : QJsonObject();
}

// Undefined removes the member; any other value, Null included, is stored under the key, so rows
// can tell a missing member from a null one.
QJsonObject withMember(QJsonObject o, const QString &key, const QJsonValue &v)
{
    if (v.isUndefined())
        o.remove(key);
    else
        o[key] = v;
    return o;
}

// A list file holding the given recordings.
QByteArray listFile(const QJsonArray &recordings)
{
    // QJsonDocument::toJson writes its default indented layout, which is different from the
    // compact text readersAgree edits.
    return QJsonDocument(recordings).toJson();
}

// Decodes a list of one and takes that recording; a RecordDecodingError is not caught here and
// leaves the calling slot.
Recording readOne(const QJsonObject &recording)
{
    return recordjson::decodeRecordings(listFile({recording})).at(0);
}

// Every field of a recording as text, so two lists compare with a readable difference.
QStringList fields(const Recording &r)
{
    // Seventeen significant digits tell any two doubles apart, and the sign-bit marker makes a
    // negative zero differ from zero even where the digits match.
    const auto number = [](double v) { return QString::number(v, 'g', 17) + (std::signbit(v) ? u"-"_s : u""_s); };
    // Angle brackets keep a present but empty text ("<>") apart from an absent one.
    const auto optional = [](const std::optional<QString> &t) { return t ? u"<"_s + *t + u">"_s : u"absent"_s; };
    // The date is turned to UTC first, so two dates compare by instant and not by the zone they
    // carry; milliseconds are kept so a dropped fraction shows.
    QStringList out{r.id.toString(),    r.title,         r.date.toUTC().toString(Qt::ISODateWithMs),
                    number(r.duration), r.audioFileName, rawValue(r.status),
                    optional(r.summary)};
    // Segments, then participants, are appended in list order, so a change of order shows as a
    // difference.
    for (const TranscriptSegment &s : r.transcriptSegments)
        out << s.id.toString() << number(s.timestamp) << s.text << optional(s.speaker);
    for (const Participant &p : r.participants)
        out << p.id.toString() << p.name << (p.isDetectedByAI ? u"AI"_s : u"user"_s);
    return out;
}

// One entry per recording, in order, so a missing or extra recording shows as a list of a
// different length.
QList<QStringList> fields(const QList<Recording> &list)
{
    QList<QStringList> out;
    for (const Recording &r : list)
        out << fields(r);
    return out;
}

// Both readers on one file: the list, or the error's text.
struct Verdict
{
    // Set only when the read succeeded; the error text is empty in that case.
    std::optional<QList<Recording>> recordings;
    QString error;
};

// Only RecordDecodingError is caught; any other exception leaves `verdict` and fails the slot.
template<typename Read>
Verdict verdict(Read read)
{
    try {
        return {read(), {}};
    } catch (const RecordDecodingError &e) {
        return {std::nullopt, e.description()};
    }
}

// A library of random records: texts from pieces that need escapes or lie outside ASCII,
// numbers of every magnitude, every status, optional members present, empty or absent.
QList<Recording> generatedLibrary(int count, quint32 seed)
{
    // The seed fixes texts, numbers, dates and counts, but the recording id is left to Recording's
    // default, which `defaults` shows is a new random UUID, so ids differ from call to call.
    QRandomGenerator rng(seed);
    // Each piece tests one hard case for the writer and the readers: characters that need escapes,
    // control characters, DEL, a NUL, a character outside the BMP, U+2028, markup and U+FFFF.
    const QStringList pieces{
        u"plain words "_s,     u"Grüße"_s,  u"\"quoted\""_s, u"back\\slash"_s, u"tab\t"_s, u"line\n\r"_s,
        u"\u0001\u001f\b\f"_s, u"\u007f"_s, u"会議"_s,       u"\U0001F600"_s,  u"</b>&"_s, u"\u2028"_s,
        QString(QChar(0)),     u"\uFFFF"_s};
    // bounded(5) gives 0 to 4 pieces, so about one text in five is empty.
    const auto text = [&] {
        QString t;
        for (int n = rng.bounded(5); n > 0; --n)
            t += pieces[rng.bounded(pieces.size())];
        return t;
    };
    // bounded(3) == 0 makes about a third of optional texts absent; the rest may still be empty
    // texts.
    const auto optionalText = [&]() -> std::optional<QString> {
        return rng.bounded(3) == 0 ? std::nullopt : std::optional(text());
    };
    // Five kinds of number: whole numbers below 100000, fractions below 7200, values scaled by
    // 2^-1070 up to 2^1019 (subnormals included), values in (-1, 0] (a negative zero when
    // generateDouble gives 0), and 53-bit integers scaled by up to 2^29, which are whole numbers
    // beyond 2^53.
    const auto number = [&] {
        switch (rng.bounded(5)) {
        case 0:
            return double(rng.bounded(100000));
        case 1:
            return rng.generateDouble() * 7200;
        case 2:
            return std::ldexp(rng.generateDouble(), rng.bounded(-1070, 1020));
        case 3:
            return -rng.generateDouble();
        default:
            return std::ldexp(double(rng.generate64() >> 11), rng.bounded(0, 30));
        }
    };
    // Indexed with bounded(5), so each of the five statuses is equally likely.
    constexpr RecordingStatus statuses[] = {RecordingStatus::recording, RecordingStatus::transcribing,
                                            RecordingStatus::summarizing, RecordingStatus::completed,
                                            RecordingStatus::failed};
    QList<Recording> library;
    for (int i = 0; i < count; ++i) {
        // Dates are whole seconds in UTC because the store keeps dates only to the second; the
        // range of up to 4,000,000,000 seconds goes past what a signed 32-bit second count holds.
        Recording r{.title = text(),
                    .date = QDateTime::fromSecsSinceEpoch(rng.bounded(qint64(0), qint64(4000000000)), Qt::UTC),
                    .duration = number(),
                    .audioFileName = text(),
                    .status = statuses[rng.bounded(5)],
                    .summary = optionalText()};
        // Zero to 29 segments and zero to three participants per recording, so empty lists occur
        // too.
        for (int n = rng.bounded(30); n > 0; --n)
            r.transcriptSegments.append(
                TranscriptSegment{.timestamp = number(), .text = text(), .speaker = optionalText()});
        for (int n = rng.bounded(4); n > 0; --n)
            r.participants.append(Participant{.name = text(), .isDetectedByAI = rng.bounded(2) == 1});
        library.append(r);
    }
    return library;
}

// A small library in every form the store writes: texts that need escapes, characters outside
// the BMP, whole and fractional numbers, every status, absent and empty optional members.
QList<Recording> storedFormLibrary()
{
    // One segment id below is written in lower case; writesStoredForm shows the writer puts ids
    // out in upper case, so the stored file holds it that way.
    const auto id = [](const char *text) { return QUuid::fromString(QLatin1String(text)); };
    const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    // Encoding this library has to give the data file's bytes exactly, so any change to a value
    // here makes storedFormIsKeptByteForByte fail.
    return {
        Recording{.id = id("0B6D2F58-2C6E-4C4B-9C85-6A4C1E6F1D2A"),
                  .title = u"Weekly \"sync\" \\ Grüße – \U0001F600 会議"_s,
                  .date = utc(2024, 3, 5, 14, 3, 27),
                  .duration = 3599.99,
                  .audioFileName = u"meeting_2024-03-05_14-03-27.m4a"_s,
                  .status = RecordingStatus::completed,
                  .transcriptSegments = {TranscriptSegment{.id = id("1A2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"),
                                                           .timestamp = 0,
                                                           .text = u"Hello there"_s},
                                         TranscriptSegment{.id = id("2A2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"),
                                                           .timestamp = 62.5,
                                                           .text = u"tab\there\nline\r\b\f\u0001\u001f\u007f end"_s,
                                                           .speaker = u""_s},
                                         TranscriptSegment{.id = id("3a2b3c4d-5e6f-4a8b-9c0d-1e2f3a4b5c6d"),
                                                           .timestamp = 1e-7,
                                                           .text = u"/ slash </script>"_s,
                                                           .speaker = u"S1"_s},
                                         TranscriptSegment{.id = id("4A2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"),
                                                           .timestamp = 123456789012.25,
                                                           .text = u""_s}},
                  .summary = u"Line 1\nLine 2\t<b>bold</b> & more"_s,
                  .participants = {Participant{.id = id("5F2C3E1A-7B9D-4E2F-8A1B-3C4D5E6F7A8B"),
                                               .name = u"Ann"_s,
                                               .isDetectedByAI = true},
                                   Participant{.id = id("6F2C3E1A-7B9D-4E2F-8A1B-3C4D5E6F7A8B"),
                                               .name = u"Bo \"B\" Ünal"_s}}},
        Recording{.id = id("7B6D2F58-2C6E-4C4B-9C85-6A4C1E6F1D2A"),
                  .title = u""_s,
                  .date = utc(1999, 12, 31, 23, 59, 59),
                  .duration = 0,
                  .audioFileName = u""_s,
                  .status = RecordingStatus::recording},
        Recording{.id = id("8B6D2F58-2C6E-4C4B-9C85-6A4C1E6F1D2A"),
                  .title = u"Failed"_s,
                  .date = utc(2030, 1, 1, 0, 0, 0),
                  .duration = -3,
                  .audioFileName = u"meeting_2030-01-01_00-00-00_2.m4a"_s,
                  .status = RecordingStatus::failed,
                  .transcriptSegments =
                      {TranscriptSegment{
                           .id = id("9A2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"), .timestamp = 1e21, .text = u"far"_s},
                       TranscriptSegment{
                           .id = id("AA2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"), .timestamp = 0.1, .text = u"near"_s},
                       TranscriptSegment{
                           .id = id("AB2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"), .timestamp = 0.0001, .text = u"a"_s},
                       TranscriptSegment{
                           .id = id("AC2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"), .timestamp = 1.5e-5, .text = u"b"_s},
                       TranscriptSegment{
                           .id = id("AD2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"), .timestamp = 123456.789, .text = u"c"_s},
                       TranscriptSegment{
                           .id = id("AE2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"), .timestamp = -2.5e-300, .text = u"d"_s}},
                  .summary = u""_s},
        Recording{.id = id("CB6D2F58-2C6E-4C4B-9C85-6A4C1E6F1D2A"),
                  .title = u"Transcribing"_s,
                  .date = utc(2024, 2, 29, 12, 0, 0),
                  .duration = 75,
                  .audioFileName = u"t.m4a"_s,
                  .status = RecordingStatus::transcribing,
                  .participants = {Participant{.id = id("DF2C3E1A-7B9D-4E2F-8A1B-3C4D5E6F7A8B"), .name = u""_s}}},
        Recording{.id = id("EB6D2F58-2C6E-4C4B-9C85-6A4C1E6F1D2A"),
                  .title = u"Summarizing"_s,
                  .date = utc(2024, 2, 29, 12, 0, 1),
                  .duration = 9007199254740993.0,
                  .audioFileName = u"s.m4a"_s,
                  .status = RecordingStatus::summarizing,
                  .summary = u"x"_s},
    };
}
}

// A long library whose texts hold what looks like the list's structure: the store's own layout
// between two recordings, brackets, commas, escaped quotes and backslashes before a closing quote.
QList<Recording> libraryOfLookalikes(quint32 seed)
{
    // The pieces copy the store's own layout between two recordings, brackets, commas and escaped
    // quotes, so a reader that cut the list by looking for such text would cut inside a text.
    static const QStringList lookalikes{u"},\n    {"_s, u"},{"_s,  u"}, {"_s, u"[{\"id\": [1, 2]},"_s, u"\\"_s,
                                        u"\\\""_s,      u"]]}}"_s, u"{{[["_s, u"\"},\n  {\""_s,        u"\",\""_s};
    // The same 1200-recording generator as elsewhere, large enough to be read on several threads.
    QList<Recording> library = generatedLibrary(1200, seed);
    for (qsizetype i = 0; i < library.size(); ++i) {
        Recording &r = library[i];
        // The two ends get pieces three apart in the cycle, so a title starts and ends with
        // different lookalikes.
        r.title = lookalikes[i % lookalikes.size()] + r.title + lookalikes[(i + 3) % lookalikes.size()];
        // The index uses the segment's length before the piece is added, so which piece a segment
        // gets depends on its generated text.
        for (TranscriptSegment &segment : r.transcriptSegments)
            segment.text += lookalikes[(i + segment.text.size()) % lookalikes.size()];
    }
    return library;
}

// Each private slot is one check that QtTest runs in turn; a slot whose name ends in _data fills
// the row table for the slot of the same name.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void statusRawTexts_data();
    void statusRawTexts();
    void readsStoredForm_data();
    void readsStoredForm();
    void readersAgree_data();
    void readersAgree();
    void textOutsideJsonIsRefused_data();
    void textOutsideJsonIsRefused();
    void writesStoredForm();
    void writeReadRoundTripDropsFractionOfSecond();
    void storedFormIsKeptByteForByte();
    void generatedLibraryRoundTrip();
    void longListReadsOnTheCoresItMayUse_data();
    void longListReadsOnTheCoresItMayUse();
    void headIsTheListsFirstRecordings_data();
    void headIsTheListsFirstRecordings();
    void anyLayoutReadsOnEveryThreadAndShowsItsHead_data();
    void anyLayoutReadsOnEveryThreadAndShowsItsHead();
    void writerKeepsQtsTextAndNumberForms();
    void encodedTextAndNumbersReadBack_data();
    void encodedTextAndNumbersReadBack();
    void timeTexts_data();
    void timeTexts();
    void fullTranscript();
    void formattedDateFollowsSystemLocale();
    void participantsEquality();
    void defaults();
    void trimsOnlySpacesAndTabs_data();
    void trimsOnlySpacesAndTabs();
};

// The five raw values must read; case, blanks, the empty text and unknown words must not.
void TestRecords::statusRawTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    for (const char *raw : {"recording", "transcribing", "summarizing", "completed", "failed"})
        QTest::newRow(raw) << QString::fromLatin1(raw) << true;
    QTest::newRow("upper case") << u"Completed"_s << false;
    QTest::newRow("trailing blank") << u"completed "_s << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("other") << u"done"_s << false;
}

// A value that reads must write back to the same text, so the raw text and the status map one to
// one.
void TestRecords::statusRawTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, reads);
    const auto status = recordingStatusFromRawValue(text);
    QCOMPARE(status.has_value(), reads);
    if (status)
        QCOMPARE(rawValue(*status), text);
}

// One changed member per row and the expected result; all other members must still read as in
// storedRecording.
void TestRecords::readsStoredForm_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<bool>("hasSummary");
    QTest::addColumn<bool>("hasSpeaker");
    QTest::addColumn<double>("duration");

    const QJsonObject base = storedRecording();
    // Missing and null summary and speaker both read as absent; an integer duration reads as 75.0;
    // an unknown member is ignored; a lower-case id reads as kId; a +02:00 offset that names the
    // same instant reads as the Z form.
    QTest::newRow("complete") << base << true << true << 75.5;
    QTest::newRow("summary missing") << withMember(base, u"summary"_s, QJsonValue::Undefined) << false << true << 75.5;
    QTest::newRow("summary null") << withMember(base, u"summary"_s, QJsonValue::Null) << false << true << 75.5;
    QTest::newRow("speaker missing") << withSegmentMember(base, u"speaker"_s, QJsonValue::Undefined) << true << false
                                     << 75.5;
    QTest::newRow("speaker null") << withSegmentMember(base, u"speaker"_s, QJsonValue::Null) << true << false << 75.5;
    QTest::newRow("integer duration") << withMember(base, u"duration"_s, 75) << true << true << 75.0;
    QTest::newRow("extra member") << withMember(base, u"futureField"_s, u"x"_s) << true << true << 75.5;
    QTest::newRow("lower-case uuid") << withMember(base, u"id"_s, kId.toLower()) << true << true << 75.5;
    QTest::newRow("numeric zone offset") << withMember(base, u"date"_s, u"2024-03-05T16:03:27+02:00"_s) << true << true
                                         << 75.5;
}

void TestRecords::readsStoredForm()
{
    QFETCH(QJsonObject, object);
    QFETCH(bool, hasSummary);
    QFETCH(bool, hasSpeaker);
    QFETCH(double, duration);

    // QDateTime's equality compares instants, so the offset row passes the date check against the
    // UTC value.
    const Recording r = readOne(object);
    QCOMPARE(r.id, QUuid::fromString(kId));
    QCOMPARE(r.title, u"Weekly"_s);
    QCOMPARE(r.date, QDateTime(QDate(2024, 3, 5), QTime(14, 3, 27), Qt::UTC));
    QCOMPARE(r.duration, duration);
    QCOMPARE(r.status, RecordingStatus::completed);
    QCOMPARE(r.summary.has_value(), hasSummary);
    QCOMPARE(r.transcriptSegments.size(), 1);
    QCOMPARE(r.transcriptSegments[0].speaker.has_value(), hasSpeaker);
    QCOMPARE(r.transcriptSegments[0].timestamp, 3.25);
    QCOMPARE(r.participants.size(), 1);
    QCOMPARE(r.participants[0].name, u"Ada"_s);
    QVERIFY(r.participants[0].isDetectedByAI);
}

// The file as earlier versions read it and as the store reads it now: both take it or both refuse
// it, for the same reason where the reason is a record's.
void TestRecords::readersAgree_data()
{
    // Each row is a whole file; `reads` says whether both readers must take it.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("reads");

    const QJsonObject base = storedRecording();
    const auto one = [](const QJsonObject &o) { return listFile({o}); };
    // The base recording's text with one piece replaced, for forms a QJsonObject cannot hold.
    const QByteArray baseText = QJsonDocument(QJsonArray{base}).toJson(QJsonDocument::Compact);
    // QByteArray::replace changes every match, not just the first, so a searched piece has to be
    // one that occurs once in the base text; the Q_ASSERT works only in debug builds.
    const auto edited = [&baseText](const QByteArray &from, const QByteArray &to) {
        QByteArray text = baseText;
        Q_ASSERT(text.contains(from));
        return text.replace(from, to);
    };
    const auto withDuration = [&](const QByteArray &number) {
        return edited("\"duration\":75.5", "\"duration\":" + number);
    };
    // The outer list and the recording object are two levels, so depth - 2 extra brackets give a
    // total depth of `depth`: nested(1024) adds 1022 pairs and must read, nested(1025) must be
    // refused.
    const auto nested = [&](int depth) {
        return edited("\"title\":",
                      "\"future\":" + QByteArray(depth - 2, '[') + QByteArray(depth - 2, ']') + ",\"title\":");
    };

    QTest::newRow("complete") << one(base) << true;
    QTest::newRow("empty list") << QByteArray("[]") << true;
    QTest::newRow("two recordings") << listFile({base, withMember(base, u"title"_s, u"Two"_s)}) << true;
    QTest::newRow("summary null") << one(withMember(base, u"summary"_s, QJsonValue::Null)) << true;
    QTest::newRow("speaker missing") << one(withSegmentMember(base, u"speaker"_s, QJsonValue::Undefined)) << true;
    QTest::newRow("extra members of every kind")
        << one(withMember(base, u"future"_s,
                          QJsonObject{{u"a"_s, QJsonArray{1, QJsonObject{{u"b"_s, QJsonValue::Null}}}},
                                      {u"c"_s, true},
                                      {u"d"_s, u"x"_s}}))
        << true;
    QTest::newRow("lower-case uuid") << one(withMember(base, u"id"_s, kId.toLower())) << true;
    // The key spelt with an escape still counts as the title member, and escapes for a newline, a
    // surrogate pair and NUL must read as those characters.
    QTest::newRow("escaped key and text")
        << edited("\"title\":\"Weekly\"", R"("\u0074itle":"W\u00e9\n\ud83d\ude00\u0000")") << true;
    // JSON lets an escape stand for half of a surrogate pair; Qt's reader keeps it as it is.
    QTest::newRow("surrogates without partners")
        << edited("\"title\":\"Weekly\"", R"("title":"a\ud800b\udc00\ud800\u0041\udbff\udfff\ud800")") << true;
    QTest::newRow("surrogates without partners, other members")
        << edited("\"title\":", R"("future":["\udc00",{"\ud800":"x"}],"\ud800":1,"title":)") << true;
    // With a member twice, the last one counts: a bad first title reads, a bad last one does not,
    // and a broken first participants list is overridden by the good one after it.
    QTest::newRow("member twice, last reads")
        << edited("\"title\":\"Weekly\"", "\"title\":3,\"title\":\"Weekly\"") << true;
    QTest::newRow("member twice, last fails")
        << edited("\"title\":\"Weekly\"", "\"title\":\"Weekly\",\"title\":3") << false;
    QTest::newRow("list twice, first fails")
        << edited("\"participants\":", "\"participants\":[1],\"participants\":") << true;
    // A UTF-8 byte-order mark and blanks around the list are accepted.
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + baseText << true;
    QTest::newRow("blanks around") << " \r\n\t" + baseText + "\n \t" << true;
    QTest::newRow("integer duration") << withDuration("75") << true;
    // Numbers in exponent form, negative zero, integers too long for 64 bits and the smallest
    // subnormal are all valid durations.
    QTest::newRow("exponent duration") << withDuration("7.55E+1") << true;
    QTest::newRow("negative zero") << withDuration("-0") << true;
    QTest::newRow("integer beyond 64 bits") << withDuration("123456789012345678901234567890") << true;
    QTest::newRow("smallest denormal") << withDuration("5e-324") << true;
    QTest::newRow("nested 1024 deep") << nested(1024) << true;

    // Required lists must be there and be lists; texts, numbers and booleans must have their own
    // JSON type; status must match exactly; ids without braces; dates in whole seconds with a Z.
    QTest::newRow("participants missing") << one(withMember(base, u"participants"_s, QJsonValue::Undefined)) << false;
    QTest::newRow("segments missing") << one(withMember(base, u"transcriptSegments"_s, QJsonValue::Undefined)) << false;
    QTest::newRow("segments an object") << one(withMember(base, u"transcriptSegments"_s, QJsonObject())) << false;
    QTest::newRow("title null") << one(withMember(base, u"title"_s, QJsonValue::Null)) << false;
    QTest::newRow("title a number") << one(withMember(base, u"title"_s, 3)) << false;
    QTest::newRow("duration a string") << one(withMember(base, u"duration"_s, u"75"_s)) << false;
    QTest::newRow("status upper case") << one(withMember(base, u"status"_s, u"Completed"_s)) << false;
    QTest::newRow("status unknown") << one(withMember(base, u"status"_s, u"archived"_s)) << false;
    QTest::newRow("bad uuid") << one(withMember(base, u"id"_s, u"not-a-uuid"_s)) << false;
    QTest::newRow("uuid in braces") << one(withMember(base, u"id"_s, u"{"_s + kId + u"}"_s)) << false;
    QTest::newRow("date with fraction") << one(withMember(base, u"date"_s, u"2024-03-05T14:03:27.250Z"_s)) << false;
    QTest::newRow("date without zone") << one(withMember(base, u"date"_s, u"2024-03-05T14:03:27"_s)) << false;
    QTest::newRow("date only") << one(withMember(base, u"date"_s, u"2024-03-05"_s)) << false;
    QTest::newRow("segment text missing") << one(withSegmentMember(base, u"text"_s, QJsonValue::Undefined)) << false;
    QTest::newRow("segment speaker a number") << one(withSegmentMember(base, u"speaker"_s, 1)) << false;
    QTest::newRow("segment not an object") << one(withMember(base, u"transcriptSegments"_s, QJsonArray{3})) << false;
    QJsonObject badParticipant = base;
    badParticipant[u"participants"_s] =
        QJsonArray{QJsonObject{{u"id"_s, kId}, {u"name"_s, u"A"_s}, {u"isDetectedByAI"_s, 1}}};
    QTest::newRow("isDetectedByAI a number") << one(badParticipant) << false;
    QTest::newRow("recording not an object") << QByteArray("[1]") << false;
    // When several records are at fault, readersAgree compares the reported text, so the fault
    // reported must be the one the tree reader names.
    QTest::newRow("second recording fails") << listFile({base, withMember(base, u"title"_s, 3)}) << false;
    QTest::newRow("first of two failures")
        << listFile({withMember(base, u"status"_s, u"x"_s), withMember(base, u"id"_s, 3)}) << false;
    QTest::newRow("record fault before JSON fault") << listFile({withMember(base, u"title"_s, 3)}) + "x" << false;

    // Faults of the JSON itself: empty, not a list, cut short, trailing content, wrong commas, bad
    // strings, invalid UTF-8, numbers outside double range or in forms JSON does not allow, and
    // nesting one level too deep.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("blanks only") << QByteArray(" \n") << false;
    QTest::newRow("not JSON") << QByteArray("{oops") << false;
    QTest::newRow("not a list") << QByteArray("{}") << false;
    QTest::newRow("a number") << QByteArray("5") << false;
    QTest::newRow("cut short") << baseText.left(baseText.size() / 2) << false;
    QTest::newRow("list not closed") << baseText.chopped(1) << false;
    QTest::newRow("text after the list") << baseText + " x" << false;
    QTest::newRow("two lists") << baseText + "[]" << false;
    QTest::newRow("NUL after the list") << baseText + QByteArray(1, '\0') << false;
    QTest::newRow("comma missing") << edited(",\"title\"", " \"title\"") << false;
    QTest::newRow("comma after last member") << edited("\"title\":\"Weekly\"", "\"title\":\"Weekly\",") << false;
    QTest::newRow("comma after last recording") << "[" + baseText.mid(1).chopped(1) + ",]" << false;
    QTest::newRow("key not a string") << edited("\"title\":", "1:") << false;
    QTest::newRow("text not closed") << edited("\"Weekly\"", "\"Weekly") << false;
    QTest::newRow("surrogate escape cut short") << edited("\"Weekly\"", R"("\ud800\ud8")") << false;
    QTest::newRow("invalid UTF-8") << edited("Weekly", "\xCE\xBA\xE1") << false;
    QTest::newRow("overlong UTF-8") << edited("Weekly", "\xC0\xAF") << false;
    QTest::newRow("surrogate in UTF-8") << edited("Weekly", "\xED\xA0\x80") << false;
    QTest::newRow("duration too large") << withDuration("1e400") << false;
    QTest::newRow("duration too small") << withDuration("1e-400") << false;
    QTest::newRow("leading zero") << withDuration("075") << false;
    QTest::newRow("plus sign") << withDuration("+75") << false;
    QTest::newRow("exponent without digits") << withDuration("75e") << false;
    QTest::newRow("minus alone") << withDuration("-") << false;
    QTest::newRow("NaN") << withDuration("NaN") << false;
    QTest::newRow("TRUE") << edited("true", "TRUE") << false;
    QTest::newRow("null misspelt in extra member") << edited("\"title\":", "\"future\":nul,\"title\":") << false;
    QTest::newRow("broken extra member") << edited("\"title\":", "\"future\":[1,tru],\"title\":") << false;
    QTest::newRow("bad number in extra member") << edited("\"title\":", "\"future\":{\"a\":01},\"title\":") << false;
    QTest::newRow("nested 1025 deep") << nested(1025) << false;

    // A long list is read in pieces, cut where one recording ends and the next begins.
    const QByteArray longList = *recordjson::encodeRecordings(generatedLibrary(1200, 7), nullptr);
    // A QVERIFY in a _data slot fails the data slot, so every row below relies on the list being
    // over 1 MiB.
    QVERIFY(longList.size() > 1024 * 1024);
    // Searches from a fraction of the file's size and changes only the first match after it; 0.9
    // on a 2,000,000-byte list starts the search at byte 1,800,000.
    const auto spoiled = [&longList](double where, const QByteArray &from, const QByteArray &to) {
        QByteArray text = longList;
        const qsizetype at = text.indexOf(from, qsizetype(where * double(text.size())));
        return text.replace(at, from.size(), to);
    };
    QTest::newRow("long list") << longList << true;
    // Every recording gets the text that separates two recordings in the store's layout, so cut
    // points found by that text fall inside recordings.
    QTest::newRow("long list, cuts inside recordings") << QByteArray(longList).replace(
        "        \"title\": ", "        \"future\": [{},\n    {}],\n        \"title\": ")
                                                       << true;
    QTest::newRow("long list, late record fault") << spoiled(0.9, "\"status\": \"", "\"status\": \"x") << false;
    // The second edit turns the first title into the number 1 followed by a new member holding the
    // old title text, so the JSON stays valid; the offset from longList is still right because the
    // first edit lies later in the file and does not move earlier bytes.
    QTest::newRow("long list, first of two record faults")
        << spoiled(0.8, "\"id\": \"", "\"id\": \"x")
               .replace(longList.indexOf("\"title\": \""), 10, "\"title\": 1, \"x\": \"")
        << false;
    // Drops a comma from 70% on, a JSON fault far after the record fault at the first title.
    QTest::newRow("long list, JSON fault after a record fault")
        << spoiled(0.7, "},", "}").replace(longList.indexOf("\"title\": \""), 10, "\"title\": 1, \"x\": \"") << false;
    QTest::newRow("long list cut short") << longList.left(longList.size() * 2 / 3) << false;
    // Laid out by other hands: a fault that misleads the search for the entries' bounds (a quote or
    // a bracket too many) leaves cuts that are none, and these are caught.
    const QByteArray minified = relaid(longList, JsonLayout::minified());
    const auto spoiledMinified = [&minified](double where, const QByteArray &from, const QByteArray &to) {
        QByteArray text = minified;
        const qsizetype at = text.indexOf(from, qsizetype(where * double(text.size())));
        return text.replace(at, from.size(), to);
    };
    QTest::newRow("minified long list") << minified << true;
    QTest::newRow("minified long list, late record fault")
        << spoiledMinified(0.9, "\"status\":\"", "\"status\":\"x") << false;
    // An extra quote or bracket moves where strings or nesting seem to end for everything after
    // it; a read in pieces must still refuse the file.
    QTest::newRow("minified long list, a quote too many")
        << spoiledMinified(0.2, "\"title\":\"", "\"title\":\"\"") << false;
    QTest::newRow("minified long list, a bracket too many")
        << spoiledMinified(0.3, "\"participants\":[", "\"participants\":[[") << false;
    QTest::newRow("minified long list, a bracket too few")
        << spoiledMinified(0.3, "\"participants\":[", "\"participants\":") << false;
    QTest::newRow("minified long list, a comma too many") << spoiledMinified(0.6, "},{", "},,{") << false;
    // The last recording's summary holds 1.2 million characters, so the last entry is longer than
    // a thread's share of the list.
    QList<Recording> longLast = generatedLibrary(1200, 7);
    longLast.last().summary = QString(1200000, u'x');
    const QByteArray endsLong = relaid(*recordjson::encodeRecordings(longLast, nullptr), JsonLayout::minified());
    QTest::newRow("minified long list, a long last entry") << endsLong << true;
    // Drops the last byte and ends with a comma instead, which both readers must refuse.
    QTest::newRow("minified long list, a long last entry, a comma for the end") << endsLong.chopped(1) + "," << false;
}

void TestRecords::readersAgree()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, reads);
    // The tree reader is the reference; both reads are run even when the row expects a refusal.
    const Verdict tree = verdict([&] { return readRecordingsThroughTree(file); });
    const Verdict ours = verdict([&] { return recordjson::decodeRecordings(file); });
    // The reader's error text is the failure message, so a refusal that should not happen shows
    // its reason.
    QVERIFY2(tree.recordings.has_value() == reads, qPrintable(tree.error));
    QVERIFY2(ours.recordings.has_value() == reads, qPrintable(ours.error));
    if (reads) {
        // Compared through `fields` so a difference names the field and recording.
        QCOMPARE(fields(*ours.recordings), fields(*tree.recordings));
    } else {
        QVERIFY(!ours.error.isEmpty());
        // Qt's own texts for faults of the JSON are not this reader's; a record's are the same.
        const bool aboutARecord = tree.error.startsWith(u"member \""_s) || tree.error.endsWith(u" is not an object"_s)
            || tree.error == u"the file holds no list"_s;
        if (aboutARecord)
            QCOMPARE(ours.error, tree.error);
        else
            QVERIFY2(!ours.error.startsWith(u"member \""_s), qPrintable(ours.error));
    }
}

// Qt's parser also took a few texts that are not JSON. No version of this system wrote them, and
// the store's reader refuses them: such a file is set aside whole, like any other it cannot read.
void TestRecords::textOutsideJsonIsRefused_data()
{
    // Each text is put in as the value of an extra member, a place where either reader only has to
    // check the JSON.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("raw control character") << QByteArray("\"a\x01z\"");
    QTest::newRow("unknown escape") << QByteArray("\"a\\xz\"");
    QTest::newRow("unknown escape after a surrogate") << QByteArray("\"a\\ud800\\xz\"");
    QTest::newRow("raw control character after a surrogate") << QByteArray("\"a\\ud800\x01z\"");
    QTest::newRow("number without integer part") << QByteArray(".5");
    QTest::newRow("number without fraction digits") << QByteArray("1.");
}

void TestRecords::textOutsideJsonIsRefused()
{
    QFETCH(QByteArray, text);
    // storedRecording has one title key, so the value goes in once, as a member just ahead of the
    // title.
    const QByteArray file = listFile({storedRecording()}).replace("\"title\"", "\"future\": " + text + ", \"title\"");
    // The tree reader takes the file and the store's reader throws, the one case where the two
    // readers are meant to differ.
    QVERIFY(verdict([&] { return readRecordingsThroughTree(file); }).recordings);
    QVERIFY_THROWS_EXCEPTION(RecordDecodingError, recordjson::decodeRecordings(file));
}

void TestRecords::writesStoredForm()
{
    // A lower-case id, a date two hours ahead of UTC with 900 ms, no summary, no participants and
    // one segment without a speaker and one with an empty speaker.
    Recording r{.id = QUuid::fromString(kId.toLower()),
                .title = u"T"_s,
                .date = QDateTime(QDate(2024, 3, 5), QTime(16, 3, 27, 900), QTimeZone(7200)),
                .audioFileName = u"a.m4a"_s,
                .transcriptSegments = {TranscriptSegment{.timestamp = 1, .text = u"x"_s},
                                       TranscriptSegment{.timestamp = 2, .text = u"y"_s, .speaker = u""_s}}};
    const QJsonObject o = storedForm(r);
    // QJsonObject keeps keys in sorted order; the list shows that summary is left out when absent
    // and that participants is written even when empty.
    QCOMPARE(o.keys(),
             (QStringList{u"audioFileName"_s, u"date"_s, u"duration"_s, u"id"_s, u"participants"_s, u"status"_s,
                          u"title"_s, u"transcriptSegments"_s}));
    QCOMPARE(o[u"id"_s].toString(), kId);
    // Converted to UTC and cut to the whole second: 900 ms are dropped, not rounded up to the next
    // second.
    QCOMPARE(o[u"date"_s].toString(), u"2024-03-05T14:03:27Z"_s);
    QCOMPARE(o[u"status"_s].toString(), u"recording"_s);
    QCOMPARE(o[u"participants"_s].toArray().size(), 0);
    const QJsonArray segs = o[u"transcriptSegments"_s].toArray();
    // An absent speaker leaves out the member, while an empty one is written as an empty text.
    QVERIFY(!segs[0].toObject().contains(u"speaker"_s));
    QCOMPARE(segs[1].toObject()[u"speaker"_s].toString(), QString());
    // A segment id made by default is written in upper case too.
    QCOMPARE(segs[0].toObject()[u"id"_s].toString(), segs[0].toObject()[u"id"_s].toString().toUpper());
}

void TestRecords::writeReadRoundTripDropsFractionOfSecond()
{
    // 678 ms on the date are dropped on write, so the read-back date is the whole second below.
    Recording r{.title = u"T"_s,
                .date = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678), Qt::UTC),
                .duration = 12.5,
                .summary = u"S"_s,
                .participants = {Participant{.name = u"Bo"_s}}};
    const Recording back = readOne(storedForm(r));
    QCOMPARE(back.date, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QCOMPARE(back.id, r.id);
    QCOMPARE(back.summary, r.summary);
    QCOMPARE(back.participants, r.participants);
    QCOMPARE(back.duration, 12.5);
}

// The file was written by the writer of earlier versions: written again it is the same to the
// byte, and both readers take it to the same records.
void TestRecords::storedFormIsKeptByteForByte()
{
    // QFINDTESTDATA finds the data file next to the test sources.
    QFile file(QFINDTESTDATA("data/stored-form.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    const QList<Recording> library = storedFormLibrary();
    // The encoded library is compared as an optional, so a failed encode also fails the check.
    QCOMPARE(recordjson::encodeRecordings(library, nullptr), std::optional(stored));
    QCOMPARE(fields(recordjson::decodeRecordings(stored)), fields(library));
    QCOMPARE(fields(readRecordingsThroughTree(stored)), fields(library));
}

void TestRecords::generatedLibraryRoundTrip()
{
    // A fixed seed; the readback is checked with both readers and written once more.
    const QList<Recording> library = generatedLibrary(60, 16022);
    const auto bytes = recordjson::encodeRecordings(library, nullptr);
    QVERIFY(bytes);
    const QList<Recording> back = recordjson::decodeRecordings(*bytes);
    // Dates are stored to the second, as generated.
    QCOMPARE(fields(back), fields(library));
    QCOMPARE(fields(readRecordingsThroughTree(*bytes)), fields(library));
    // Writing what was read gives the same bytes, so reading and writing again does not change the
    // file.
    QCOMPARE(recordjson::encodeRecordings(back, nullptr), bytes);
}

// A process kept to a few cores (taskset, a container's CPU set) reads a long list on as many
// threads as it may run at once, however many the machine has.
void TestRecords::longListReadsOnTheCoresItMayUse_data()
{
    // The expected thread count for each number of allowed cores; the rows fix the values
    // readerThreads must give.
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("threads");
    QTest::newRow("one core") << 1 << 1;
    QTest::newRow("two cores: one more thread") << 2 << 2;
    QTest::newRow("three cores") << 3 << 2;
    QTest::newRow("five cores") << 5 << 4;
}

void TestRecords::longListReadsOnTheCoresItMayUse()
{
    QFETCH(int, cores);
    QFETCH(int, threads);
    // With pid 0 the affinity calls act on the calling thread.
    cpu_set_t allowed;
    QCOMPARE(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < cores)
        QSKIP("this machine lets the test use fewer cores");
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    // Takes the first `cores` CPUs of the allowed set, counting only allowed ones.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &fewer);
            ++taken;
        }
    }
    QCOMPARE(sched_setaffinity(0, sizeof fewer, &fewer), 0);
    // Restores the whole set when the slot returns, failed check included, so later slots are not
    // held to fewer cores.
    const auto restore = qScopeGuard([&allowed] { sched_setaffinity(0, sizeof allowed, &allowed); });

    QCOMPARE(recordjson::readerThreads(), threads);
    const QList<Recording> library = generatedLibrary(1200, 31);
    const QByteArray bytes = *recordjson::encodeRecordings(library, nullptr);
    // A read in pieces is expected just when more than one thread is available for this size.
    QCOMPARE(recordjson::readsOnSeveralThreads(bytes.size()), threads > 1);
    QCOMPARE(fields(recordjson::decodeRecordings(bytes)), fields(library));
}

// The head of a long list, shown while the rest is read, is its first recordings exactly as the
// whole read takes them, whatever the list's layout; where it does not read by itself, or the list
// is short, there is none and the whole read decides.
void TestRecords::headIsTheListsFirstRecordings_data()
{
    // `count` is the number of recordings asked for.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("count");
    // How many recordings the head holds: `count` where it reads, none where it does not.
    QTest::addColumn<int>("held");

    const QList<Recording> library = generatedLibrary(1200, 43);
    const QByteArray longList = *recordjson::encodeRecordings(library, nullptr);
    QVERIFY(longList.size() > 1024 * 1024);
    // Puts an x before the first status value after `where`: 11 bytes become 12, making a status
    // unknown; 0 spoils the first recording, inside the head.
    const auto spoiled = [&longList](double where) {
        QByteArray text = longList;
        const qsizetype at = text.indexOf("\"status\": \"", qsizetype(where * double(text.size())));
        return text.replace(at, 11, "\"status\": \"x");
    };
    // Each recording holds the store's layout between two recordings once more, ahead of its title.
    const QByteArray cutInside =
        QByteArray(longList).replace("        \"title\": ", "        \"future\": [{},\n    {}],\n        \"title\": ");

    // A head needs a list longer than the head: 1200 asked of 1200, or 5 asked of a 20-recording
    // list, give none.
    QTest::newRow("long list") << longList << 20 << 20;
    QTest::newRow("one recording") << longList << 1 << 1;
    QTest::newRow("byte-order mark ahead") << "\xEF\xBB\xBF" + longList << 20 << 20;
    QTest::newRow("a fault after the head") << spoiled(0.5) << 20 << 20;
    QTest::newRow("a fault in the head") << spoiled(0) << 20 << 0;
    QTest::newRow("no more recordings than the head") << longList << 1200 << 0;
    QTest::newRow("short list") << *recordjson::encodeRecordings(library.first(20), nullptr) << 5 << 0;
    QTest::newRow("the store's layout inside recordings") << cutInside << 20 << 20;
}

void TestRecords::headIsTheListsFirstRecordings()
{
    QFETCH(QByteArray, text);
    QFETCH(int, count);
    QFETCH(int, held);
    // The head of `count` recordings, or none where it does not read by itself.
    const QList<Recording> head = recordjson::decodeHead(text, count);
    QCOMPARE(head.size(), held);
    // The whole read of the same text, the fault after the head mended.
    QByteArray whole = text;
    // Replaces the 12 spoiled bytes with the 11 they were, so the whole read of the repaired list
    // can give the reference for the head.
    if (const qsizetype fault = whole.indexOf("\"status\": \"x"); fault >= 0)
        whole.replace(fault, 12, "\"status\": \"");
    // first(held) gives the whole read's first recordings, or none when the head was empty.
    QCOMPARE(fields(head), fields(recordjson::decodeRecordings(whole).first(held)));
}

// A long list laid out by other hands than the store's (an editor, a script, another tool) reads
// as one in the store's own layout does: on every thread there is to read it, to the records a
// read in one piece takes, and its head shows ahead of it. The entries are told apart by the
// JSON's structure: texts that hold what looks like the list's structure part nothing.
void TestRecords::anyLayoutReadsOnEveryThreadAndShowsItsHead_data()
{
    QTest::addColumn<QByteArray>("text");

    // Recordings whose texts hold lookalikes, over 1 MiB when stored, so each layout is read in
    // pieces.
    const QByteArray stored = *recordjson::encodeRecordings(libraryOfLookalikes(59), nullptr);
    QVERIFY(stored.size() > 1024 * 1024);
    // Every recording holds lists and objects of its own, laid out as the list is.
    const QByteArray nested = QByteArray(stored).replace(
        "        \"title\": ", "        \"future\": [{}, {\"a\": [[], {}]},\n    {}, \"},\"],\n        \"title\": ");

    QTest::newRow("the store's own") << stored;
    QTest::newRow("indented by two spaces") << relaid(stored, JsonLayout::twoSpaces());
    QTest::newRow("indented by tabs") << relaid(stored, JsonLayout::tabs());
    QTest::newRow("lines ending in CRLF") << relaid(stored, JsonLayout::crlf());
    QTest::newRow("minified") << relaid(stored, JsonLayout::minified());
    QTest::newRow("byte-order mark, minified") << "\xEF\xBB\xBF" + relaid(stored, JsonLayout::minified());
    QTest::newRow("nested lists, the store's own") << nested;
    QTest::newRow("nested lists, minified") << relaid(nested, JsonLayout::minified());
    QTest::newRow("nested lists, two spaces") << relaid(nested, JsonLayout::twoSpaces());
    // Entries longer than what a thread reads at once, one of them the first.
    QList<Recording> longer = libraryOfLookalikes(61);
    // Five recordings, the first and the last among them, get summaries of about 300,000
    // characters, each a little different in length.
    for (const int i : {0, 400, 600, 800, 1198})
        longer[i].summary = QString(300000 + i, u'x');
    const QByteArray longerText = *recordjson::encodeRecordings(longer, nullptr);
    QTest::newRow("long entries") << longerText;
    QTest::newRow("long entries, minified") << relaid(longerText, JsonLayout::minified());
}

void TestRecords::anyLayoutReadsOnEveryThreadAndShowsItsHead()
{
    QFETCH(QByteArray, text);
    // The tree reader reads in one piece and is the reference; every row must give all 1200
    // recordings.
    const QList<Recording> inOnePiece = readRecordingsThroughTree(text);
    QCOMPARE(inOnePiece.size(), 1200);
    int threads = 0;
    // The thread count reported must be every thread readerThreads allows, whatever the layout.
    QCOMPARE(fields(recordjson::decodeRecordings(text, &threads)), fields(inOnePiece));
    QCOMPARE(threads, recordjson::readerThreads());
    // Heads of one, twenty and all but one recording must match the first recordings of the whole
    // read.
    for (const int count : {1, 20, 1199}) {
        const QList<Recording> head = recordjson::decodeHead(text, count);
        QCOMPARE(fields(head), fields(inOnePiece.first(count)));
    }
    // The head of a list read only as far as its first entries.
    const qsizetype length = recordjson::headLength(text, 20);
    QVERIFY(length > 0);
    QCOMPARE(recordjson::headLength(text.first(length), 20), -1);
    QCOMPARE(fields(recordjson::decodeHead(text.first(length + 1), 20, text.size())), fields(inOnePiece.first(20)));
}

// The stored form of any text and number is the one the earlier writer made from
// QString::toUtf8 and QByteArray::number, every magnitude and whole numbers beyond 2^53
// included; a surrogate without its partner, which has no UTF-8 form, is written as its escape.
void TestRecords::writerKeepsQtsTextAndNumberForms()
{
    QRandomGenerator rng(22);
    // Takes the text after the duration key (12 bytes) up to the next comma, and the title after
    // its key (9 bytes) up to a comma and line break, which a title's own text cannot hold since
    // its line breaks are escaped.
    const auto stored = [](const Recording &r) {
        const QByteArray bytes = *recordjson::encodeRecordings({r}, nullptr);
        const qsizetype from = bytes.indexOf("\"duration\": ") + 12;
        const qsizetype title = bytes.indexOf("\"title\": ") + 9;
        return std::pair(bytes.mid(from, bytes.indexOf(',', from) - from),
                         bytes.mid(title, bytes.indexOf(",\n", title) - title));
    };
    for (int i = 0; i < 5000; ++i) {
        QString text;
        for (int n = rng.bounded(8); n > 0; --n) {
            // One unit in four is ASCII, the others any 16-bit value, so lone surrogates, pairs
            // and control characters all occur.
            const char16_t unit = rng.bounded(4) == 0 ? char16_t(rng.bounded(0x80)) : char16_t(rng.bounded(0x10000));
            text += QChar(unit);
        }
        // Random bits as a double cover every exponent; non-finite values and every third case
        // become a 53-bit integer scaled by 2^-60 to 2^79, negative when i is even.
        quint64 bits = rng.generate64();
        double number;
        std::memcpy(&number, &bits, sizeof number);
        if (!std::isfinite(number) || i % 3 == 0)
            number = std::ldexp(double(rng.generate64() >> 11), rng.bounded(-60, 80)) * (i % 2 ? 1 : -1);

        // Builds the expected text the way the earlier writer made it, unit by unit.
        QByteArray escaped = "\"";
        for (qsizetype at = 0; at < text.size(); ++at) {
            const QChar unit = text.at(at);
            const bool pair = unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
            if (unit.isSurrogate() && !pair) {
                escaped += "\\u" + QByteArray::number(unit.unicode(), 16);
                continue;
            }
            // A pair is turned to UTF-8 together and the loop skips its second unit.
            const QByteArray utf8 = QStringView(text).sliced(at, pair ? 2 : 1).toUtf8();
            at += pair ? 1 : 0;
            for (const char c : utf8) {
                switch (c) {
                case '"':
                    escaped += "\\\"";
                    break;
                case '\\':
                    escaped += "\\\\";
                    break;
                case '\n':
                    escaped += "\\n";
                    break;
                case '\r':
                    escaped += "\\r";
                    break;
                case '\t':
                    escaped += "\\t";
                    break;
                case '\b':
                    escaped += "\\b";
                    break;
                case '\f':
                    escaped += "\\f";
                    break;
                default:
                    escaped += uchar(c) < 0x20
                        ? QByteArray("\\u00") + QByteArray::number(uchar(c), 16).rightJustified(2, '0')
                        : QByteArray(1, c);
                }
            }
        }
        escaped += '"';
        // Whole numbers below 2^53 in size are written as integers, so 75.0 gives 75, and a
        // negative zero gives 0; the others use the shortest 'g' form, so 75.5 stays 75.5.
        const bool whole = std::trunc(number) == number && std::fabs(number) < 9007199254740992.0;
        const QByteArray expectedNumber = whole ? QByteArray::number(qint64(number))
                                                : QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
        const auto [writtenNumber, writtenTitle] = stored(Recording{.title = text, .duration = number});
        QCOMPARE(writtenNumber, expectedNumber);
        QCOMPARE(writtenTitle, escaped);
    }
}

void TestRecords::encodedTextAndNumbersReadBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    // Each row stores one text in every text field and one number in duration and timestamp.
    QTest::newRow("plain") << u"Weekly"_s << 75.0;
    QTest::newRow("quotes and backslash") << u"say \"hi\" \\ bye"_s << 75.5;
    QTest::newRow("control characters") << u"a\nb\tc\rd\u0001e\u001f"_s << 0.1;
    QTest::newRow("unicode") << u"Grüße \u2013 \U0001F600 \u4F1A\u8B70"_s << 1e-7;
    QTest::newRow("large") << u""_s << 123456789012.25;
    QTest::newRow("negative") << u"-"_s << -3.0;
}

void TestRecords::encodedTextAndNumbersReadBack()
{
    QFETCH(QString, text);
    QFETCH(double, number);
    Recording r{.title = text,
                .duration = number,
                .audioFileName = text,
                .summary = text,
                .participants = {Participant{.name = text}}};
    r.transcriptSegments = {TranscriptSegment{.timestamp = number, .text = text, .speaker = text}};
    QString problem;
    // Two copies are written and the second read back, so a fault where one recording ends and the
    // next begins would show.
    const auto bytes = recordjson::encodeRecordings({r, r}, &problem);
    QVERIFY(bytes);
    QJsonParseError error;
    // Qt's parser must also accept the output as valid JSON holding two recordings.
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.array().size(), 2);
    const Recording back = recordjson::decodeRecordings(*bytes).at(1);
    QCOMPARE(back.title, text);
    QCOMPARE(back.summary, std::optional<QString>(text));
    QCOMPARE(back.duration, number);
    QCOMPARE(back.participants[0].name, text);
    QCOMPARE(back.transcriptSegments[0].text, text);
    QCOMPARE(back.transcriptSegments[0].speaker, std::optional<QString>(text));
    QCOMPARE(back.transcriptSegments[0].timestamp, number);
}

void TestRecords::timeTexts_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("timestamp");
    QTest::addColumn<QString>("duration");
    // Timestamps are minutes and seconds with no cap on minutes; durations add hours from one hour
    // on; seconds are cut, not rounded (59.9 gives 00:59); NaN, infinity and 1e300 give 00:00.
    QTest::newRow("zero") << 0.0 << u"00:00"_s << u"00:00"_s;
    QTest::newRow("59.9") << 59.9 << u"00:59"_s << u"00:59"_s;
    QTest::newRow("75") << 75.0 << u"01:15"_s << u"01:15"_s;
    QTest::newRow("hour less 0.01") << 3599.99 << u"59:59"_s << u"59:59"_s;
    QTest::newRow("one hour") << 3600.0 << u"60:00"_s << u"1:00:00"_s;
    QTest::newRow("62:05.9") << 3725.9 << u"62:05"_s << u"1:02:05"_s;
    QTest::newRow("ten hours") << 36000.0 << u"600:00"_s << u"10:00:00"_s;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << u"00:00"_s << u"00:00"_s;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << u"00:00"_s << u"00:00"_s;
    QTest::newRow("beyond 64 bits") << 1e300 << u"00:00"_s << u"00:00"_s;
}

void TestRecords::timeTexts()
{
    QFETCH(double, seconds);
    QFETCH(QString, timestamp);
    QFETCH(QString, duration);
    QCOMPARE((TranscriptSegment{.timestamp = seconds, .text = {}}).formattedTimestamp(), timestamp);
    QCOMPARE((Recording{.duration = seconds}).formattedDuration(), duration);
}

void TestRecords::fullTranscript()
{
    // A recording without segments gives an empty transcript.
    Recording r;
    QCOMPARE(r.fullTranscript(), QString());
    r.transcriptSegments = {TranscriptSegment{.timestamp = 3725.9, .text = u"first"_s},
                            TranscriptSegment{.timestamp = 5, .text = u"two\nlines"_s, .speaker = u"Ann"_s},
                            TranscriptSegment{.timestamp = 6, .text = u"x"_s, .speaker = u""_s}};
    // One line per segment, with the time in brackets and the speaker in brackets when present,
    // even when empty; lines join with a line break and a segment's own line breaks stay.
    QCOMPARE(r.fullTranscript(), u"[62:05] first\n[00:05] [Ann] two\nlines\n[00:06] [] x"_s);
}

void TestRecords::formattedDateFollowsSystemLocale()
{
    // A local-time date; only the year and month digits are checked, since the order and form
    // depend on the locale.
    const Recording r{.date = QDateTime(QDate(2024, 3, 5), QTime(14, 3, 27))};
    const QString text = r.formattedDate();
    QVERIFY2(text.contains(u"2024"_s), qPrintable(text));
    QVERIFY2(text.contains(u"03"_s) || text.contains(u"3"_s), qPrintable(text));
}

void TestRecords::participantsEquality()
{
    // Equal participants must hash equally; a change to isDetectedByAI breaks equality.
    const Participant a{.name = u"Ann"_s};
    Participant b = a;
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    b.isDetectedByAI = true;
    QVERIFY(a != b);
    // A participant made anew with the same name is not equal, since its default id differs.
    QVERIFY(a != (Participant{.name = u"Ann"_s}));
}

void TestRecords::defaults()
{
    // A default recording has a new random UUID, the recording status, no summary and a date
    // within five seconds of now.
    const Recording r;
    QVERIFY(!r.id.isNull());
    QCOMPARE(r.id.version(), QUuid::Random);
    QCOMPARE(r.status, RecordingStatus::recording);
    QVERIFY(!r.summary);
    QVERIFY(qAbs(r.date.secsTo(QDateTime::currentDateTime())) < 5);
    QVERIFY(r.id != Recording().id);
}

void TestRecords::trimsOnlySpacesAndTabs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    // Spaces, tabs, no-break and ideographic spaces are trimmed at both ends; inner blanks, line
    // breaks and a vertical tab stay; a text of blanks alone trims to empty.
    QTest::newRow("blanks and tabs") << u" \t Ann\t "_s << u"Ann"_s;
    QTest::newRow("inner kept") << u" A  B "_s << u"A  B"_s;
    QTest::newRow("no-break and ideographic space") << u"\u00A0Ann\u3000"_s << u"Ann"_s;
    QTest::newRow("line breaks stay") << u"\nAnn\r"_s << u"\nAnn\r"_s;
    QTest::newRow("vertical tab stays") << u"\vAnn"_s << u"\vAnn"_s;
    QTest::newRow("only blanks") << u" \t "_s << QString();
}

void TestRecords::trimsOnlySpacesAndTabs()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    // Each row checks only the trimmed result of trimSpacesAndTabs.
    QCOMPARE(trimSpacesAndTabs(text), trimmed);
}

VANTRELL_TEST_MAIN(TestRecords)
#include "tst_records.moc"
