// The reader of recordings.json: simdjson's on-demand parser straight into the records, with
// the rules the records have always been read by. Earlier versions read the file into a Qt
// JSON tree first; where the two could differ, this reader takes the tree's side: a member
// named twice counts with its last value, and a number is refused where Qt refused it.
#include "model/RecordJson.h"

#include "model/RecordDecodingError.h"
#include "model/Recording.h"

#include <QThread>

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <deque>
#include <exception>
#include <iterator>
#include <thread>
#include <vector>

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
    throw RecordDecodingError(QStringLiteral("member \"%1\" %2").arg(QLatin1String(key), QLatin1String(problem)));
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
    if (!wellFormed || p != end || std::from_chars(text.data(), end, result).ec != std::errc())
        syntaxError("illegal number");
    // Qt read a number without fraction or exponent as an integer: "-0" is 0.
    if (result == 0 && text.find_first_of(".eE") == std::string_view::npos)
        result = 0;
    return result;
}

// The value of each hexadecimal digit, -1 for any other byte.
constexpr std::array<signed char, 256> kHexDigits = [] {
    std::array<signed char, 256> digits{};
    digits.fill(-1);
    for (int i = 0; i < 10; ++i)
        digits['0' + i] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i) {
        digits['a' + i] = static_cast<signed char>(10 + i);
        digits['A' + i] = static_cast<signed char>(10 + i);
    }
    return digits;
}();

// A string's text. JSON lets an escape stand for half of a surrogate pair on its own, which
// simdjson refuses; such a text is unescaped here instead, into the generalised UTF-8 that
// also encodes a lone surrogate (WTF-8). Qt's reader took these texts, and the store writes
// them when a title or a transcript holds a lone surrogate.
struct Text
{
    std::string_view bytes;
    bool wobbly = false;
};

// The texts unescaped here, kept until the records that hold them are built. Emptied by each
// read of a list (ReadScope); elements of a deque never move, so views into them stay valid.
thread_local std::deque<std::string> t_unescaped;

struct ReadScope
{
    ReadScope() { t_unescaped.clear(); }
    ~ReadScope() { t_unescaped.clear(); }
    ReadScope(const ReadScope &) = delete;
    ReadScope &operator=(const ReadScope &) = delete;
};

void appendWobbly(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The text between a string's quotes, unescaped by JSON's rules; each \u escape gives its own
// code unit, so a pair written as two escapes becomes two encoded surrogates that read back as
// the pair. The text itself is valid UTF-8: the parser has checked the whole document.
std::string_view unescapeWobbly(std::string_view quoted)
{
    std::string &out = t_unescaped.emplace_back();
    out.reserve(quoted.size());
    for (size_t i = 0; i < quoted.size();) {
        const char c = quoted[i++];
        if (uchar(c) < 0x20)
            syntaxError("unescaped control character in a string");
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= quoted.size())
            syntaxError("illegal escape sequence");
        switch (const char e = quoted[i++]) {
        case '"':
        case '\\':
        case '/':
            out += e;
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            char32_t unit = 0;
            for (int n = 0; n < 4; ++n, ++i) {
                const int digit = i < quoted.size() ? kHexDigits[uchar(quoted[i])] : -1;
                if (digit < 0)
                    syntaxError("illegal escape sequence");
                unit = unit << 4 | char32_t(digit);
            }
            appendWobbly(out, unit);
            break;
        }
        default:
            syntaxError("illegal escape sequence");
        }
    }
    return out;
}

// Back from the generalised form: the UTF-8 between encoded surrogates as it is, each encoded
// surrogate as its own code unit.
QString fromWobbly(std::string_view bytes)
{
    QString text;
    size_t from = 0;
    for (size_t i = 0; i + 2 < bytes.size(); ++i) {
        if (uchar(bytes[i]) != 0xED || uchar(bytes[i + 1]) < 0xA0)
            continue;
        text += QString::fromUtf8(bytes.data() + from, qsizetype(i - from));
        text += QChar(char16_t(0xD000 | (uchar(bytes[i + 1]) & 0x3F) << 6 | (uchar(bytes[i + 2]) & 0x3F)));
        i += 2;
        from = i + 1;
    }
    text += QString::fromUtf8(bytes.data() + from, qsizetype(bytes.size() - from));
    return text;
}

// A string's text, read in place where it holds no escape.
Text string(od::value &value)
{
    const std::string_view text = token(value);
    if (text.size() >= 2 && text.back() == '"' && !std::memchr(text.data() + 1, '\\', text.size() - 2))
        return {text.substr(1, text.size() - 2)};
    std::string_view unescaped;
    if (!value.get_string().get(unescaped))
        return {unescaped};
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        syntaxError("illegal string");
    return {unescapeWobbly(text.substr(1, text.size() - 2)), true};
}

QString qstring(const Text &text)
{
    if (text.wobbly)
        return fromWobbly(text.bytes);
    return QString::fromUtf8(text.bytes.data(), qsizetype(text.bytes.size()));
}

// A member's key, unescaped only where it holds an escape.
std::string_view keyOf(od::field &field)
{
    const char *raw = field.key().raw();
    const char *end = raw;
    bool escaped = false;
    for (; *end != '"'; ++end) {
        if (*end == '\\') {
            escaped = true;
            ++end;
        }
    }
    if (!escaped)
        return std::string_view(raw, end - raw);
    std::string_view key;
    if (!field.unescaped_key().get(key))
        return key;
    // A lone surrogate: no key this reader looks for.
    return unescapeWobbly(std::string_view(raw, end - raw));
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

void readString(od::value &value, int depth, Member<Text> &member)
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

QString requiredString(Member<Text> &member, const char *key)
{
    return qstring(required(member, key, "is not a string"));
}

std::optional<QString> optionalString(Member<Text> &member, const char *key)
{
    if (member.state == Member<Text>::missing || member.state == Member<Text>::null)
        return std::nullopt;
    return requiredString(member, key);
}

// 8-4-4-4-12 hexadecimal digits, either case, no braces.
QUuid uuid(Member<Text> &member, const char *key)
{
    const std::string_view text = required(member, key, "is not a string").bytes;
    bool valid = text.size() == 36 && text[8] == '-' && text[13] == '-' && text[18] == '-' && text[23] == '-';
    uchar bytes[16];
    for (size_t i = 0, n = 0; valid && n < 16; ++n) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            ++i;
        const int high = kHexDigits[uchar(text[i])];
        const int low = kHexDigits[uchar(text[i + 1])];
        valid = (high | low) >= 0;
        bytes[n] = uchar(high << 4 | low);
        i += 2;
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
        // Gathered in a buffer that each thread keeps, so every list is allocated once, at its size.
        thread_local std::vector<T> gathered;
        gathered.clear();
        List<T> list;
        for (auto element : take(v.get_array())) {
            od::value e = take(std::move(element));
            if (list.failure) {
                validate(e, depth + 1);
                continue;
            }
            try {
                gathered.push_back(readElement(e, depth + 1));
            } catch (const RecordDecodingError &failure) {
                list.failure = failure;
            }
        }
        list.elements.reserve(qsizetype(gathered.size()));
        std::move(gathered.begin(), gathered.end(), std::back_inserter(list.elements));
        gathered.clear();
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
    Member<Text> id, text, speaker;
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
    Member<Text> id, name;
    Member<bool> isDetectedByAI;
    members(value, depth, "participant", [&](std::string_view key, od::value &v) {
        if (key == "id")
            readString(v, depth + 1, id);
        else if (key == "name")
            readString(v, depth + 1, name);
        else if (key == "isDetectedByAI")
            read(v, od::json_type::boolean, depth + 1, isDetectedByAI, [](od::value &b) { return take(b.get_bool()); });
        else
            validate(v, depth + 1);
    });
    return Participant{.id = uuid(id, "id"),
                       .name = requiredString(name, "name"),
                       .isDetectedByAI = required(isDetectedByAI, "isDetectedByAI", "is not true or false")};
}

Recording recording(od::value &value, int depth)
{
    Member<Text> audioFileName, date, id, status, summary, title;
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

// What reading one list text came to. A fault of the JSON is thrown instead.
struct Outcome
{
    QList<Recording> recordings;
    std::optional<RecordDecodingError> failure;
};

Outcome decode(const char *text, size_t size, size_t capacity)
{
    const ReadScope scope;
    // Qt passed over a UTF-8 byte-order mark.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        size -= 3;
        capacity -= 3;
    }
    od::parser parser;
    od::document document = take(parser.iterate(text, size, capacity));
    od::value root = take(document.get_value());
    Outcome outcome;
    if (take(root.type()) == od::json_type::array) {
        for (auto element : take(root.get_array())) {
            od::value e = take(std::move(element));
            if (outcome.failure) {
                validate(e, 2);
                continue;
            }
            try {
                outcome.recordings.append(recording(e, 2));
            } catch (const RecordDecodingError &error) {
                outcome.failure = error;
                outcome.recordings.clear();
            }
        }
    } else {
        validate(root, 1);
        outcome.failure = RecordDecodingError(QStringLiteral("the file holds no list"));
    }
    if (!document.current_location().error())
        syntaxError("garbage at the end of the document");
    return outcome;
}

// A long list is read in pieces on several threads. The pieces are cut where the store's own
// layout puts the end of one recording and the start of the next ("},\n    {" at the list's
// level), and made lists of their own in place: the comma becomes "]", the blank before the
// next recording "[". A raw line break cannot stand inside a JSON string, so such a cut always
// falls between two values; should it fall inside a recording (a file laid out by other hands),
// that piece does not read as a list, and the whole text is read once more in one piece.
constexpr size_t kPieceFrom = 1 << 20;
constexpr std::string_view kCut = "},\n    {";

struct Piece
{
    const char *text;
    size_t size;
};

struct PieceOutcome
{
    Outcome outcome;
    std::optional<SyntaxError> syntax;
    std::exception_ptr error;
};

std::vector<Piece> cut(char *text, size_t size, unsigned count, std::vector<size_t> &cuts)
{
    std::vector<Piece> pieces;
    const std::string_view whole(text, size);
    size_t from = 0;
    for (unsigned i = 1; i < count; ++i) {
        const size_t at = whole.find(kCut, std::max(from, size_t(size / count * i)));
        if (at == std::string_view::npos)
            break;
        // "}" "]" ... "[" "{": the piece ends after the new "]"; the next begins at the "[".
        text[at + 1] = ']';
        text[at + kCut.size() - 2] = '[';
        cuts.push_back(at);
        pieces.push_back({text + from, at + 2 - from});
        from = at + kCut.size() - 2;
    }
    pieces.push_back({text + from, size - from});
    return pieces;
}

void uncut(char *text, const std::vector<size_t> &cuts)
{
    for (const size_t at : cuts) {
        text[at + 1] = ',';
        text[at + kCut.size() - 2] = ' ';
    }
}

// The pieces' lists joined, or nothing when a piece did not read as a list.
std::optional<Outcome> decodeInPieces(char *text, size_t size, size_t capacity)
{
    const unsigned threads = unsigned(readerThreads());
    if (size < kPieceFrom || threads < 2)
        return std::nullopt;
    std::vector<size_t> cuts;
    const std::vector<Piece> pieces = cut(text, size, threads, cuts);
    if (pieces.size() < 2) {
        uncut(text, cuts);
        return std::nullopt;
    }
    std::vector<PieceOutcome> outcomes(pieces.size());
    const auto read = [&](size_t i) {
        try {
            // Each piece may read on into the text after it, and the last into the padding.
            const size_t readable = size_t(text + capacity - pieces[i].text);
            outcomes[i].outcome = decode(pieces[i].text, pieces[i].size, readable);
        } catch (const SyntaxError &error) {
            outcomes[i].syntax = error;
        } catch (...) {
            outcomes[i].error = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    for (size_t i = 1; i < pieces.size(); ++i)
        workers.emplace_back(read, i);
    read(0);
    for (std::thread &worker : workers)
        worker.join();

    Outcome joined;
    for (PieceOutcome &piece : outcomes) {
        if (piece.error)
            std::rethrow_exception(piece.error);
        if (piece.syntax) {
            uncut(text, cuts);
            return std::nullopt;
        }
    }
    qsizetype total = 0;
    for (const PieceOutcome &piece : outcomes)
        total += piece.outcome.recordings.size();
    joined.recordings.reserve(total);
    for (PieceOutcome &piece : outcomes) {
        if (piece.outcome.failure) {
            joined.recordings.clear();
            joined.failure = piece.outcome.failure;
            break;
        }
        std::move(piece.outcome.recordings.begin(), piece.outcome.recordings.end(),
                  std::back_inserter(joined.recordings));
    }
    return joined;
}
}

int readerThreads()
{
    // The cores this process may run on, not those of the machine: under a CPU set of two, more
    // pieces would only take turns. One core is left to the window's thread.
    const int cores = QThread::idealThreadCount();
    return cores < 2 ? 1 : std::clamp(cores - 1, 2, 8);
}

QList<Recording> decodeRecordings(char *text, qsizetype size, qsizetype readable)
{
    try {
        std::optional<Outcome> outcome = decodeInPieces(text, size_t(size), size_t(readable));
        if (!outcome)
            outcome = decode(text, size_t(size), size_t(readable));
        if (outcome->failure)
            throw *outcome->failure;
        return std::move(outcome->recordings);
    } catch (const SyntaxError &error) {
        throw RecordDecodingError(error.message);
    }
}

QList<Recording> decodeRecordings(QByteArray bytes)
{
    if (bytes.capacity() - bytes.size() < decodePadding)
        bytes.reserve(bytes.size() + decodePadding);
    return decodeRecordings(bytes.data(), bytes.size(), bytes.capacity());
}

QList<Recording> decodeHead(QByteArrayView text, qsizetype count)
{
    if (text.size() < qsizetype(kPieceFrom) || count < 1)
        return {};
    // The end of the count-th recording: the cut after it, as the pieces are cut.
    const std::string_view whole(text.data(), size_t(text.size()));
    size_t end = std::string_view::npos;
    for (qsizetype i = 0; i < count; ++i) {
        end = whole.find(kCut, end == std::string_view::npos ? 0 : end + 1);
        if (end == std::string_view::npos)
            return {};
    }
    QByteArray head;
    head.reserve(qsizetype(end) + 2 + decodePadding);
    head.append(text.first(qsizetype(end) + 1));
    head.append(']');
    try {
        return decodeRecordings(std::move(head));
    } catch (const RecordDecodingError &) {
        return {};
    }
}

bool readsOnSeveralThreads(qint64 size)
{
    return size >= qint64(kPieceFrom) && readerThreads() >= 2;
}

}
