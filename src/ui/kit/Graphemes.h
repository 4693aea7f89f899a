#pragma once

#include <QString>

// Counts characters as users see them: an emoji, a letter with combining marks or a flag is one
// character, however many UTF-16 units it takes. For rules like "at least 6 characters".
class Graphemes
{
public:
    Graphemes() = delete;

    static int count(const QString &text);
    // The first character as users see it (all of an emoji or a letter with its marks); empty for
    // an empty text.
    static QString first(const QString &text);
};
