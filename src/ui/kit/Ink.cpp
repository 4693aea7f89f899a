/*
 * Each factory sets only the fields of its kind, and resolve picks the base colour by kind against
 * the palette, then applies the stored opacity.
 */
#include "ui/kit/Ink.h"

Ink Ink::style(Hierarchy level)
{
    Ink ink;
    ink.m_kind = Kind::style;
    ink.m_level = level;
    return ink;
}

Ink Ink::system(SystemColor color)
{
    Ink ink;
    ink.m_kind = Kind::system;
    ink.m_system = color;
    return ink;
}

Ink Ink::fixed(const QColor &color)
{
    Ink ink;
    ink.m_kind = Kind::fixed;
    ink.m_color = color;
    return ink;
}

Ink Ink::opacity(qreal factor) const
{
    Ink ink = *this;
    // Multiplies, so opacity(0.5).opacity(0.6) resolves at 0.3.
    ink.m_opacity *= factor;
    return ink;
}

QColor Ink::resolve(const QPalette &palette) const
{
    QColor color;
    switch (m_kind) {
    case Kind::style:
        color = Theme::foreground(palette, m_level);
        break;
    case Kind::system:
        color = Theme::system(m_system, palette);
        break;
    case Kind::fixed:
        color = m_color;
        break;
    }
    return Theme::withOpacity(color, m_opacity);
}
