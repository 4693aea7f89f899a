#include "model/RecordJson.h"

#include "model/RecordDecodingError.h"
#include "model/Recording.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace recordjson {

namespace {
[[noreturn]] void fail(const char *key, const char *problem)
{
    throw RecordDecodingError(QStringLiteral("member \"%1\" %2")
                                  .arg(QLatin1String(key), QLatin1String(problem)));
}

QJsonValue required(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        fail(key, "is missing");
    if (v.isNull())
        fail(key, "is null");
    return v;
}

// Written by hand rather than through QJsonDocument: building a document of a long list costs
// several times more than the text itself, and every change of a recording saves the whole list.
class Writer
{
public:
    explicit Writer(QByteArray &out) : m_out(out) { }

    void open(char bracket)
    {
        m_out += bracket;
        ++m_depth;
        m_first = true;
    }
    void close(char bracket)
    {
        --m_depth;
        if (!m_first)
            newline();
        m_out += bracket;
        m_first = false;
    }
    void key(const char *name)
    {
        element();
        m_out += '"';
        m_out += name;
        m_out += "\": ";
    }
    void element()
    {
        if (!m_first)
            m_out += ',';
        newline();
        m_first = false;
    }
    void string(QStringView text)
    {
        const QByteArray utf8 = text.toUtf8();
        m_out += '"';
        for (char c : utf8) {
            switch (c) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            case '\n': m_out += "\\n"; break;
            case '\r': m_out += "\\r"; break;
            case '\t': m_out += "\\t"; break;
            case '\b': m_out += "\\b"; break;
            case '\f': m_out += "\\f"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
                    m_out += buf;
                } else {
                    m_out += c;
                }
            }
        }
        m_out += '"';
    }
    void latin1(const QByteArray &text)
    {
        m_out += '"';
        m_out += text;
        m_out += '"';
    }
    void number(double value)
    {
        // Whole numbers as integers, others in their shortest exact form.
        if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0)
            m_out += QByteArray::number(static_cast<qint64>(value));
        else
            m_out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    }
    void boolean(bool value) { m_out += value ? "true" : "false"; }

private:
    void newline()
    {
        m_out += '\n';
        m_out.append(m_depth * 4, ' ');
    }

    QByteArray &m_out;
    int m_depth = 0;
    bool m_first = true;
};

QByteArray uuidText(const QUuid &id)
{
    return id.toByteArray(QUuid::WithoutBraces).toUpper();
}
}

std::optional<QByteArray> encodeRecordings(const QList<Recording> &recordings, QString *problem)
{
    for (const Recording &r : recordings) {
        bool finite = std::isfinite(r.duration);
        for (const TranscriptSegment &s : r.transcriptSegments)
            finite = finite && std::isfinite(s.timestamp);
        if (!finite) {
            if (problem)
                *problem = QStringLiteral("recording %1 holds a number that is not finite")
                               .arg(formatUuid(r.id));
            return std::nullopt;
        }
    }

    QByteArray out;
    Writer w(out);
    w.open('[');
    for (const Recording &r : recordings) {
        w.element();
        w.open('{');
        w.key("audioFileName");
        w.string(r.audioFileName);
        w.key("date");
        w.latin1(formatDate(r.date).toLatin1());
        w.key("duration");
        w.number(r.duration);
        w.key("id");
        w.latin1(uuidText(r.id));
        w.key("participants");
        w.open('[');
        for (const Participant &p : r.participants) {
            w.element();
            w.open('{');
            w.key("id");
            w.latin1(uuidText(p.id));
            w.key("isDetectedByAI");
            w.boolean(p.isDetectedByAI);
            w.key("name");
            w.string(p.name);
            w.close('}');
        }
        w.close(']');
        w.key("status");
        w.latin1(rawValue(r.status).toLatin1());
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
            w.latin1(uuidText(s.id));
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
    w.close(']');
    out += '\n';
    return out;
}

QString formatDate(const QDateTime &date)
{
    return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), Qt::UTC).toString(Qt::ISODate);
}

std::optional<QDateTime> parseDate(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:?\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime d = QDateTime::fromString(text, Qt::ISODate);
    if (!d.isValid())
        return std::nullopt;
    return d.toUTC();
}

QString formatUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonObject object(const QJsonValue &value, const char *what)
{
    if (!value.isObject())
        throw RecordDecodingError(QStringLiteral("%1 is not an object").arg(QLatin1String(what)));
    return value.toObject();
}

QString string(const QJsonObject &o, const char *key)
{
    const QJsonValue v = required(o, key);
    if (!v.isString())
        fail(key, "is not a string");
    return v.toString();
}

double number(const QJsonObject &o, const char *key)
{
    const QJsonValue v = required(o, key);
    if (!v.isDouble())
        fail(key, "is not a number");
    return v.toDouble();
}

bool boolean(const QJsonObject &o, const char *key)
{
    const QJsonValue v = required(o, key);
    if (!v.isBool())
        fail(key, "is not true or false");
    return v.toBool();
}

QUuid uuid(const QJsonObject &o, const char *key)
{
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString text = string(o, key);
    if (!form.match(text).hasMatch())
        fail(key, "is not a UUID");
    return QUuid::fromString(text);
}

QDateTime date(const QJsonObject &o, const char *key)
{
    const auto d = parseDate(string(o, key));
    if (!d)
        fail(key, "is not an ISO 8601 date");
    return *d;
}

QJsonArray array(const QJsonObject &o, const char *key)
{
    const QJsonValue v = required(o, key);
    if (!v.isArray())
        fail(key, "is not an array");
    return v.toArray();
}

std::optional<QString> optionalString(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        fail(key, "is not a string");
    return v.toString();
}

}
