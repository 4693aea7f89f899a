#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QPalette>

#include <functional>
#include <optional>

class QWidget;

enum class Appearance { light, dark };

// The platform's named colours; each has a light and a dark variant.
enum class SystemColor { red, orange, green, blue, purple };

// The hierarchical foreground styles for text and symbols. The secondary style also serves as the
// "system secondary colour" when it is used as a fill.
enum class Hierarchy { primary, secondary, tertiary, quaternary };

// Where a linear gradient starts and ends inside its rectangle.
enum class GradientDirection { topLeadingToBottomTrailing, leadingToTrailing, topToBottom, bottomToTop };

// Colours, gradients and the light and dark palettes every screen shares.
class Theme
{
public:
    Theme() = delete;

    // The fixed accent colours: the same in light and dark.
    static QColor accentPurple();
    static QColor accentBlue();
    static QColor recordingRedStart();
    static QColor recordingRedEnd();

    // Purple to blue, and the recording red, over rect in the given direction.
    static QLinearGradient accentGradient(const QRectF &rect,
                                          GradientDirection direction = GradientDirection::topLeadingToBottomTrailing);
    static QLinearGradient
    recordingGradient(const QRectF &rect, GradientDirection direction = GradientDirection::topLeadingToBottomTrailing);
    static QLinearGradient linearGradient(const QRectF &rect, GradientDirection direction, const QColor &from,
                                          const QColor &to);

    static QColor system(SystemColor color, bool dark);
    static QColor system(SystemColor color, const QPalette &palette);
    // WindowText at the opacity of the level: the one source of the hierarchical styles.
    static QColor foreground(const QPalette &palette, Hierarchy level = Hierarchy::primary);
    // "colour at 0.2": the colour with its opacity multiplied by factor.
    static QColor withOpacity(QColor color, qreal factor);
    // What a translucent colour shows laid over an opaque ground.
    static QColor laidOver(const QColor &color, const QColor &ground);
    // The faint tint of hovered rows, transcript lines and participant rows.
    static QColor rowTint(bool dark);
    // Stands in for the translucent material: Widgets cannot blur what lies behind.
    static QColor material(const QPalette &palette);

    // Dark when the window colour is dark. Widgets that paint by appearance must never override
    // the Window role of their own palette.
    static bool isDark(const QPalette &palette);
    static bool isDark(const QWidget *widget);

    static QPalette palette(Appearance appearance);
    // Fusion style, the palette of the appearance and the body font for the whole application;
    // existing widgets have the new palette when this returns.
    static void apply(Appearance appearance);
    // VANTRELL_APPEARANCE=dark|light when set, else the desktop's scheme when it states one,
    // else what the platform's own palette suggested at the first call (call that before apply():
    // afterwards the application palette is ours).
    static Appearance preferredAppearance(std::optional<Appearance> desktop = std::nullopt);

    // Calls callback whenever widget's palette or style changes (for example after apply()), for
    // as long as widget lives. Custom painting needs none of this: Qt repaints on palette changes
    // by itself; it is for colours handed to child widgets or cached pixmaps.
    static void onPaletteChange(QWidget *widget, std::function<void()> callback);
};
