/*
 * Turns the recordings list into its stored JSON text, and holds the date and UUID forms the
 * stored records share. encodeRecordings first checks that every number is finite, then drives a
 * Writer through writeRecording for each recording. The Writer keeps the current depth and whether
 * a comma is due, so every value must go through element or key, and open and close must come in
 * pairs. Text collects in a one-megabyte buffer, handed to the caller's callback whenever it fills
 * and once more at finish; the in-memory overload only appends each piece.
 */
#include "model/RecordJson.h"

#include "model/Recording.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace recordjson {

namespace {

// Writes the stored form into a buffer of its own and hands it on whenever it fills. Written
// by hand: a document tree of a long list costs several times the text itself, and every
// change of a recording saves the whole list.
class Writer
{
public:
    // The callback is held by reference, so it must outlive the Writer.
    explicit Writer(const std::function<bool(QByteArrayView)> &write)
        : m_write(write),
          m_buffer(std::make_unique<char[]>(kBufferSize)),
          m_pos(m_buffer.get()),
          m_end(m_buffer.get() + kBufferSize)
    {}

    // False once a hand-over has failed; everything written after it is dropped.
    bool finish() { return handOver(); }

    void open(char bracket)
    {
        put(bracket);
        ++m_depth;
        m_first = true;
    }
    // Depth drops before the line break, so the bracket lines up with its opener's line. An empty
    // container still has m_first set and closes as "[]" on one line; m_first is then cleared so
    // the next sibling gets its comma.
    void close(char bracket)
    {
        --m_depth;
        if (!m_first)
            newline();
        put(bracket);
        m_first = false;
    }
    void key(std::string_view name)
    {
        element();
        // Four bytes besides the name: two quotes, the colon and a space.
        reserve(name.size() + 4);
        *m_pos++ = '"';
        m_pos = std::copy(name.begin(), name.end(), m_pos);
        m_pos = std::copy_n("\": ", 3, m_pos);
    }
    void element()
    {
        if (!m_first)
            put(',');
        newline();
        m_first = false;
    }
    void string(QStringView text)
    {
        put('"');
        // In slices, so one long text never needs a buffer of its size; a slice never ends
        // between the two halves of a surrogate pair.
        constexpr qsizetype kSlice = 4096;
        for (qsizetype from = 0; from < text.size();) {
            qsizetype to = std::min(from + kSlice, text.size());
            // A high surrogate at a slice's end pulls its partner in: a slice of 4096 units whose
            // last unit is a high surrogate grows to 4097.
            if (to < text.size() && text[to - 1].isHighSurrogate())
                ++to;
            slice(text.sliced(from, to - from));
            from = to;
        }
        put('"');
    }
    void latin1(std::string_view text)
    {
        reserve(text.size() + 2);
        *m_pos++ = '"';
        m_pos = std::copy(text.begin(), text.end(), m_pos);
        *m_pos++ = '"';
    }
    void uuid(const QUuid &id)
    {
        static constexpr char kHex[] = "0123456789ABCDEF";
        // Room for the 36 characters of the 8-4-4-4-12 form and two quotes, in upper case like
        // formatUuid.
        reserve(38);
        char *p = m_pos;
        *p++ = '"';
        const auto hex = [&p](quint64 value, int digits) {
            for (int i = digits - 1; i >= 0; --i)
                *p++ = kHex[(value >> (4 * i)) & 0xF];
        };
        hex(id.data1, 8);
        *p++ = '-';
        hex(id.data2, 4);
        *p++ = '-';
        hex(id.data3, 4);
        *p++ = '-';
        hex(quint64(id.data4[0]) << 8 | id.data4[1], 4);
        *p++ = '-';
        for (int i = 2; i < 8; ++i)
            hex(id.data4[i], 2);
        *p++ = '"';
        m_pos = p;
    }
    // Whole numbers as integers; others in their shortest exact form, as QByteArray::number
    // writes them with 'g' and the shortest precision.
    void number(double value)
    {
        reserve(32);
        // Below 2^53 every whole double fits exactly in a qint64, so 3.0 is written as "3".
        if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) {
            m_pos = std::to_chars(m_pos, m_end, static_cast<qint64>(value)).ptr;
            return;
        }
        char *end = std::to_chars(m_pos, m_end, value).ptr;
        // A fraction, or a value to_chars already put in exponent form, is kept as written.
        if (std::trunc(value) != value || std::memchr(m_pos, 'e', end - m_pos)) {
            m_pos = end;
            return;
        }
        // A whole number from 2^53 on in fixed form: its shortest digits, then zeros, where
        // to_chars would spell out the exact binary value.
        char scientific[32];
        char *sciEnd =
            std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
        const char *e = static_cast<const char *>(std::memchr(scientific, 'e', sciEnd - scientific));
        int exponent = 0;
        // from_chars takes no leading '+', so it is skipped; a '-' is parsed with the digits.
        std::from_chars(e + (e[1] == '+' ? 2 : 1), sciEnd, exponent);
        char *p = m_pos;
        int digits = 0;
        for (const char *c = scientific; c < e; ++c) {
            if (*c >= '0' && *c <= '9')
                ++digits;
            if (*c != '.')
                *p++ = *c;
        }
        // Example: the scientific form 1.2345678901234567e+17 gives 17 digits and exponent 17, so
        // 17 + 1 - 17 = 1 zero follows, making 123456789012345670.
        p = std::fill_n(p, exponent + 1 - digits, '0');
        m_pos = p;
    }
    void boolean(bool value) { value ? raw("true") : raw("false"); }
    void lineEnd() { put('\n'); }

private:
    static constexpr qsizetype kBufferSize = 1 << 20;

    void put(char c)
    {
        reserve(1);
        *m_pos++ = c;
    }
    void raw(std::string_view text)
    {
        reserve(text.size());
        m_pos = std::copy(text.begin(), text.end(), m_pos);
    }
    void newline()
    {
        reserve(1 + 4 * m_depth);
        *m_pos++ = '\n';
        m_pos = std::fill_n(m_pos, 4 * m_depth, ' ');
    }
    // Room for `count` more bytes; callers never ask for more than the buffer holds.
    void reserve(size_t count)
    {
        // handOver empties the buffer even after a failed hand-over, so writing goes on into it
        // and that text is dropped.
        if (size_t(m_end - m_pos) < count)
            handOver();
    }
    bool handOver()
    {
        // Once m_write has returned false it is not called again, and m_ok stays false for finish.
        if (m_ok && m_pos != m_buffer.get())
            m_ok = m_write(QByteArrayView(m_buffer.get(), m_pos - m_buffer.get()));
        m_pos = m_buffer.get();
        return m_ok;
    }
    // UTF-8 as QString::toUtf8 makes it, with the escapes JSON needs. A surrogate without its
    // partner has no UTF-8 form: it is written as its escape, which reads back as that same code
    // unit (as Qt's JSON writer and reader do), so no text the application holds is changed.
    void slice(QStringView text)
    {
        reserve(6 * text.size());
        const char16_t *s = text.utf16();
        const char16_t *end = s + text.size();
        char *p = m_pos;
        while (s < end) {
            const char16_t c = *s++;
            // Printable ASCII other than the quote and the backslash goes through as one byte;
            // everything else below 0x80 is escaped.
            if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
                *p++ = char(c);
            } else if (c < 0x80) {
                p = escape(p, c);
            } else if (c < 0x800) {
                *p++ = char(0xC0 | (c >> 6));
                *p++ = char(0x80 | (c & 0x3F));
            } else if (!QChar::isSurrogate(c)) {
                *p++ = char(0xE0 | (c >> 12));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            } else if (QChar::isHighSurrogate(c) && s < end && QChar::isLowSurrogate(*s)) {
                // A high surrogate followed by a low one combines into one code point above
                // 0xFFFF, written in four bytes.
                const char32_t u = QChar::surrogateToUcs4(c, *s++);
                *p++ = char(0xF0 | (u >> 18));
                *p++ = char(0x80 | ((u >> 12) & 0x3F));
                *p++ = char(0x80 | ((u >> 6) & 0x3F));
                *p++ = char(0x80 | (u & 0x3F));
            } else {
                p = escape(p, c);
            }
        }
        m_pos = p;
    }
    static char *escape(char *p, char16_t c)
    {
        *p++ = '\\';
        switch (c) {
        case '"':
            *p++ = '"';
            break;
        case '\\':
            *p++ = '\\';
            break;
        case '\n':
            *p++ = 'n';
            break;
        case '\r':
            *p++ = 'r';
            break;
        case '\t':
            *p++ = 't';
            break;
        case '\b':
            *p++ = 'b';
            break;
        case '\f':
            *p++ = 'f';
            break;
        default:
            static constexpr char kHex[] = "0123456789abcdef";
            *p++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4)
                *p++ = kHex[(c >> shift) & 0xF];
        }
        return p;
    }

    const std::function<bool(QByteArrayView)> &m_write;
    std::unique_ptr<char[]> m_buffer;
    char *m_pos;
    char *m_end;
    int m_depth = 0;
    bool m_first = true;
    bool m_ok = true;
};

// Members are written in alphabetical key order; summary and a segment's speaker are left out when
// they hold no value.
void writeRecording(Writer &w, const Recording &r)
{
    w.element();
    w.open('{');
    w.key("audioFileName");
    w.string(r.audioFileName);
    w.key("date");
    // latin1 copies bytes with no escaping, so it is used only for the date and status forms.
    w.latin1(formatDate(r.date).toStdString());
    w.key("duration");
    w.number(r.duration);
    w.key("id");
    w.uuid(r.id);
    w.key("participants");
    w.open('[');
    for (const Participant &p : r.participants) {
        w.element();
        w.open('{');
        w.key("id");
        w.uuid(p.id);
        w.key("isDetectedByAI");
        w.boolean(p.isDetectedByAI);
        w.key("name");
        w.string(p.name);
        w.close('}');
    }
    w.close(']');
    w.key("status");
    w.latin1(rawValue(r.status).toStdString());
    if (r.summary) {
        w.key("summary");
        w.string(*r.summary);
    }
    w.key("title");
    w.string(r.title);
    w.key("transcriptSegments");
    w.open('[');
    for (const TranscriptSegment &s : r.transcriptSegments) {
        w.element();
        w.open('{');
        w.key("id");
        w.uuid(s.id);
        if (s.speaker) {
            w.key("speaker");
            w.string(*s.speaker);
        }
        w.key("text");
        w.string(s.text);
        w.key("timestamp");
        w.number(s.timestamp);
        w.close('}');
    }
    w.close(']');
    w.close('}');
}
}

bool encodeRecordings(const QList<Recording> &recordings, const std::function<bool(QByteArrayView)> &write,
                      QString *problem)
{
    // This check runs before the Writer exists, so a failing list passes nothing to write; a NaN
    // or infinite duration or segment timestamp fails the whole list.
    for (const Recording &r : recordings) {
        bool finite = std::isfinite(r.duration);
        for (const TranscriptSegment &s : r.transcriptSegments)
            finite = finite && std::isfinite(s.timestamp);
        if (!finite) {
            if (problem)
                *problem = QStringLiteral("recording %1 holds a number that is not finite").arg(formatUuid(r.id));
            return false;
        }
    }

    Writer w(write);
    w.open('[');
    for (const Recording &r : recordings)
        writeRecording(w, r);
    w.close(']');
    w.lineEnd();
    // Hands over what the buffer still holds and reports whether every hand-over succeeded.
    return w.finish();
}

std::optional<QByteArray> encodeRecordings(const QList<Recording> &recordings, QString *problem)
{
    QByteArray out;
    const bool done = encodeRecordings(
        recordings,
        [&out](QByteArrayView piece) {
            out.append(piece);
            return true;
        },
        problem);
    if (!done)
        return std::nullopt;
    return out;
}

QString formatDate(const QDateTime &date)
{
    // The round trip through whole seconds drops any milliseconds, so a time with 750 ms is
    // written at its whole second, and the UTC spec makes the text end in Z.
    return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), Qt::UTC).toString(Qt::ISODate);
}

std::optional<QDateTime> parseDate(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:?\\d{2})$"));
    // The pattern shuts out forms that QDateTime's ISO reader would also take, such as fractions
    // of a second; the offset may be written with or without its colon, +02:00 or +0200.
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime d = QDateTime::fromString(text, Qt::ISODate);
    // The pattern lets impossible values such as month 13 through; fromString then gives an
    // invalid date, which is refused here.
    if (!d.isValid())
        return std::nullopt;
    // Every accepted date comes back in UTC, whatever offset it was written with.
    return d.toUTC();
}

QString formatUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

}
