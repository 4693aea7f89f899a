#pragma once

#include "ui/kit/Theme.h"

#include <QColor>
#include <QPalette>

// A colour as the screens name it: a hierarchical style, a named system colour or a fixed colour,
// optionally at an opacity. It is resolved against a palette when painted, so it follows light and
// dark by itself.
class Ink
{
public:
    static Ink style(Hierarchy level);
    static Ink primary() { return style(Hierarchy::primary); }
    static Ink secondary() { return style(Hierarchy::secondary); }
    static Ink tertiary() { return style(Hierarchy::tertiary); }
    static Ink quaternary() { return style(Hierarchy::quaternary); }
    static Ink system(SystemColor color);
    static Ink fixed(const QColor &color);

    // This ink with its opacity multiplied by factor ("secondary at 0.3").
    Ink opacity(qreal factor) const;
    QColor resolve(const QPalette &palette) const;

    bool operator==(const Ink &other) const = default;

private:
    enum class Kind { style, system, fixed };
    Ink() = default;

    Kind m_kind = Kind::style;
    Hierarchy m_level = Hierarchy::primary;
    SystemColor m_system = SystemColor::red;
    QColor m_color;
    qreal m_opacity = 1.0;
};
