#include "TestEnvironment.h"

#include "model/RecordDecodingError.h"
#include "model/RecordJson.h"
#include "model/Recording.h"
#include "model/RecordingStatus.h"
#include "model/TextTrim.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kId = u"0B6D2F58-2C6E-4C4B-9C85-6A4C1E6F1D2A"_s;

// A stored recording object with one segment and one participant; `edit` changes it.
QJsonObject storedRecording()
{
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
    })").object();
}

QJsonObject withSegmentMember(QJsonObject o, const QString &key, const QJsonValue &v)
{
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
    const auto bytes = recordjson::encodeRecordings({r}, nullptr);
    return bytes ? QJsonDocument::fromJson(*bytes).array().at(0).toObject() : QJsonObject();
}

QJsonObject withMember(QJsonObject o, const QString &key, const QJsonValue &v)
{
    if (v.isUndefined())
        o.remove(key);
    else
        o[key] = v;
    return o;
}

// A small library in every form the store writes: texts that need escapes, characters outside
// the BMP, whole and fractional numbers, every status, absent and empty optional members.
QList<Recording> storedFormLibrary()
{
    const auto id = [](const char *text) { return QUuid::fromString(QLatin1String(text)); };
    const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    return {
        Recording{.id = id("0B6D2F58-2C6E-4C4B-9C85-6A4C1E6F1D2A"),
                  .title = u"Weekly \"sync\" \\ Grüße – \U0001F600 会議"_s,
                  .date = utc(2024, 3, 5, 14, 3, 27),
                  .duration = 3599.99,
                  .audioFileName = u"meeting_2024-03-05_14-03-27.m4a"_s,
                  .status = RecordingStatus::completed,
                  .transcriptSegments = {
                      TranscriptSegment{.id = id("1A2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"), .timestamp = 0,
                                        .text = u"Hello there"_s},
                      TranscriptSegment{.id = id("2A2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"), .timestamp = 62.5,
                                        .text = u"tab\there\nline\r\b\f\u0001\u001f\u007f end"_s, .speaker = u""_s},
                      TranscriptSegment{.id = id("3a2b3c4d-5e6f-4a8b-9c0d-1e2f3a4b5c6d"), .timestamp = 1e-7,
                                        .text = u"/ slash </script>"_s, .speaker = u"S1"_s},
                      TranscriptSegment{.id = id("4A2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"),
                                        .timestamp = 123456789012.25, .text = u""_s}},
                  .summary = u"Line 1\nLine 2\t<b>bold</b> & more"_s,
                  .participants = {Participant{.id = id("5F2C3E1A-7B9D-4E2F-8A1B-3C4D5E6F7A8B"),
                                               .name = u"Ann"_s, .isDetectedByAI = true},
                                   Participant{.id = id("6F2C3E1A-7B9D-4E2F-8A1B-3C4D5E6F7A8B"),
                                               .name = u"Bo \"B\" Ünal"_s}}},
        Recording{.id = id("7B6D2F58-2C6E-4C4B-9C85-6A4C1E6F1D2A"), .title = u""_s,
                  .date = utc(1999, 12, 31, 23, 59, 59), .duration = 0, .audioFileName = u""_s,
                  .status = RecordingStatus::recording},
        Recording{.id = id("8B6D2F58-2C6E-4C4B-9C85-6A4C1E6F1D2A"), .title = u"Failed"_s,
                  .date = utc(2030, 1, 1, 0, 0, 0), .duration = -3,
                  .audioFileName = u"meeting_2030-01-01_00-00-00_2.m4a"_s,
                  .status = RecordingStatus::failed,
                  .transcriptSegments = {TranscriptSegment{.id = id("9A2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"),
                                                           .timestamp = 1e21, .text = u"far"_s},
                                         TranscriptSegment{.id = id("AA2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"),
                                                           .timestamp = 0.1, .text = u"near"_s},
                                         TranscriptSegment{.id = id("AB2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"),
                                                           .timestamp = 0.0001, .text = u"a"_s},
                                         TranscriptSegment{.id = id("AC2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"),
                                                           .timestamp = 1.5e-5, .text = u"b"_s},
                                         TranscriptSegment{.id = id("AD2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"),
                                                           .timestamp = 123456.789, .text = u"c"_s},
                                         TranscriptSegment{.id = id("AE2B3C4D-5E6F-4A8B-9C0D-1E2F3A4B5C6D"),
                                                           .timestamp = -2.5e-300, .text = u"d"_s}},
                  .summary = u""_s},
        Recording{.id = id("CB6D2F58-2C6E-4C4B-9C85-6A4C1E6F1D2A"), .title = u"Transcribing"_s,
                  .date = utc(2024, 2, 29, 12, 0, 0), .duration = 75, .audioFileName = u"t.m4a"_s,
                  .status = RecordingStatus::transcribing,
                  .participants = {Participant{.id = id("DF2C3E1A-7B9D-4E2F-8A1B-3C4D5E6F7A8B"), .name = u""_s}}},
        Recording{.id = id("EB6D2F58-2C6E-4C4B-9C85-6A4C1E6F1D2A"), .title = u"Summarizing"_s,
                  .date = utc(2024, 2, 29, 12, 0, 1), .duration = 9007199254740993.0,
                  .audioFileName = u"s.m4a"_s, .status = RecordingStatus::summarizing,
                  .summary = u"x"_s},
    };
}
}

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void statusRawTexts_data();
    void statusRawTexts();
    void readsStoredForm_data();
    void readsStoredForm();
    void refusesBadForm_data();
    void refusesBadForm();
    void writesStoredForm();
    void writeReadRoundTripDropsFractionOfSecond();
    void storedFormIsKeptByteForByte();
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

void TestRecords::statusRawTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, reads);
    const auto status = recordingStatusFromRawValue(text);
    QCOMPARE(status.has_value(), reads);
    if (status)
        QCOMPARE(rawValue(*status), text);
}

void TestRecords::readsStoredForm_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<bool>("hasSummary");
    QTest::addColumn<bool>("hasSpeaker");
    QTest::addColumn<double>("duration");

    const QJsonObject base = storedRecording();
    QTest::newRow("complete") << base << true << true << 75.5;
    QTest::newRow("summary missing") << withMember(base, u"summary"_s, QJsonValue::Undefined) << false << true << 75.5;
    QTest::newRow("summary null") << withMember(base, u"summary"_s, QJsonValue::Null) << false << true << 75.5;
    QTest::newRow("speaker missing") << withSegmentMember(base, u"speaker"_s, QJsonValue::Undefined) << true << false << 75.5;
    QTest::newRow("speaker null") << withSegmentMember(base, u"speaker"_s, QJsonValue::Null) << true << false << 75.5;
    QTest::newRow("integer duration") << withMember(base, u"duration"_s, 75) << true << true << 75.0;
    QTest::newRow("extra member") << withMember(base, u"futureField"_s, u"x"_s) << true << true << 75.5;
    QTest::newRow("lower-case uuid") << withMember(base, u"id"_s, kId.toLower()) << true << true << 75.5;
    QTest::newRow("numeric zone offset") << withMember(base, u"date"_s, u"2024-03-05T16:03:27+02:00"_s) << true << true << 75.5;
}

void TestRecords::readsStoredForm()
{
    QFETCH(QJsonObject, object);
    QFETCH(bool, hasSummary);
    QFETCH(bool, hasSpeaker);
    QFETCH(double, duration);

    const Recording r = Recording::fromJson(object);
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

void TestRecords::refusesBadForm_data()
{
    QTest::addColumn<QJsonObject>("object");
    const QJsonObject base = storedRecording();
    QTest::newRow("participants missing") << withMember(base, u"participants"_s, QJsonValue::Undefined);
    QTest::newRow("segments missing") << withMember(base, u"transcriptSegments"_s, QJsonValue::Undefined);
    QTest::newRow("title null") << withMember(base, u"title"_s, QJsonValue::Null);
    QTest::newRow("title a number") << withMember(base, u"title"_s, 3);
    QTest::newRow("duration a string") << withMember(base, u"duration"_s, u"75"_s);
    QTest::newRow("status upper case") << withMember(base, u"status"_s, u"Completed"_s);
    QTest::newRow("status unknown") << withMember(base, u"status"_s, u"archived"_s);
    QTest::newRow("bad uuid") << withMember(base, u"id"_s, u"not-a-uuid"_s);
    QTest::newRow("uuid in braces") << withMember(base, u"id"_s, u"{"_s + kId + u"}"_s);
    QTest::newRow("date with fraction") << withMember(base, u"date"_s, u"2024-03-05T14:03:27.250Z"_s);
    QTest::newRow("date without zone") << withMember(base, u"date"_s, u"2024-03-05T14:03:27"_s);
    QTest::newRow("date only") << withMember(base, u"date"_s, u"2024-03-05"_s);
    QTest::newRow("segment text missing") << withSegmentMember(base, u"text"_s, QJsonValue::Undefined);
    QTest::newRow("segment speaker a number") << withSegmentMember(base, u"speaker"_s, 1);
    QJsonObject badParticipant = base;
    badParticipant[u"participants"_s] = QJsonArray{QJsonObject{{u"id"_s, kId}, {u"name"_s, u"A"_s}, {u"isDetectedByAI"_s, 1}}};
    QTest::newRow("isDetectedByAI a number") << badParticipant;
}

void TestRecords::refusesBadForm()
{
    QFETCH(QJsonObject, object);
    QVERIFY_THROWS_EXCEPTION(RecordDecodingError, Recording::fromJson(object));
}

void TestRecords::writesStoredForm()
{
    Recording r{.id = QUuid::fromString(kId.toLower()),
                .title = u"T"_s,
                .date = QDateTime(QDate(2024, 3, 5), QTime(16, 3, 27, 900), QTimeZone(7200)),
                .audioFileName = u"a.m4a"_s,
                .transcriptSegments = {TranscriptSegment{.timestamp = 1, .text = u"x"_s},
                                       TranscriptSegment{.timestamp = 2, .text = u"y"_s, .speaker = u""_s}}};
    const QJsonObject o = storedForm(r);
    QCOMPARE(o.keys(), (QStringList{u"audioFileName"_s, u"date"_s, u"duration"_s, u"id"_s, u"participants"_s,
                                    u"status"_s, u"title"_s, u"transcriptSegments"_s}));
    QCOMPARE(o[u"id"_s].toString(), kId);
    QCOMPARE(o[u"date"_s].toString(), u"2024-03-05T14:03:27Z"_s);
    QCOMPARE(o[u"status"_s].toString(), u"recording"_s);
    QCOMPARE(o[u"participants"_s].toArray().size(), 0);
    const QJsonArray segs = o[u"transcriptSegments"_s].toArray();
    QVERIFY(!segs[0].toObject().contains(u"speaker"_s));
    QCOMPARE(segs[1].toObject()[u"speaker"_s].toString(), QString());
    QCOMPARE(segs[0].toObject()[u"id"_s].toString(), segs[0].toObject()[u"id"_s].toString().toUpper());

}

void TestRecords::writeReadRoundTripDropsFractionOfSecond()
{
    Recording r{.title = u"T"_s,
                .date = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678), Qt::UTC),
                .duration = 12.5,
                .summary = u"S"_s,
                .participants = {Participant{.name = u"Bo"_s}}};
    const Recording back = Recording::fromJson(storedForm(r));
    QCOMPARE(back.date, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
    QCOMPARE(back.id, r.id);
    QCOMPARE(back.summary, r.summary);
    QCOMPARE(back.participants, r.participants);
    QCOMPARE(back.duration, 12.5);
}

void TestRecords::storedFormIsKeptByteForByte()
{
    QFile file(QFINDTESTDATA("data/stored-form.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(recordjson::encodeRecordings(storedFormLibrary(), nullptr), std::optional(file.readAll()));
}

void TestRecords::encodedTextAndNumbersReadBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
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
    Recording r{.title = text, .duration = number, .audioFileName = text, .summary = text,
                .participants = {Participant{.name = text}}};
    r.transcriptSegments = {TranscriptSegment{.timestamp = number, .text = text, .speaker = text}};
    QString problem;
    const auto bytes = recordjson::encodeRecordings({r, r}, &problem);
    QVERIFY(bytes);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.array().size(), 2);
    const Recording back = Recording::fromJson(doc.array().at(1));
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
    Recording r;
    QCOMPARE(r.fullTranscript(), QString());
    r.transcriptSegments = {TranscriptSegment{.timestamp = 3725.9, .text = u"first"_s},
                            TranscriptSegment{.timestamp = 5, .text = u"two\nlines"_s, .speaker = u"Ann"_s},
                            TranscriptSegment{.timestamp = 6, .text = u"x"_s, .speaker = u""_s}};
    QCOMPARE(r.fullTranscript(), u"[62:05] first\n[00:05] [Ann] two\nlines\n[00:06] [] x"_s);
}

void TestRecords::formattedDateFollowsSystemLocale()
{
    const Recording r{.date = QDateTime(QDate(2024, 3, 5), QTime(14, 3, 27))};
    const QString text = r.formattedDate();
    QVERIFY2(text.contains(u"2024"_s), qPrintable(text));
    QVERIFY2(text.contains(u"03"_s) || text.contains(u"3"_s), qPrintable(text));
}

void TestRecords::participantsEquality()
{
    const Participant a{.name = u"Ann"_s};
    Participant b = a;
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    b.isDetectedByAI = true;
    QVERIFY(a != b);
    QVERIFY(a != (Participant{.name = u"Ann"_s}));
}

void TestRecords::defaults()
{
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
    QCOMPARE(trimSpacesAndTabs(text), trimmed);
}

VANTRELL_TEST_MAIN(TestRecords)
#include "tst_records.moc"
