// The reader of recordings.json: simdjson's on-demand parser straight into the records, with
// the rules the records have always been read by. Earlier versions read the file into a Qt
// JSON tree first; where the two could differ, this reader takes the tree's side: a member
// named twice counts with its last value, and a number is refused where Qt refused it.
#include "model/RecordJson.h"

#include "model/RecordDecodingError.h"
#include "model/Recording.h"

#include <QThread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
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
    // How many elements the list held, those that did not read included.
    qsizetype elements = 0;
};

Outcome decode(od::parser &parser, const char *text, size_t size, size_t capacity)
{
    const ReadScope scope;
    // Qt passed over a UTF-8 byte-order mark.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        size -= 3;
        capacity -= 3;
    }
    od::document document = take(parser.iterate(text, size, capacity));
    od::value root = take(document.get_value());
    Outcome outcome;
    if (take(root.type()) == od::json_type::array) {
        for (auto element : take(root.get_array())) {
            od::value e = take(std::move(element));
            ++outcome.elements;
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

Outcome decode(const char *text, size_t size, size_t capacity)
{
    od::parser parser;
    return decode(parser, text, size, capacity);
}

// ---- Where the list's entries lie
//
// A long list is read in pieces on several threads, and its head is read without the rest. Both
// need where one entry of the list ends and the next begins: at a comma of the list's own level,
// outside every string. That is found from the JSON's structure, whatever its blanks: strings and
// their escapes are passed over, and brackets counted. The bytes are looked at 64 at a time, each
// kind of byte that matters as one bit of a mask.

// Which of 64 bytes are of each kind that matters.
struct Masks
{
    quint64 quote = 0;
    quint64 backslash = 0;
    quint64 open = 0;
    quint64 close = 0;
    quint64 comma = 0;
};

Masks masksOf(const char *bytes)
{
    Masks m;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i comma = _mm_set1_epi8(',');
    // "[" and "{", "]" and "}" differ in this bit alone.
    const __m128i fold = _mm_set1_epi8(0x20);
    for (int i = 0; i < 4; ++i) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * i));
        const __m128i folded = _mm_or_si128(sixteen, fold);
        const auto bits = [i](__m128i equal) { return quint64(quint32(_mm_movemask_epi8(equal))) << (16 * i); };
        m.quote |= bits(_mm_cmpeq_epi8(sixteen, quote));
        m.backslash |= bits(_mm_cmpeq_epi8(sixteen, backslash));
        m.open |= bits(_mm_cmpeq_epi8(folded, open));
        m.close |= bits(_mm_cmpeq_epi8(folded, close));
        m.comma |= bits(_mm_cmpeq_epi8(sixteen, comma));
    }
#else
    for (int i = 0; i < 64; ++i) {
        const quint64 bit = quint64(1) << i;
        switch (bytes[i]) {
        case '"':
            m.quote |= bit;
            break;
        case '\\':
            m.backslash |= bit;
            break;
        case '[':
        case '{':
            m.open |= bit;
            break;
        case ']':
        case '}':
            m.close |= bit;
            break;
        case ',':
            m.comma |= bit;
            break;
        default:
            break;
        }
    }
#endif
    return m;
}

// The masks of the 64 bytes from `at`, none of them at or past `end`: the last bytes are copied,
// so nothing past the end is read.
Masks masksAt(const char *text, size_t at, size_t end)
{
    if (end - at >= 64)
        return masksOf(text + at);
    char last[64] = {};
    std::memcpy(last, text + at, end - at);
    return masksOf(last);
}

// The bytes that a backslash escapes. `carry` says on entry whether the first byte is escaped
// (by a backslash at the end of the block before), on return whether the next block's is.
quint64 escapedBytes(quint64 backslashes, bool &carry)
{
    quint64 escaped = carry ? 1 : 0;
    carry = false;
    while (backslashes) {
        const int at = std::countr_zero(backslashes);
        backslashes &= backslashes - 1;
        // An escaped backslash escapes nothing.
        if (escaped >> at & 1)
            continue;
        if (at == 63)
            carry = true;
        else
            escaped |= quint64(2) << at;
    }
    return escaped;
}

// Bit i is set where an odd number of the quotes lie at or before byte i.
quint64 oddQuotesUpTo(quint64 quotes)
{
    for (int shift = 1; shift < 64; shift *= 2)
        quotes ^= quotes << shift;
    return quotes;
}

// Blocks of 64 bytes from a place where no backslash precedes, each with the bytes that lie
// inside strings, the quotes that open them included: where a string is open at the place,
// `inString` is set, and it is left set where one is open after the last block.
class Blocks
{
public:
    Blocks(const char *text, size_t from, size_t end, bool inString)
        : m_text(text), m_at(from), m_end(end), m_inString(inString)
    {}

    bool atEnd() const { return m_at >= m_end; }
    size_t at() const { return m_at; }
    bool inString() const { return m_inString; }

    // The next block's masks and the bytes of it inside strings; the walk moves past it.
    Masks next(quint64 &inside)
    {
        const Masks m = masksAt(m_text, m_at, m_end);
        const quint64 quotes = m.quote & ~escapedBytes(m.backslash, m_escapeCarry);
        inside = oddQuotesUpTo(quotes);
        if (m_inString)
            inside = ~inside;
        m_inString = inside >> 63;
        m_at += 64;
        return m;
    }

private:
    const char *m_text;
    size_t m_at;
    size_t m_end;
    bool m_inString;
    bool m_escapeCarry = false;
};

// A stretch of the text looked at without knowing whether it begins inside a string: whether it
// holds an odd number of quotes, and how deep its brackets leave it for either beginning.
struct Span
{
    bool oddQuotes = false;
    qint64 depthFromOutside = 0;
    qint64 depthFromInside = 0;
};

// The stretch of `length` bytes at `text`, which no backslash precedes, with the masks of each 64
// bytes from `masksOf`.
template<Masks (*masksOf)(const char *)>
[[gnu::always_inline]] inline Span measuredWith(const char *text, size_t length)
{
    Span span;
    bool inString = false;
    bool escapeCarry = false;
    for (size_t at = 0; at < length; at += 64) {
        Masks m;
        if (length - at >= 64) {
            m = masksOf(text + at);
        } else {
            char last[64] = {};
            std::memcpy(last, text + at, length - at);
            m = masksOf(last);
        }
        quint64 inside = oddQuotesUpTo(m.quote & ~escapedBytes(m.backslash, escapeCarry));
        if (inString)
            inside = ~inside;
        inString = inside >> 63;
        span.depthFromOutside += std::popcount(m.open & ~inside) - std::popcount(m.close & ~inside);
        span.depthFromInside += std::popcount(m.open & inside) - std::popcount(m.close & inside);
    }
    span.oddQuotes = inString;
    return span;
}

#if defined(__x86_64__)
// The same 32 bytes at a time, where the processor can: every long list is looked at whole.
[[gnu::target("avx2,popcnt")]] Masks masksOfWide(const char *bytes)
{
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i backslash = _mm256_set1_epi8('\\');
    const __m256i open = _mm256_set1_epi8('{');
    const __m256i close = _mm256_set1_epi8('}');
    const __m256i fold = _mm256_set1_epi8(0x20);
    Masks m;
    for (int i = 0; i < 2; ++i) {
        const __m256i half = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + 32 * i));
        const __m256i folded = _mm256_or_si256(half, fold);
        const int shift = 32 * i;
        m.quote |= quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(half, quote)))) << shift;
        m.backslash |= quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(half, backslash)))) << shift;
        m.open |= quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(folded, open)))) << shift;
        m.close |= quint64(quint32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(folded, close)))) << shift;
    }
    return m;
}

[[gnu::target("avx2,popcnt")]] Span measuredWide(const char *text, size_t length)
{
    return measuredWith<masksOfWide>(text, length);
}
#endif

Span measured(const char *text, size_t length)
{
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    if (wide)
        return measuredWide(text, length);
#endif
    return measuredWith<masksOf>(text, length);
}

// A walk along the list's own level from a place whose state is known (no backslash before it):
// gives each comma between two entries in turn.
class ListWalk
{
public:
    ListWalk(const char *text, size_t from, size_t end, bool inString, qint64 depth)
        : m_text(text), m_blocks(text, from, end, inString), m_depth(depth)
    {}

    // The next comma between two of the list's entries; none where the list or the text ends
    // first (listEnded() tells which).
    std::optional<size_t> nextComma()
    {
        for (;;) {
            while (m_pending) {
                const size_t at = m_block + size_t(std::countr_zero(m_pending));
                m_pending &= m_pending - 1;
                const char c = m_text[at];
                if (c == ',') {
                    if (m_depth == 1)
                        return at;
                } else if (c == '[' || c == '{') {
                    ++m_depth;
                } else if (--m_depth <= 0) {
                    m_listEnded = true;
                    m_pending = 0;
                    return std::nullopt;
                }
            }
            if (m_listEnded || m_blocks.atEnd())
                return std::nullopt;
            m_block = m_blocks.at();
            quint64 inside = 0;
            const Masks m = m_blocks.next(inside);
            m_pending = (m.open | m.close | m.comma) & ~inside;
        }
    }
    bool listEnded() const { return m_listEnded; }

private:
    const char *m_text;
    Blocks m_blocks;
    qint64 m_depth;
    size_t m_block = 0;
    quint64 m_pending = 0;
    bool m_listEnded = false;
};

// ---- A long list, read a window at a time on several threads
//
// A long list is read on several threads, each taking a part of it, a window of a few hundred
// kilobytes at a time. Only a few windows of the text are held at once, in memory each thread
// reuses: the text is read into it, never mapped, so a file cut short meanwhile only makes a read
// fall short. Each window begins with an entry and ends at the first comma between two entries
// past its middle: the thread looks at the window's first half (measured), which tells how the
// text stands there (inside a string or not, and how deep), and walks on from there to that comma.
// Each window is made a list of its own (a "[" ahead, the comma after it becoming "]") and read.
// Where each part begins is found the same way: the threads but the last first look at a part of
// the text each, whose findings joined tell how the text stands at the next part's start, and a
// part begins after the first comma between two entries from there on. Should a window not read
// as a list of at least one entry (a text that is no JSON misleads the search), the whole text is
// read in one piece: windows that each read as such a list make a list that reads the same.
constexpr qint64 kPieceFrom = 1 << 20;
constexpr qint64 kWindow = 256 << 10;
// How far past a place the text is read at first when looking for the comma after it.
constexpr qint64 kLookAhead = 64 << 10;

// A read of the text that fell short: the text is not what it was.
struct ReadFailed
{};

// How the text stands at a place: inside a string or not, and how deep in brackets.
struct Standing
{
    bool inString = false;
    qint64 depth = 0;
};

// How the text stands after a stretch that began where it stood so.
Standing after(const Standing &from, const Span &stretch)
{
    return {from.inString != stretch.oddQuotes,
            from.depth + (from.inString ? stretch.depthFromInside : stretch.depthFromOutside)};
}

// Two stretches, one after the other, as one.
Span joined(const Span &first, const Span &second)
{
    return {.oddQuotes = first.oddQuotes != second.oddQuotes,
            .depthFromOutside =
                first.depthFromOutside + (first.oddQuotes ? second.depthFromInside : second.depthFromOutside),
            .depthFromInside =
                first.depthFromInside + (first.oddQuotes ? second.depthFromOutside : second.depthFromInside)};
}

// A thread's text: the bytes from `from()` on, as far as they are read, with a byte of room
// before them for a "[" and padding after them.
class Window
{
public:
    explicit Window(const ReadText &read) : m_read(read) {}

    qint64 end() const { return m_from + qint64(m_held); }
    char *at(qint64 offset) { return m_bytes.data() + 1 + (offset - m_from); }
    // How many bytes from `offset` on may be read: those held, and the padding.
    size_t readableFrom(qint64 offset) const { return m_bytes.size() - 1 - size_t(offset - m_from); }

    // Begins at `from`, keeping what it holds from there on.
    void moveTo(qint64 from)
    {
        if (from >= m_from && from < end()) {
            const size_t kept = size_t(end() - from);
            std::memmove(m_bytes.data() + 1, m_bytes.data() + 1 + (from - m_from), kept);
            m_held = kept;
        } else {
            m_held = 0;
        }
        m_from = from;
    }
    // Holds the text up to `to`.
    void readTo(qint64 to)
    {
        if (to <= end())
            return;
        const size_t wanted = size_t(to - m_from) + 1 + size_t(decodePadding);
        if (wanted > m_bytes.size())
            m_bytes.resize(std::max(wanted, m_bytes.size() * 2));
        if (!m_read(at(end()), to - end(), end()))
            throw ReadFailed();
        m_held = size_t(to - m_from);
        std::memset(at(to), 0, size_t(decodePadding));
    }

private:
    const ReadText &m_read;
    std::vector<char> m_bytes;
    qint64 m_from = 0;
    size_t m_held = 0;
};

// A place no backslash precedes, at or before `at`: a backslash escapes only the byte after it.
qint64 unescapedPlace(Window &window, qint64 at)
{
    for (qint64 back = 64;; back *= 2) {
        const qint64 from = std::max<qint64>(0, at - back);
        window.moveTo(from);
        window.readTo(at);
        qint64 place = at;
        while (place > from && *window.at(place - 1) == '\\')
            --place;
        if (place > from || from == 0)
            return place;
    }
}

// The first comma between two entries from `from` on, where the text stands as `standing` (no
// backslash before it); none where the list ends first. `window` holds the text from `from` on.
std::optional<qint64> nextListComma(Window &window, qint64 size, qint64 from, const Standing &standing)
{
    for (qint64 ahead = kLookAhead;; ahead *= 2) {
        const qint64 to = std::min(size, from + ahead);
        window.readTo(to);
        ListWalk walk(window.at(from), 0, size_t(to - from), standing.inString, standing.depth);
        if (const std::optional<size_t> comma = walk.nextComma())
            return from + qint64(*comma);
        if (walk.listEnded() || to == size)
            return std::nullopt;
    }
}

// The part of the text from `from` (no backslash before it) to `to`, looked at a window at a time:
// how the text stands at `to` relative to `from`. A window ends where no backslash precedes, so
// each is looked at on its own.
Span measurePart(Window &window, qint64 from, qint64 to)
{
    Span sofar;
    for (qint64 at = from; at < to;) {
        qint64 end = std::min(to, at + kWindow);
        window.moveTo(at);
        window.readTo(end);
        while (end < to && end - 1 > at && *window.at(end - 1) == '\\')
            --end;
        sofar = joined(sofar, measured(window.at(at), size_t(end - at)));
        at = end;
    }
    return sofar;
}

// Reads the windows of a part, from `begin` (an entry's start, or the text's) to `end` (the
// comma after its last entry, or the text's end).
Outcome readPart(Window &window, qint64 size, qint64 begin, qint64 end)
{
    Outcome part;
    od::parser parser;
    for (qint64 at = begin; at < end;) {
        window.moveTo(at);
        // Past the window's first half, where no backslash precedes, the next comma between two
        // entries ends it; the part's end, where that lies beyond it.
        std::optional<qint64> comma;
        qint64 middle = at + kWindow / 2;
        if (middle < end) {
            window.readTo(middle);
            while (middle - 1 > at && *window.at(middle - 1) == '\\')
                --middle;
            // An entry begins the window, the text's own start the first.
            const Standing start{false, at == 0 ? 0 : 1};
            comma = nextListComma(window, size, middle, after(start, measured(window.at(at), size_t(middle - at))));
        }
        const qint64 windowEnd = comma && *comma < end ? *comma : end;
        // With the comma after it, if any.
        window.readTo(std::min(size, windowEnd + 1));
        // The text's own start or a "[" ahead; the comma after it becomes "]".
        char *text = window.at(at);
        size_t length = size_t(windowEnd - at);
        size_t readable = window.readableFrom(at);
        if (at > 0) {
            *--text = '[';
            ++length;
            ++readable;
        }
        if (windowEnd < size) {
            *window.at(windowEnd) = ']';
            ++length;
        }
        Outcome outcome = decode(parser, text, length, readable);
        if (outcome.elements == 0)
            syntaxError("a window without an entry");
        part.elements += outcome.elements;
        if (!part.failure && outcome.failure) {
            part.recordings.clear();
            part.failure = outcome.failure;
        } else if (!part.failure) {
            part.recordings.append(std::move(outcome.recordings));
        }
        // A comma ends the window: an entry must follow it in this part.
        if (windowEnd < end && windowEnd + 1 >= end)
            syntaxError("no entry after a comma");
        at = windowEnd + 1;
    }
    return part;
}

// Runs `work` for each part on a thread of its own (the first on the calling one), and passes
// on what one of them threw; a fault of the JSON, where one threw it.
std::optional<SyntaxError> onThreads(int parts, const std::function<void(int part)> &work)
{
    if (parts < 1)
        return std::nullopt;
    std::vector<std::exception_ptr> errors(static_cast<size_t>(parts));
    std::vector<std::optional<SyntaxError>> syntax(static_cast<size_t>(parts));
    const auto run = [&](int part) {
        try {
            work(part);
        } catch (const SyntaxError &error) {
            syntax[size_t(part)] = error;
        } catch (...) {
            errors[size_t(part)] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    for (int part = 1; part < parts; ++part)
        workers.emplace_back(run, part);
    run(0);
    for (std::thread &worker : workers)
        worker.join();
    for (const std::exception_ptr &error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
    for (const std::optional<SyntaxError> &error : syntax) {
        if (error)
            return error;
    }
    return std::nullopt;
}

// The list read in parts on several threads (on one, in windows all the same); nothing where it
// is to be read in one piece.
std::optional<Outcome> decodeInParts(qint64 size, const ReadText &read, int *threadsUsed)
{
    const int threads = readerThreads();
    if (size < kPieceFrom)
        return std::nullopt;

    Window window(read);
    std::vector<qint64> starts{0};
    for (int part = 1; part < threads; ++part)
        starts.push_back(std::max(starts.back() + 1, unescapedPlace(window, size / threads * part)));
    std::vector<Span> spans(starts.size() - 1);
    onThreads(int(spans.size()), [&](int part) {
        Window own(read);
        spans[size_t(part)] = measurePart(own, starts[size_t(part)], starts[size_t(part) + 1]);
    });
    // Each part but the first begins after the first comma between two entries from its start
    // on; one that holds no entry of its own is none.
    std::vector<qint64> begins{0};
    Standing standing;
    for (size_t part = 1; part < starts.size(); ++part) {
        standing = after(standing, spans[part - 1]);
        window.moveTo(starts[part]);
        const std::optional<qint64> comma = nextListComma(window, size, starts[part], standing);
        if (!comma)
            break;
        if (*comma + 1 > begins.back())
            begins.push_back(*comma + 1);
    }
    const int parts = int(begins.size());
    std::vector<Outcome> outcomes(static_cast<size_t>(parts));
    if (onThreads(parts, [&](int part) {
            Window own(read);
            const qint64 end = part + 1 < parts ? begins[size_t(part) + 1] - 1 : size;
            outcomes[size_t(part)] = readPart(own, size, begins[size_t(part)], end);
        }))
        return std::nullopt;
    // A part without an entry follows a comma that ends the text.
    if (std::any_of(outcomes.cbegin(), outcomes.cend(), [](const Outcome &part) { return part.elements == 0; }))
        return std::nullopt;

    Outcome whole;
    qsizetype total = 0;
    for (const Outcome &part : outcomes)
        total += part.recordings.size();
    whole.recordings.reserve(total);
    for (Outcome &part : outcomes) {
        whole.elements += part.elements;
        if (whole.failure)
            continue;
        if (part.failure) {
            whole.recordings.clear();
            whole.failure = part.failure;
            continue;
        }
        std::move(part.recordings.begin(), part.recordings.end(), std::back_inserter(whole.recordings));
    }
    if (threadsUsed)
        *threadsUsed = parts;
    return whole;
}

// Where the list's first `count` entries end in its text: the comma after them. -1 where the
// text ends first, 0 where the list does (or the text is no list).
qsizetype headEnd(QByteArrayView text, qsizetype count)
{
    ListWalk walk(text.data(), 0, size_t(text.size()), false, 0);
    std::optional<size_t> end;
    for (qsizetype i = 0; i < count; ++i) {
        end = walk.nextComma();
        if (!end)
            return walk.listEnded() ? 0 : -1;
    }
    return qsizetype(*end);
}
}

int readerThreads()
{
    // The cores this process may run on, not those of the machine: under a CPU set of two, more
    // pieces would only take turns. One core is left to the window's thread.
    const int cores = QThread::idealThreadCount();
    return cores < 2 ? 1 : std::clamp(cores - 1, 2, 8);
}

QList<Recording> decodeRecordings(char *text, qsizetype size, qsizetype readable, int *threads)
{
    const ReadText fromMemory = [text](char *into, qint64 length, qint64 offset) {
        std::memcpy(into, text + offset, size_t(length));
        return true;
    };
    try {
        std::optional<Outcome> outcome = decodeInParts(size, fromMemory, threads);
        if (!outcome) {
            if (threads)
                *threads = 1;
            outcome = decode(text, size_t(size), size_t(readable));
        }
        if (outcome->failure)
            throw *outcome->failure;
        return std::move(outcome->recordings);
    } catch (const SyntaxError &error) {
        throw RecordDecodingError(error.message);
    }
}

QList<Recording> decodeRecordings(QByteArray bytes, int *threads)
{
    if (bytes.capacity() - bytes.size() < decodePadding)
        bytes.reserve(bytes.size() + decodePadding);
    return decodeRecordings(bytes.data(), bytes.size(), bytes.capacity(), threads);
}

std::optional<QList<Recording>> decodeRecordings(qint64 size, const ReadText &read, int *threads)
{
    try {
        std::optional<Outcome> outcome = decodeInParts(size, read, threads);
        if (!outcome) {
            if (threads)
                *threads = 1;
            // In one piece: the whole text at once, read a few megabytes at a time into memory
            // that is not cleared first.
            const auto text = std::make_unique_for_overwrite<char[]>(size_t(size + decodePadding));
            std::memset(text.get() + size, 0, size_t(decodePadding));
            for (qint64 at = 0; at < size; at += 16 * kWindow) {
                if (!read(text.get() + at, std::min(16 * kWindow, size - at), at))
                    return std::nullopt;
            }
            outcome = decode(text.get(), size_t(size), size_t(size + decodePadding));
        }
        if (outcome->failure)
            throw *outcome->failure;
        return std::move(outcome->recordings);
    } catch (const SyntaxError &error) {
        throw RecordDecodingError(error.message);
    } catch (const ReadFailed &) {
        return std::nullopt;
    }
}

qsizetype headLength(QByteArrayView text, qsizetype count)
{
    return count < 1 ? 0 : headEnd(text, count);
}

QList<Recording> decodeHead(QByteArrayView text, qsizetype count, qint64 listSize)
{
    if (listSize < qint64(kPieceFrom))
        return {};
    const qsizetype end = headLength(text, count);
    if (end <= 0)
        return {};
    // Up to the comma after the last of them, which closes the list instead.
    QByteArray head;
    head.reserve(end + 1 + decodePadding);
    head.append(text.first(end));
    head.append(']');
    try {
        return decodeRecordings(std::move(head));
    } catch (const RecordDecodingError &) {
        return {};
    }
}

QList<Recording> decodeHead(QByteArrayView text, qsizetype count)
{
    return decodeHead(text, count, text.size());
}

bool readsOnSeveralThreads(qint64 size)
{
    return size >= qint64(kPieceFrom) && readerThreads() >= 2;
}

}
