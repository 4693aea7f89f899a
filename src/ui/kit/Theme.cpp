/*
 * Builds the application's look: fixed accent colours and gradients, per-appearance system
 * colours, hierarchy tints taken from WindowText, and the light and dark palettes. apply installs
 * a Fusion-based proxy style once, then the palette and body font, and flushes the posted change
 * events. The proxy style turns scroll bars into thin overlay capsules, redraws the check box
 * indicator and hands focus feedback to KeyboardFocus rings. PaletteWatcher lets callers rerun
 * their colour setup whenever a widget's palette or style changes.
 */
#include "ui/kit/Theme.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Paint.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStyleOptionSlider>
#include <QWidget>

namespace {

QColor rgb(qreal r, qreal g, qreal b)
{
    // Channels run 0 to 1; the colour is opaque.
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// Calls a function at every palette or style change of the widget it watches.
class PaletteWatcher : public QObject
{
public:
    // Parented to the watched widget, so the watcher and its callback are deleted with it.
    PaletteWatcher(QWidget *widget, std::function<void()> callback) : QObject(widget), m_callback(std::move(callback))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            m_callback();
        // The event is always passed on, so the widget still handles the change itself.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_callback;
};

// Fusion with a check box that reads in both appearances (Fusion outlines it in a darker window
// colour, which vanishes on a dark window), thin scroll bars that lie over the content in the
// palette's own colours, password dots the size of a placeholder's "•", and the standard
// controls' focus frames (tool buttons, check boxes) drawn as our own controls draw their rings.
class KitStyle : public QProxyStyle
{
public:
    // Every call not overridden here goes to Fusion.
    KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        // Extent and overlap are equal, so with the transient hint below a scroll area lays its
        // bars over the viewport rather than beside it, with no spacing.
        switch (metric) {
        case PM_ScrollBarExtent:
        case PM_ScrollView_ScrollBarOverlap:
            return kScrollBarExtent;
        case PM_ScrollBarSliderMin:
            return kScrollBarSliderMin;
        case PM_ScrollView_ScrollBarSpacing:
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ScrollBar_Transient)
            return 1;
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override
    {
        // drawComplexControl uses the same scrollBarRect, so hit testing and painting agree on
        // where the thumb is.
        if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option); bar && control == CC_ScrollBar)
            return scrollBarRect(*bar, sub);
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // No arrows and no trough: a capsule in the text colour, wider under the pointer.
        const bool horizontal = bar->orientation == Qt::Horizontal;
        // Hover counts only on an enabled bar; pressed means the slider itself is held, not the
        // page area around it.
        const bool hovered = (bar->state & State_MouseOver) && (bar->state & State_Enabled);
        const bool pressed = (bar->state & State_Sunken) && (bar->activeSubControls & SC_ScrollBarSlider);
        const QColor ink = bar->palette.color(QPalette::WindowText);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (hovered)
            painter->fillRect(bar->rect, Theme::withOpacity(ink, 0.05));
        // At rest the thumb is 6 across, under the pointer or while dragged 8, kept 2 from the
        // bar's outer edge and shortened by 2 at each end; in a vertical bar at x 0 and 10 wide it
        // spans x 2 to 8 at rest and 0 to 8 when widened.
        const qreal thickness = hovered || pressed ? 8 : 6;
        QRectF thumb = scrollBarRect(*bar, SC_ScrollBarSlider);
        if (horizontal)
            thumb = QRectF(thumb.left() + 2, thumb.bottom() + 1 - 2 - thickness, thumb.width() - 4, thickness);
        else
            thumb = QRectF(thumb.right() + 1 - 2 - thickness, thumb.top() + 2, thickness, thumb.height() - 4);
        Paint::fillCapsule(*painter, thumb, Theme::withOpacity(ink, pressed ? 0.55 : hovered ? 0.45 : 0.32));
        painter->restore();
    }

    void polish(QWidget *widget) override
    {
        QProxyStyle::polish(widget);
        // A push button (an alert's, or one of Qt's own dialogs') rings as our buttons do: outside
        // its border, a gap away. Fusion's focus only tints the border, barely apart from it.
        auto *button = qobject_cast<QPushButton *>(widget);
        // polish can run for a widget more than once; a direct KeyboardFocus child marks a button
        // already handled, so it never gets a second ring.
        if (!button || button->findChild<KeyboardFocus *>(QString(), Qt::FindDirectChildrenOnly))
            return;
        auto *focus = new KeyboardFocus(button);
        // The list holds Fusion's fill range, from the palette's Button colour to one 40% lighter.
        focus->drawRingOutside(kButtonRadius, [button] {
            // Fusion fills the button lighter than the palette says, most at its top.
            const QColor fill = button->palette().color(QPalette::Button);
            return QList<QColor>{fill, fill.lighter(140)};
        });
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // Push buttons get no frame here, since their ring comes from the KeyboardFocus added in
        // polish; other widgets get the rounded ring.
        if (element == PE_FrameFocusRect) {
            if (!qobject_cast<const QPushButton *>(widget))
                drawFocusRing(option, painter, widget);
            return;
        }
        const auto *pushButton = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (element == PE_PanelButtonCommand && pushButton && (option->state & State_HasFocus)) {
            // The border stays as it is; the ring outside shows the focus.
            QStyleOptionButton plain = *pushButton;
            // Clearing HasFocus on a copy makes Fusion draw its unfocused border; the caller's
            // option is untouched.
            plain.state &= ~State_HasFocus;
            QProxyStyle::drawPrimitive(element, &plain, painter, widget);
            return;
        }
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QPalette &pal = option->palette;
        // The square is one pixel under the shorter side and centred, leaving room for the part of
        // the 1-pixel outline that falls outside the box.
        const qreal side = qMin(option->rect.width(), option->rect.height()) - 1;
        QRectF box(0, 0, side, side);
        box.moveCenter(QRectF(option->rect).center());
        // Partially checked counts as on: it gets the filled box, with a dash instead of a check.
        const bool on = option->state & (State_On | State_NoChange);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A disabled box is the enabled drawing at half opacity; the fill below reads the Active
        // Highlight for the same look.
        if (!(option->state & State_Enabled))
            painter->setOpacity(0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 3.5, 3.5);
        if (on) {
            QColor fill = pal.color(QPalette::Active, QPalette::Highlight);
            if (option->state & State_Sunken)
                fill = fill.darker(115);
            painter->fillPath(shape, fill);
            QPen pen(Qt::white, 1.8);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter->setPen(pen);
            // The marks are laid out on a 14-unit grid scaled to the box: in a 14-pixel box u is 1
            // and the dash runs from (4, 7) to (10, 7).
            const qreal u = side / 14;
            const QPointF o = box.topLeft();
            if (option->state & State_NoChange) {
                painter->drawLine(o + QPointF(4 * u, 7 * u), o + QPointF(10 * u, 7 * u));
            } else {
                const QPointF check[] = {o + QPointF(3.6 * u, 7.4 * u), o + QPointF(6 * u, 9.8 * u),
                                         o + QPointF(10.6 * u, 4.4 * u)};
                painter->drawPolyline(check, 3);
            }
        } else {
            // Off: opaque white in light mode, a faint white wash in dark mode, both outlined in
            // translucent WindowText; a press adds a 10% WindowText tint.
            const bool dark = Theme::isDark(pal);
            painter->fillPath(shape, dark ? Theme::withOpacity(Qt::white, 0.08) : QColor(Qt::white));
            if (option->state & State_Sunken)
                painter->fillPath(shape, Theme::withOpacity(pal.color(QPalette::WindowText), 0.1));
            painter->setPen(QPen(Theme::withOpacity(pal.color(QPalette::WindowText), dark ? 0.35 : 0.3), 1));
            painter->drawPath(shape);
        }
        painter->restore();
    }

private:
    // Bar thickness, returned for both the extent and the overlap.
    static constexpr int kScrollBarExtent = 10;
    // About the corners of Fusion's push buttons.
    static constexpr qreal kButtonRadius = 3;

    static void drawFocusRing(const QStyleOption *option, QPainter *painter, const QWidget *widget)
    {
        // Fusion draws a faint frame after any Tab in the window, also once the pointer took over.
        if (!widget || !KeyboardFocus::showsRing(widget))
            return;
        // A little room around what the style frames (a check box's label, a tool button's icon).
        const QRect ring = option->rect.adjusted(-2, -2, 2, 2).intersected(widget->rect());
        // The ring grows 2 pixels past the framed rect but is clipped to the widget; e.g. a frame
        // of (0, 0, 20, 20) in a 20 × 20 widget stays (0, 0, 20, 20).
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        Paint::strokeRoundedRectInside(*painter, QRectF(ring), 4, KeyboardFocus::ringWidth,
                                       KeyboardFocus::ringColor(option->palette));
        painter->restore();
    }
    // Shortest thumb length in pixels, however long the content is.
    static constexpr int kScrollBarSliderMin = 28;

    // The whole bar is the groove; the thumb's length shows how much of the content is in view.
    QRect scrollBarRect(const QStyleOptionSlider &bar, SubControl sub) const
    {
        const bool horizontal = bar.orientation == Qt::Horizontal;
        const QRect &r = bar.rect;
        const int length = horizontal ? r.width() : r.height();
        // Computed in 64 bits, so maximum minus minimum cannot overflow for extreme ranges.
        const qint64 range = qint64(bar.maximum) - bar.minimum;
        // The thumb takes the visible share, length × pageStep / (range + pageStep), at least 28
        // and at most the bar; e.g. length 200, range 800 and pageStep 200 give 40. With no range
        // the thumb fills the bar.
        int thumb = length;
        if (range > 0)
            thumb = int(qMax<qint64>(kScrollBarSliderMin, qint64(length) * bar.pageStep / (range + bar.pageStep)));
        thumb = qMin(thumb, length);
        // sliderPosition is mapped onto the free length beside the thumb, honouring upsideDown;
        // the page areas are the parts before and after the thumb.
        const int start =
            sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, length - thumb, bar.upsideDown);
        const auto along = [&](int from, int size) {
            return horizontal ? QRect(r.x() + from, r.y(), size, r.height())
                              : QRect(r.x(), r.y() + from, r.width(), size);
        };
        switch (sub) {
        case SC_ScrollBarGroove:
            return r;
        case SC_ScrollBarSlider:
            return along(start, thumb);
        case SC_ScrollBarSubPage:
            return along(0, start);
        case SC_ScrollBarAddPage:
            return along(start + thumb, length - start - thumb);
        default:
            // Arrow buttons and any other part get an empty rect, so they take no room and receive
            // no clicks.
            return {};
        }
    }
};

// Active and Inactive share the colour, so an unfocused window looks the same; Disabled gets it at
// disabledOpacity, e.g. 0.25 turns opaque black into black at 25% alpha.
void setBoth(QPalette &p, QPalette::ColorRole role, const QColor &color, qreal disabledOpacity = 1.0)
{
    p.setColor(QPalette::Active, role, color);
    p.setColor(QPalette::Inactive, role, color);
    p.setColor(QPalette::Disabled, role, Theme::withOpacity(color, disabledOpacity));
}

}

QColor Theme::accentPurple()
{
    return rgb(0.42, 0.36, 0.91);
}

QColor Theme::accentBlue()
{
    return rgb(0.04, 0.52, 0.89);
}

QColor Theme::recordingRedStart()
{
    return rgb(1.0, 0.23, 0.19);
}

QColor Theme::recordingRedEnd()
{
    return rgb(0.91, 0.12, 0.39);
}

QLinearGradient Theme::accentGradient(const QRectF &rect, GradientDirection direction)
{
    return linearGradient(rect, direction, accentPurple(), accentBlue());
}

QLinearGradient Theme::recordingGradient(const QRectF &rect, GradientDirection direction)
{
    return linearGradient(rect, direction, recordingRedStart(), recordingRedEnd());
}

QLinearGradient Theme::linearGradient(const QRectF &rect, GradientDirection direction, const QColor &from,
                                      const QColor &to)
{
    QLinearGradient gradient;
    switch (direction) {
    case GradientDirection::topLeadingToBottomTrailing:
        // Corner to corner; e.g. a 100 × 50 rect at the origin runs from (0, 0) to (100, 50).
        gradient = QLinearGradient(rect.topLeft(), rect.bottomRight());
        break;
    case GradientDirection::leadingToTrailing:
        gradient = QLinearGradient(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
        break;
    case GradientDirection::topToBottom:
        gradient = QLinearGradient(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()));
        break;
    case GradientDirection::bottomToTop:
        gradient = QLinearGradient(QPointF(rect.center().x(), rect.bottom()), QPointF(rect.center().x(), rect.top()));
        break;
    }
    // from sits at stop 0 and to at stop 1 whichever way the gradient points, so bottomToTop puts
    // from at the bottom.
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

QColor Theme::system(SystemColor color, bool dark)
{
    switch (color) {
    case SystemColor::red:
        return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    case SystemColor::orange:
        return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
    case SystemColor::green:
        return dark ? QColor(0x32, 0xD7, 0x4B) : QColor(0x28, 0xCD, 0x41);
    case SystemColor::blue:
        return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    case SystemColor::purple:
        return dark ? QColor(0xBF, 0x5A, 0xF2) : QColor(0xAF, 0x52, 0xDE);
    }
    // Only for a value outside the enum: an invalid colour.
    return {};
}

QColor Theme::system(SystemColor color, const QPalette &palette)
{
    return system(color, isDark(palette));
}

QColor Theme::foreground(const QPalette &palette, Hierarchy level)
{
    // Also the result for a value outside the enum.
    qreal opacity = 0.85;
    switch (level) {
    case Hierarchy::primary:
        opacity = 0.85;
        break;
    case Hierarchy::secondary:
        opacity = 0.5;
        break;
    case Hierarchy::tertiary:
        opacity = 0.26;
        break;
    case Hierarchy::quaternary:
        opacity = 0.18;
        break;
    }
    // Levels are WindowText with less alpha, so they follow the palette; in the dark palette
    // primary is white at 0.85.
    return withOpacity(palette.color(QPalette::WindowText), opacity);
}

QColor Theme::withOpacity(QColor color, qreal factor)
{
    // Alpha is multiplied, not replaced: a colour at 0.5 with factor 0.2 ends at 0.1, clamped to 0
    // to 1.
    color.setAlphaF(float(qBound(0.0, color.alphaF() * factor, 1.0)));
    return color;
}

QColor Theme::laidOver(const QColor &color, const QColor &ground)
{
    // Source-over blend per channel, ignoring the ground's alpha; the result is opaque. E.g. white
    // at 0.25 over black gives grey at 0.25.
    const float a = color.alphaF();
    const auto mix = [a](float c, float g) { return c * a + g * (1 - a); };
    return QColor::fromRgbF(mix(color.redF(), ground.redF()), mix(color.greenF(), ground.greenF()),
                            mix(color.blueF(), ground.blueF()));
}

QColor Theme::rowTint(bool dark)
{
    return dark ? withOpacity(Qt::white, 0.04) : withOpacity(Qt::black, 0.03);
}

QColor Theme::material(const QPalette &palette)
{
    if (isDark(palette))
        return withOpacity(palette.color(QPalette::Window).lighter(135), 0.6);
    return withOpacity(palette.color(QPalette::Base), 0.55);
}

bool Theme::isDark(const QPalette &palette)
{
    // Decided only by the Window colour's lightness (0 to 255) being under 128.
    return palette.color(QPalette::Window).lightness() < 128;
}

bool Theme::isDark(const QWidget *widget)
{
    // A null widget falls back to the application palette.
    return isDark(widget ? widget->palette() : QApplication::palette());
}

QPalette Theme::palette(Appearance appearance)
{
    const bool dark = appearance == Appearance::dark;
    const QColor ink = dark ? QColor(0xE5, 0xE5, 0xE7) : QColor(0x26, 0x26, 0x26);
    const QColor highlight = system(SystemColor::blue, dark);

    // Starts from Qt's default palette; each role set below overrides it in all three colour
    // groups.
    QPalette p;
    setBoth(p, QPalette::Window, dark ? QColor(0x26, 0x26, 0x28) : QColor(0xEC, 0xEC, 0xEC));
    // WindowText is pure white or black: the hierarchy styles and scroll bars shade it through
    // withOpacity.
    setBoth(p, QPalette::WindowText, dark ? Qt::white : Qt::black, 0.25);
    setBoth(p, QPalette::Base, dark ? QColor(0x1C, 0x1C, 0x1E) : Qt::white);
    setBoth(p, QPalette::AlternateBase, dark ? QColor(0x2A, 0x2A, 0x2C) : QColor(0xF4, 0xF4, 0xF5));
    setBoth(p, QPalette::Text, ink, 0.3);
    setBoth(p, QPalette::Button, dark ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xFA, 0xFA, 0xFA));
    setBoth(p, QPalette::ButtonText, ink, 0.3);
    setBoth(p, QPalette::BrightText, Qt::white);
    setBoth(p, QPalette::Light, dark ? QColor(0x50, 0x50, 0x52) : Qt::white);
    setBoth(p, QPalette::Midlight, dark ? QColor(0x3E, 0x3E, 0x40) : QColor(0xF5, 0xF5, 0xF5));
    setBoth(p, QPalette::Mid, dark ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xBD, 0xBD, 0xBD));
    setBoth(p, QPalette::Dark, dark ? QColor(0x16, 0x16, 0x18) : QColor(0xA0, 0xA0, 0xA0));
    setBoth(p, QPalette::Shadow, dark ? Qt::black : QColor(0x7A, 0x7A, 0x7A));
    setBoth(p, QPalette::Highlight, highlight);
    setBoth(p, QPalette::HighlightedText, Qt::white);
    setBoth(p, QPalette::Link, highlight);
    setBoth(p, QPalette::LinkVisited, system(SystemColor::purple, dark));
    setBoth(p, QPalette::ToolTipBase, dark ? QColor(0x3A, 0x3A, 0x3C) : Qt::white);
    setBoth(p, QPalette::ToolTipText, ink);
    // Already translucent; setBoth's default disabledOpacity of 1 keeps that same colour for
    // Disabled.
    setBoth(p, QPalette::PlaceholderText, withOpacity(dark ? Qt::white : Qt::black, 0.25));
    return p;
}

// Can be called again on an appearance change: KitStyle is created only when the current style is
// not one, so later calls change just the palette and font.
void Theme::apply(Appearance appearance)
{
    // Setting a style resets the application palette, so the style comes first.
    if (!dynamic_cast<KitStyle *>(QApplication::style()))
        QApplication::setStyle(new KitStyle);
    QApplication::setPalette(palette(appearance));
    QApplication::setFont(Fonts::font(TextStyle::body));
    // Qt hands the new palette to existing widgets through posted events; deliver them now, so
    // every widget (and every dark test) agrees with the appearance as soon as this returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationPaletteChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
}

Appearance Theme::preferredAppearance(std::optional<Appearance> desktop)
{
    static const Appearance platform = isDark(QApplication::palette()) ? Appearance::dark : Appearance::light;
    // The value is trimmed and lowercased, so " Dark " also selects dark; any other value, or
    // none, falls through to desktop, then to platform.
    const QByteArray chosen = qgetenv("VANTRELL_APPEARANCE").trimmed().toLower();
    if (chosen == "dark")
        return Appearance::dark;
    if (chosen == "light")
        return Appearance::light;
    return desktop.value_or(platform);
}

void Theme::onPaletteChange(QWidget *widget, std::function<void()> callback)
{
    // Owned by widget as its QObject parent, so there is nothing to keep or delete; each call adds
    // another watcher.
    new PaletteWatcher(widget, std::move(callback));
}
