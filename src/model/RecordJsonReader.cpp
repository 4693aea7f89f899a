// The reader of recordings.json: simdjson's on-demand parser straight into the records, with
// the rules the records have always been read by. Earlier versions read the file into a Qt
// JSON tree first; where the two could differ, this reader takes the tree's side: a member
// named twice counts with its last value, and a number is refused where Qt refused it.
#include "model/RecordJson.h"

#include "model/RecordDecodingError.h"
#include "model/Recording.h"

#include <simdjson.h>

#include <charconv>
#include <cstring>

namespace recordjson {

namespace {

namespace od = simdjson::ondemand;

// Qt's limit: the list, a recording and its lists take four of these levels.
constexpr int kMaxDepth = 1024;

// A fault of the JSON text. It outranks a record that does not read, as the tree did, which was
// complete before the first record was read.
struct SyntaxError
{
    QString message;
};

[[noreturn]] void syntaxError(const char *message)
{
    throw SyntaxError{QString::fromLatin1(message)};
}

[[noreturn]] void syntaxError(simdjson::error_code code)
{
    syntaxError(simdjson::error_message(code));
}

template<typename T>
T take(simdjson::simdjson_result<T> &&result)
{
    T value;
    if (const simdjson::error_code code = std::move(result).get(value))
        syntaxError(code);
    return value;
}

[[noreturn]] void fail(const char *key, const char *problem)
{
    throw RecordDecodingError(QStringLiteral("member \"%1\" %2")
                                  .arg(QLatin1String(key), QLatin1String(problem)));
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The value's own text, without the blanks that follow it.
std::string_view token(od::value &value)
{
    std::string_view text = value.raw_json_token();
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A number under JSON's grammar that reads as a finite double, and not as zero when its digits
// are not all zero: Qt refused "1e400" and "1e-400" alike.
double number(od::value &value)
{
    const std::string_view text = token(value);
    const char *p = text.data();
    const char *end = p + text.size();
    const auto digits = [&p, end] {
        const char *from = p;
        while (p < end && isDigit(*p))
            ++p;
        return p != from;
    };
    if (p < end && *p == '-')
        ++p;
    bool wellFormed = p < end && (*p == '0' ? (++p, true) : digits());
    if (wellFormed && p < end && *p == '.') {
        ++p;
        wellFormed = digits();
    }
    if (wellFormed && p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        wellFormed = digits();
    }
    double result = 0;
    if (!wellFormed || p != end
        || std::from_chars(text.data(), end, result).ec != std::errc())
        syntaxError("illegal number");
    // Qt read a number without fraction or exponent as an integer: "-0" is 0.
    if (result == 0 && text.find_first_of(".eE") == std::string_view::npos)
        result = 0;
    return result;
}

// A string's text, read in place where it holds no escape.
std::string_view string(od::value &value)
{
    const std::string_view text = token(value);
    if (text.size() >= 2 && text.back() == '"'
        && !std::memchr(text.data() + 1, '\\', text.size() - 2))
        return text.substr(1, text.size() - 2);
    return take(value.get_string());
}

QString qstring(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// A member's key, unescaped only where it holds an escape.
std::string_view keyOf(od::field &field)
{
    const char *raw = field.key().raw();
    const char *end = raw;
    for (; *end != '"'; ++end) {
        if (*end == '\\')
            return take(field.unescaped_key());
    }
    return std::string_view(raw, end - raw);
}

// Walks a value that no record reads, so the whole text is held to JSON as the tree held it.
void validate(od::value &value, int depth)
{
    switch (take(value.type())) {
    case od::json_type::array:
        if (depth > kMaxDepth)
            syntaxError("too deeply nested document");
        for (auto element : take(value.get_array())) {
            od::value v = take(std::move(element));
            validate(v, depth + 1);
        }
        break;
    case od::json_type::object:
        if (depth > kMaxDepth)
            syntaxError("too deeply nested document");
        for (auto member : take(value.get_object())) {
            od::field field = take(std::move(member));
            keyOf(field);
            validate(field.value(), depth + 1);
        }
        break;
    case od::json_type::string:
        string(value);
        break;
    case od::json_type::number:
        number(value);
        break;
    case od::json_type::boolean:
        take(value.get_bool());
        break;
    case od::json_type::null:
        if (token(value) != "null")
            syntaxError("illegal value");
        break;
    }
}

// One member of an object as its last occurrence left it: a later member of the same name
// replaces an earlier one, as it did in the tree. What a member must hold is only checked when
// the record is built, in the order the members have always been read in.
template<typename T>
struct Member
{
    enum State { missing, null, other, present } state = missing;
    T value{};
};

// Reads one member of a kind that a reader function takes; anything else is only walked.
template<typename T, typename Read>
void read(od::value &value, od::json_type kind, int depth, Member<T> &member, Read readValue)
{
    const od::json_type type = take(value.type());
    if (type == kind) {
        member.value = readValue(value);
        member.state = Member<T>::present;
    } else if (type == od::json_type::null) {
        validate(value, depth);
        member.state = Member<T>::null;
    } else {
        validate(value, depth);
        member.state = Member<T>::other;
    }
}

void readString(od::value &value, int depth, Member<std::string_view> &member)
{
    read(value, od::json_type::string, depth, member, [](od::value &v) { return string(v); });
}

void readNumber(od::value &value, int depth, Member<double> &member)
{
    read(value, od::json_type::number, depth, member, [](od::value &v) { return number(v); });
}

template<typename T>
T &required(Member<T> &member, const char *key, const char *otherType)
{
    if (member.state == Member<T>::missing)
        fail(key, "is missing");
    if (member.state == Member<T>::null)
        fail(key, "is null");
    if (member.state == Member<T>::other)
        fail(key, otherType);
    return member.value;
}

QString requiredString(Member<std::string_view> &member, const char *key)
{
    return qstring(required(member, key, "is not a string"));
}

std::optional<QString> optionalString(Member<std::string_view> &member, const char *key)
{
    if (member.state == Member<std::string_view>::missing || member.state == Member<std::string_view>::null)
        return std::nullopt;
    return requiredString(member, key);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// 8-4-4-4-12 hexadecimal digits, either case, no braces.
QUuid uuid(Member<std::string_view> &member, const char *key)
{
    const std::string_view text = required(member, key, "is not a string");
    uchar bytes[16];
    bool valid = text.size() == 36;
    for (size_t i = 0, n = 0; valid && i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            valid = text[i] == '-';
            continue;
        }
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[++i]);
        valid = high >= 0 && low >= 0;
        bytes[n++] = uchar(high << 4 | low);
    }
    if (!valid)
        fail(key, "is not a UUID");
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(bytes), 16));
}

// A list member whose elements are read as they come: the first element that does not read is
// kept as the list's failure, and the elements after it are only walked.
template<typename T>
struct List
{
    QList<T> elements;
    std::optional<RecordDecodingError> failure;
};

template<typename T, typename ReadElement>
void readList(od::value &value, int depth, Member<List<T>> &member, ReadElement readElement)
{
    read(value, od::json_type::array, depth, member, [depth, &readElement](od::value &v) {
        if (depth > kMaxDepth)
            syntaxError("too deeply nested document");
        List<T> list;
        for (auto element : take(v.get_array())) {
            od::value e = take(std::move(element));
            if (list.failure) {
                validate(e, depth + 1);
                continue;
            }
            try {
                list.elements.append(readElement(e, depth + 1));
            } catch (const RecordDecodingError &failure) {
                list.failure = failure;
            }
        }
        return list;
    });
}

template<typename T>
QList<T> requiredList(Member<List<T>> &member, const char *key)
{
    List<T> &list = required(member, key, "is not an array");
    if (list.failure)
        throw *list.failure;
    return std::move(list.elements);
}

// Calls `readMember` with each member's key and value.
template<typename ReadMember>
void members(od::value &value, int depth, const char *what, ReadMember readMember)
{
    if (take(value.type()) != od::json_type::object) {
        validate(value, depth);
        throw RecordDecodingError(QStringLiteral("%1 is not an object").arg(QLatin1String(what)));
    }
    if (depth > kMaxDepth)
        syntaxError("too deeply nested document");
    for (auto member : take(value.get_object())) {
        od::field field = take(std::move(member));
        readMember(keyOf(field), field.value());
    }
}

TranscriptSegment segment(od::value &value, int depth)
{
    Member<std::string_view> id, text, speaker;
    Member<double> timestamp;
    members(value, depth, "transcript segment", [&](std::string_view key, od::value &v) {
        if (key == "id")
            readString(v, depth + 1, id);
        else if (key == "text")
            readString(v, depth + 1, text);
        else if (key == "timestamp")
            readNumber(v, depth + 1, timestamp);
        else if (key == "speaker")
            readString(v, depth + 1, speaker);
        else
            validate(v, depth + 1);
    });
    return TranscriptSegment{.id = uuid(id, "id"),
                             .timestamp = required(timestamp, "timestamp", "is not a number"),
                             .text = requiredString(text, "text"),
                             .speaker = optionalString(speaker, "speaker")};
}

Participant participant(od::value &value, int depth)
{
    Member<std::string_view> id, name;
    Member<bool> isDetectedByAI;
    members(value, depth, "participant", [&](std::string_view key, od::value &v) {
        if (key == "id")
            readString(v, depth + 1, id);
        else if (key == "name")
            readString(v, depth + 1, name);
        else if (key == "isDetectedByAI")
            read(v, od::json_type::boolean, depth + 1, isDetectedByAI,
                 [](od::value &b) { return take(b.get_bool()); });
        else
            validate(v, depth + 1);
    });
    return Participant{.id = uuid(id, "id"),
                       .name = requiredString(name, "name"),
                       .isDetectedByAI = required(isDetectedByAI, "isDetectedByAI", "is not true or false")};
}

Recording recording(od::value &value, int depth)
{
    Member<std::string_view> audioFileName, date, id, status, summary, title;
    Member<double> duration;
    Member<List<Participant>> participants;
    Member<List<TranscriptSegment>> segments;
    members(value, depth, "recording", [&](std::string_view key, od::value &v) {
        if (key == "transcriptSegments")
            readList(v, depth + 1, segments, segment);
        else if (key == "participants")
            readList(v, depth + 1, participants, participant);
        else if (key == "audioFileName")
            readString(v, depth + 1, audioFileName);
        else if (key == "date")
            readString(v, depth + 1, date);
        else if (key == "duration")
            readNumber(v, depth + 1, duration);
        else if (key == "id")
            readString(v, depth + 1, id);
        else if (key == "status")
            readString(v, depth + 1, status);
        else if (key == "summary")
            readString(v, depth + 1, summary);
        else if (key == "title")
            readString(v, depth + 1, title);
        else
            validate(v, depth + 1);
    });

    const auto known = recordingStatusFromRawValue(requiredString(status, "status"));
    if (!known)
        throw RecordDecodingError(QStringLiteral("member \"status\" is not a known status"));
    Recording r{.id = uuid(id, "id"),
                .title = requiredString(title, "title"),
                .date = {},
                .duration = 0,
                .audioFileName = {},
                .status = *known,
                .transcriptSegments = {},
                .summary = {},
                .participants = {}};
    const auto parsed = parseDate(requiredString(date, "date"));
    if (!parsed)
        fail("date", "is not an ISO 8601 date");
    r.date = *parsed;
    r.duration = required(duration, "duration", "is not a number");
    r.audioFileName = requiredString(audioFileName, "audioFileName");
    r.summary = optionalString(summary, "summary");
    r.transcriptSegments = requiredList(segments, "transcriptSegments");
    r.participants = requiredList(participants, "participants");
    return r;
}

QList<Recording> decode(const char *text, size_t size, size_t capacity)
{
    // Qt passed over a UTF-8 byte-order mark.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        size -= 3;
        capacity -= 3;
    }
    od::parser parser;
    od::document document = take(parser.iterate(text, size, capacity));
    od::value root = take(document.get_value());
    QList<Recording> recordings;
    std::optional<RecordDecodingError> failure;
    if (take(root.type()) == od::json_type::array) {
        for (auto element : take(root.get_array())) {
            od::value e = take(std::move(element));
            if (failure) {
                validate(e, 2);
                continue;
            }
            try {
                recordings.append(recording(e, 2));
            } catch (const RecordDecodingError &error) {
                failure = error;
                recordings.clear();
            }
        }
    } else {
        validate(root, 1);
        failure = RecordDecodingError(QStringLiteral("the file holds no list"));
    }
    if (!document.current_location().error())
        syntaxError("garbage at the end of the document");
    if (failure)
        throw *failure;
    return recordings;
}
}

QList<Recording> decodeRecordings(const QByteArray &bytes)
{
    try {
        if (bytes.capacity() - bytes.size() >= decodePadding)
            return decode(bytes.constData(), size_t(bytes.size()), size_t(bytes.capacity()));
        const simdjson::padded_string padded(bytes.constData(), size_t(bytes.size()));
        return decode(padded.data(), padded.size(), padded.size() + simdjson::SIMDJSON_PADDING);
    } catch (const SyntaxError &error) {
        throw RecordDecodingError(error.message);
    }
}

}
