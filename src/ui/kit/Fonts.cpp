/*
 * Maps each TextStyle to a pixel size and builds fonts from the platform's general or fixed font,
 * so the family follows the system while size and weight are set here.
 */
#include "ui/kit/Fonts.h"

#include <QFontDatabase>

int Fonts::pixelSize(TextStyle style)
{
    switch (style) {
    case TextStyle::title:
        return 22;
    case TextStyle::title2:
        return 17;
    case TextStyle::title3:
        return 15;
    case TextStyle::headline:
    case TextStyle::body:
        return 13;
    case TextStyle::subheadline:
        return 11;
    case TextStyle::caption:
    case TextStyle::caption2:
        return 10;
    }
    // Reached only for a value outside the enum: body's size.
    return 13;
}

QFont Fonts::font(TextStyle style, std::optional<QFont::Weight> weight)
{
    // font(headline) is 13 px bold, and font(caption, QFont::Medium) is 10 px medium.
    const QFont::Weight own = style == TextStyle::headline ? QFont::Bold : QFont::Normal;
    return system(pixelSize(style), weight.value_or(own));
}

QFont Fonts::system(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont Fonts::monospaced(const QFont &font)
{
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Copies the size in whichever unit the source used; pixelSize is -1 when the size was set in
    // points.
    if (font.pixelSize() > 0)
        fixed.setPixelSize(font.pixelSize());
    else
        fixed.setPointSizeF(font.pointSizeF());
    fixed.setWeight(font.weight());
    fixed.setLetterSpacing(font.letterSpacingType(), font.letterSpacing());
    return fixed;
}
