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

// ---- A long list, read in pieces on several threads
//
// A long list is read in pieces on several threads. The threads first look at a part of the text
// each (measured), which tells how the text stands where each part begins: inside a string or
// not, and how deep. From there the first two commas between entries are found: the list is cut
// at each such pair and its pieces made lists of their own in place, the first comma becoming the
// "]" of the piece before and the second the "[" of the piece after; the one entry between them is
// read by itself. Should a cut be no cut between entries after all (a text that is no JSON
// misleads the search), a piece does not read as a list of at least one entry, and the whole text
// is read once more in one piece: pieces that each read as such a list, with the entries between
// them, make a list that reads the same.
constexpr size_t kPieceFrom = 1 << 20;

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

// Where the thread `i` of `count` begins its part of the text: near its share, where no backslash
// precedes (a backslash escapes only the byte after it).
size_t partStart(const char *text, size_t size, unsigned i, unsigned count)
{
    size_t at = size / count * i;
    while (at > 0 && text[at - 1] == '\\')
        --at;
    return at;
}

// One element of the list, read as a text of its own.
Outcome decodeElement(const char *text, size_t size, size_t capacity)
{
    const ReadScope scope;
    od::parser parser;
    od::document document = take(parser.iterate(text, size, capacity));
    od::value element = take(document.get_value());
    Outcome outcome;
    outcome.elements = 1;
    try {
        outcome.recordings.append(recording(element, 2));
    } catch (const RecordDecodingError &error) {
        outcome.failure = error;
    }
    if (!document.current_location().error())
        syntaxError("garbage at the end of the document");
    return outcome;
}

struct Cut
{
    // The comma that ends the piece before, and the one that begins the piece after.
    size_t end;
    size_t begin;
};

std::vector<Cut> findCuts(const char *text, size_t size, unsigned threads)
{
    std::vector<size_t> starts;
    for (unsigned i = 0; i < threads; ++i)
        starts.push_back(partStart(text, size, i, threads));
    starts.push_back(size);
    std::vector<Span> spans(threads);
    const auto measure = [&](unsigned i) {
        spans[i] = measured(text + starts[i], starts[i + 1] > starts[i] ? starts[i + 1] - starts[i] : 0);
    };
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i)
        workers.emplace_back(measure, i);
    measure(0);
    for (std::thread &worker : workers)
        worker.join();

    std::vector<Cut> cuts;
    Standing standing;
    size_t searchedTo = 0;
    for (unsigned i = 0; i < threads; ++i) {
        if (i > 0 && starts[i] > searchedTo) {
            ListWalk walk(text, starts[i], size, standing.inString, standing.depth);
            const std::optional<size_t> end = walk.nextComma();
            const std::optional<size_t> begin = end ? walk.nextComma() : std::nullopt;
            if (!begin)
                break;
            cuts.push_back({*end, *begin});
            searchedTo = *begin;
        }
        standing = after(standing, spans[i]);
    }
    return cuts;
}

struct PieceOutcome
{
    // The entry before the piece, read by itself, and the piece.
    std::optional<Outcome> entry;
    Outcome piece;
    std::optional<SyntaxError> syntax;
    std::exception_ptr error;
};

void uncut(char *text, const std::vector<Cut> &cuts)
{
    for (const Cut &cut : cuts) {
        text[cut.end] = ',';
        text[cut.begin] = ',';
    }
}

// The pieces' lists joined, or nothing when a piece did not read as a list.
std::optional<Outcome> decodeInPieces(char *text, size_t size, size_t capacity, int *pieces)
{
    const unsigned threads = unsigned(readerThreads());
    if (size < kPieceFrom || threads < 2)
        return std::nullopt;
    const std::vector<Cut> cuts = findCuts(text, size, threads);
    if (cuts.empty())
        return std::nullopt;
    for (const Cut &cut : cuts) {
        text[cut.end] = ']';
        text[cut.begin] = '[';
    }
    std::vector<PieceOutcome> outcomes(cuts.size() + 1);
    const auto read = [&](size_t i) {
        // Each may read on into the text after it, and the last into the padding.
        try {
            const size_t from = i == 0 ? 0 : cuts[i - 1].begin;
            const size_t to = i < cuts.size() ? cuts[i].end + 1 : size;
            if (i > 0) {
                const size_t entry = cuts[i - 1].end + 1;
                outcomes[i].entry = decodeElement(text + entry, cuts[i - 1].begin - entry, capacity - entry);
            }
            outcomes[i].piece = decode(text + from, to - from, capacity - from);
        } catch (const SyntaxError &error) {
            outcomes[i].syntax = error;
        } catch (...) {
            outcomes[i].error = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    for (size_t i = 1; i < outcomes.size(); ++i)
        workers.emplace_back(read, i);
    read(0);
    for (std::thread &worker : workers)
        worker.join();

    for (PieceOutcome &outcome : outcomes) {
        if (outcome.error)
            std::rethrow_exception(outcome.error);
    }
    // A piece that is no list, or an empty one: the cut was no cut between entries.
    if (std::any_of(outcomes.cbegin(), outcomes.cend(),
                    [](const PieceOutcome &o) { return o.syntax || o.piece.elements == 0; })) {
        uncut(text, cuts);
        return std::nullopt;
    }
    if (pieces)
        *pieces = int(outcomes.size());
    Outcome joined;
    qsizetype total = 0;
    for (const PieceOutcome &outcome : outcomes)
        total += outcome.piece.recordings.size() + (outcome.entry ? outcome.entry->recordings.size() : 0);
    joined.recordings.reserve(total);
    for (PieceOutcome &outcome : outcomes) {
        for (Outcome *part : {outcome.entry ? &*outcome.entry : nullptr, &outcome.piece}) {
            if (!part)
                continue;
            joined.elements += part->elements;
            if (joined.failure)
                continue;
            if (part->failure) {
                joined.recordings.clear();
                joined.failure = part->failure;
                continue;
            }
            std::move(part->recordings.begin(), part->recordings.end(), std::back_inserter(joined.recordings));
        }
    }
    return joined;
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
    try {
        std::optional<Outcome> outcome = decodeInPieces(text, size_t(size), size_t(readable), threads);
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
