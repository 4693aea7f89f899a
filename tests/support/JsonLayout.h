#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace vantrell::test {

// How a JSON text is laid out by other hands than the store's: what one level of indentation is,
// what ends a line (nothing: all on one line), and whether a blank follows a member's colon.
struct JsonLayout
{
    QByteArray indent;
    QByteArray newline;
    bool blankAfterColon = true;

    static JsonLayout twoSpaces() { return {"  ", "\n", true}; }
    static JsonLayout tabs() { return {"\t", "\n", true}; }
    static JsonLayout crlf() { return {"    ", "\r\n", true}; }
    static JsonLayout minified() { return {"", "", false}; }
};

// The same JSON values as `json`, each string kept byte for byte, laid out anew: a line for each
// member and element, as editors and scripts write JSON. Empty arrays and objects stay "[]" and
// "{}".
QByteArray relaid(QByteArrayView json, const JsonLayout &layout);

}
