#include "TabChain.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace vantrell::test {

namespace {

// Pixels that must change for a focus to count as seen; a caret is about a dozen.
constexpr int kSeenPixels = 8;
constexpr qreal kSeenContrast = 2.0;
// Room around a control for a ring drawn just outside it.
constexpr int kRingRoom = 4;

// What the event loop still owes the screen: widgets added to a layout show and are placed
// through posted events, which a busy machine may not have delivered yet.
void settle()
{
    QCoreApplication::sendPostedEvents();
}

QRect inWindow(const QWidget *control)
{
    return {control->mapTo(control->window(), QPoint(0, 0)), control->size()};
}

qreal luminance(QRgb pixel)
{
    const auto linear = [](int channel) {
        const qreal c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
}

qreal contrast(QRgb a, QRgb b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}

QList<QWidget *> TabChain::walk(QWidget *window, int limit)
{
    settle();
    QWidget *start = QApplication::focusWidget();
    if (!start || start->window() != window) {
        QTest::keyClick(window, Qt::Key_Tab);
        start = QApplication::focusWidget();
    }
    if (!start || start->window() != window)
        return {};
    QList<QWidget *> reached{start};
    for (int press = 0; press < limit; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (now == start)
            return reached;
        // Lost, or round a loop that leaves the start out.
        if (!now || reached.contains(now))
            return {};
        reached << now;
    }
    return {};
}

QList<QWidget *> TabChain::readingOrder(const QList<QWidget *> &controls, const QList<QWidget *> &regions)
{
    struct Placed
    {
        QWidget *control;
        qsizetype region;
        QRect rect;
    };
    QList<Placed> placed;
    for (QWidget *control : controls) {
        qsizetype region = 0;
        while (region < regions.size() && regions[region] != control && !regions[region]->isAncestorOf(control))
            ++region;
        placed.append({control, region, inWindow(control)});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        return a.region != b.region ? a.region < b.region : a.rect.top() < b.rect.top();
    });
    QList<QWidget *> ordered;
    for (qsizetype first = 0; first < placed.size();) {
        // The line of the topmost control left in its region.
        const Placed &top = placed[first];
        qsizetype end = first + 1;
        while (end < placed.size() && placed[end].region == top.region
               && placed[end].rect.center().y() <= top.rect.bottom())
            ++end;
        QList<Placed> line(placed.begin() + first, placed.begin() + end);
        std::stable_sort(line.begin(), line.end(),
                         [](const Placed &a, const Placed &b) { return a.rect.left() < b.rect.left(); });
        for (const Placed &p : line)
            ordered << p.control;
        first = end;
    }
    return ordered;
}

QList<QWidget *> TabChain::startingAt(const QList<QWidget *> &round, QWidget *first)
{
    const qsizetype at = round.indexOf(first);
    if (at < 0)
        return round;
    return round.mid(at) + round.mid(0, at);
}

QString TabChain::name(const QWidget *control)
{
    if (!control)
        return QStringLiteral("(none)");
    if (!control->objectName().isEmpty())
        return control->objectName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(control); button && !button->text().isEmpty())
        return button->text();
    if (!control->accessibleName().isEmpty())
        return control->accessibleName();
    return QString::fromLatin1(control->metaObject()->className());
}

QStringList TabChain::names(const QList<QWidget *> &controls)
{
    QStringList names;
    for (const QWidget *control : controls)
        names << name(control);
    return names;
}

QStringList TabChain::verify(QWidget *window, const QList<QWidget *> &expected, const QList<QWidget *> &regions,
                             const QList<QWidget *> &placedByRule)
{
    const QList<QWidget *> walked = walk(window);
    if (walked.isEmpty())
        return {QStringLiteral("Tab does not come round")};
    const QList<QWidget *> round = startingAt(walked, expected.value(0));
    QStringList faults;
    if (round != expected)
        faults << QStringLiteral("Tab goes %1, expected %2").arg(names(round).join(u", "), names(expected).join(u", "));
    QList<QWidget *> read = round;
    for (QWidget *control : placedByRule)
        read.removeAll(control);
    if (const QList<QWidget *> eye = readingOrder(read, regions); read != eye)
        faults << QStringLiteral("Tab goes %1, the eye reads %2").arg(names(read).join(u", "), names(eye).join(u", "));
    if (const QStringList unseen = withoutVisibleFocus(window, round); !unseen.isEmpty())
        faults << QStringLiteral("focus not seen on ") + unseen.join(u", ");
    return faults;
}

QStringList TabChain::withoutVisibleFocus(QWidget *window, const QList<QWidget *> &controls, Qt::FocusReason reason)
{
    settle();
    QStringList unseen;
    for (QWidget *control : controls) {
        control->setFocus(reason);
        if (!control->hasFocus()) {
            unseen << name(control) + QStringLiteral(" (takes no focus)");
            continue;
        }
        // Taken after the focus came: a scroll area may have moved the control into view.
        const QRect area =
            inWindow(control).adjusted(-kRingRoom, -kRingRoom, kRingRoom, kRingRoom).intersected(window->rect());
        const QImage focused = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        control->clearFocus();
        const QImage plain = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        int seen = 0;
        for (int y = 0; y < std::min(focused.height(), plain.height()); ++y)
            for (int x = 0; x < std::min(focused.width(), plain.width()); ++x)
                seen += contrast(focused.pixel(x, y), plain.pixel(x, y)) >= kSeenContrast;
        if (seen < kSeenPixels)
            unseen << name(control);
    }
    return unseen;
}

TabChain::RingContrast TabChain::ringContrast(QWidget *window, QWidget *control, const QRect &shape,
                                              std::optional<Qt::FocusReason> reason)
{
    settle();
    // Far enough out for a ring a gap away from the control, and in for one inside its edge.
    constexpr int reach = 8;
    constexpr int depth = 3;
    // Below this a pixel counts as the same with and without the focus.
    constexpr qreal same = 1.05;
    if (reason) {
        // Given anew: a control that has the focus already would not hear how it came.
        control->clearFocus();
        control->setFocus(*reason);
        settle();
    }
    const QImage focused = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    control->clearFocus();
    settle();
    const QImage plain = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = focused.devicePixelRatio();
    const QRect box = shape.isNull() ? inWindow(control) : shape.translated(control->mapTo(window, QPoint(0, 0)));
    const auto at = [ratio](const QImage &image, QPoint p) {
        return image.pixel(int(p.x() * ratio), int(p.y() * ratio));
    };
    const auto inside = [&](QPoint p) {
        return p.x() >= 0 && p.y() >= 0 && p.x() * ratio < focused.width() && p.y() * ratio < focused.height();
    };
    const auto change = [&](QPoint p) { return contrast(at(focused, p), at(plain, p)); };

    RingContrast result{21, 21, 0, 0};
    // The control less its corners, which a round shape leaves to the ground and a ring's arc may
    // cross: what is left holds the glyph and the fill.
    const int corner = int(std::ceil(0.15 * std::min(box.width(), box.height())));
    const QRect core = box.adjusted(corner, corner, -corner, -corner);
    QHash<QRgb, std::pair<int, QPoint>> shown;
    for (int y = core.top(); y <= core.bottom(); ++y) {
        for (int x = core.left(); x <= core.right(); ++x) {
            if (!inside({x, y}))
                continue;
            result.glyphChanged += at(focused, {x, y}) != at(plain, {x, y});
            auto &[count, where] = shown[at(plain, {x, y})];
            if (count++ == 0)
                where = {x, y};
        }
    }
    std::optional<QPoint> mostShown;
    int mostCount = 0;
    for (const auto &[count, where] : std::as_const(shown)) {
        if (count > mostCount) {
            mostCount = count;
            mostShown = where;
        }
    }
    // Each side: its middle, the way out, and the way in.
    const struct
    {
        QPoint edge;
        QPoint out;
    } sides[] = {{{box.center().x(), box.top()}, {0, -1}},
                 {{box.center().x(), box.bottom()}, {0, 1}},
                 {{box.left(), box.center().y()}, {-1, 0}},
                 {{box.right(), box.center().y()}, {1, 0}}};
    for (const auto &side : sides) {
        // The ring beyond the edge; failing that, one drawn just inside it.
        const auto mostChanged = [&](int from, int to) {
            std::pair<qreal, int> most{0, 0};
            for (int step = from; step <= to; ++step) {
                const QPoint p = side.edge + step * side.out;
                if (inside(p) && change(p) > most.first)
                    most = {change(p), step};
            }
            return most;
        };
        auto [most, ringStep] = mostChanged(1, reach);
        const bool ringOutside = most >= 1.5;
        if (!ringOutside)
            std::tie(most, ringStep) = mostChanged(-depth, 0);
        if (most < 1.5)
            continue;
        const QPoint ring = side.edge + ringStep * side.out;
        // What lies beyond the ring: the first pixel further out that the focus left alone.
        std::optional<QPoint> beyond;
        for (int step = ringStep + 1; step <= reach + 2 && !beyond; ++step) {
            const QPoint p = side.edge + step * side.out;
            if (!inside(p))
                break;
            if (change(p) < same)
                beyond = p;
        }
        // The control's own fill: just inside its edge, or (a ring on the edge may pass close by
        // a glyph) the colour most of the control shows.
        const std::optional<QPoint> fillAt = ringOutside ? std::optional(side.edge - 2 * side.out) : mostShown;
        if (!fillAt || !inside(*fillAt))
            continue;
        ++result.sides;
        qreal ground = contrast(at(focused, ring), at(plain, ring));
        if (beyond)
            ground = std::min(ground, contrast(at(focused, ring), at(focused, *beyond)));
        result.againstGround = std::min(result.againstGround, ground);
        result.againstFill = std::min(result.againstFill, contrast(at(focused, ring), at(plain, *fillAt)));
    }
    if (result.sides == 0)
        result.againstFill = result.againstGround = 0;
    return result;
}

bool TabChain::showsCaret(QLineEdit *field)
{
    settle();
    const QRect caret = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().adjusted(-2, -2, 2, 2);
    const QImage shown = field->grab(caret).toImage().convertToFormat(QImage::Format_RGB32);
    const bool readOnly = field->isReadOnly();
    field->setReadOnly(true);
    const QImage without = field->grab(caret).toImage().convertToFormat(QImage::Format_RGB32);
    field->setReadOnly(readOnly);
    int seen = 0;
    for (int y = 0; y < std::min(shown.height(), without.height()); ++y)
        for (int x = 0; x < std::min(shown.width(), without.width()); ++x)
            seen += contrast(shown.pixel(x, y), without.pixel(x, y)) >= kSeenContrast;
    return seen >= kSeenPixels;
}

QString TabChain::ringFault(QWidget *window, QWidget *control, const RingRules &rules)
{
    const RingContrast ring = ringContrast(window, control, rules.shape, rules.reason);
    const bool stands = ring.sides == 4 && ring.againstGround >= 3 && (!rules.againstFill || ring.againstFill >= 3)
        && (!rules.controlUnchanged || ring.glyphChanged == 0);
    if (stands)
        return {};
    return QStringLiteral("%1: fill %2, ground %3, %4 sides, %5 pixels of the control changed")
        .arg(name(control))
        .arg(ring.againstFill)
        .arg(ring.againstGround)
        .arg(ring.sides)
        .arg(ring.glyphChanged);
}

}
