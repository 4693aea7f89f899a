#pragma once

#include <QFont>

#include <optional>

// The platform's text styles.
enum class TextStyle { title, title2, title3, headline, body, subheadline, caption, caption2 };

// The text styles as fonts of the system family, at fixed pixel sizes so they read the same on
// every screen.
class Fonts
{
public:
    Fonts() = delete;

    static int pixelSize(TextStyle style);
    // The style's own weight (bold for headline, regular for the others) unless one is given.
    static QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
    // "the system font at size N": N pixels.
    static QFont system(int pixelSize, QFont::Weight weight = QFont::Normal);
    // The monospaced design of font: the fixed-width system family at the same size and weight.
    static QFont monospaced(const QFont &font);
};
