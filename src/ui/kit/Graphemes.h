#pragma once

#include <QString>

// Counts characters as users see them: an emoji, a letter with combining marks or a flag is one
// character, however many UTF-16 units it takes. For rules like "at least 6 characters".
class Graphemes
{
public:
    Graphemes() = delete;

    static int count(const QString &text);
};
