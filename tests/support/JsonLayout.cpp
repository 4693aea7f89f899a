/*
 * Writes the JSON out again one byte at a time. It drops every blank byte outside strings and adds
 * the layout's line end and indentation after each opening bracket, before each closing one and
 * after each comma.
 */
#include "JsonLayout.h"

namespace vantrell::test {

namespace {
bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}
}

QByteArray relaid(QByteArrayView json, const JsonLayout &layout)
{
    QByteArray out;
    out.reserve(json.size());
    int depth = 0;
    const auto newLine = [&] {
        out += layout.newline;
        // With an empty line end, as in the minified layout, no indentation is added either, so
        // the whole text stays on one line.
        if (!layout.newline.isEmpty())
            out += layout.indent.repeated(depth);
    };
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            // A string, escapes and all, up to its closing quote.
            const qsizetype from = i;
            // A backslash skips the byte after it, so an escaped quote inside a string does not
            // end the string.
            for (++i; i < json.size() && json[i] != '"'; ++i) {
                if (json[i] == '\\')
                    ++i;
            }
            // Without a closing quote, i reaches the end and the slice is clamped to the last
            // byte.
            out += json.sliced(from, qMin(i, json.size() - 1) - from + 1);
        } else if (isBlank(c)) {
            continue;
        } else if (c == '[' || c == '{') {
            out += c;
            qsizetype next = i + 1;
            while (next < json.size() && isBlank(json[next]))
                ++next;
            // An empty container, even with blanks inside, is written as its two brackets with no
            // line break and no change of depth.
            if (next < json.size() && (json[next] == ']' || json[next] == '}')) {
                out += json[next];
                i = next;
                continue;
            }
            ++depth;
            newLine();
        } else if (c == ']' || c == '}') {
            --depth;
            newLine();
            out += c;
        } else if (c == ',') {
            out += c;
            newLine();
        } else if (c == ':') {
            out += layout.blankAfterColon ? QByteArrayView(": ") : QByteArrayView(":");
        } else {
            out += c;
        }
    }
    out += layout.newline;
    return out;
}

}
