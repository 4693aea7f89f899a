#include "ui/kit/SegmentedControl.h"

#include "ui/kit/AnimatedValue.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Ink.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>

namespace {
// The platform picker: a 24-high track, segments inset by 2, text padded 10 on each side.
constexpr int kPickerHeight = 24;
constexpr int kPickerInset = 2;
constexpr int kPickerPadding = 10;
constexpr qreal kPickerRadius = 6;
// The accent look: 40 × 28 segments 2 apart inside a 3-point margin.
constexpr QSize kAccentSegment{40, 28};
constexpr int kAccentSpacing = 2;
constexpr int kAccentMargin = 3;
constexpr qreal kAccentTrackRadius = 10;
constexpr qreal kAccentSegmentRadius = 7;
// The ring outside an accent segment fits the track's margin.
constexpr qreal kAccentRingGap = kAccentMargin - KeyboardFocus::ringWidth;

QColor pickerTrack(const QPalette &palette)
{
    return Ink::secondary().opacity(0.16).resolve(palette);
}

// The chosen segment of the picker stands raised on the track.
QColor raisedSegment(const QPalette &palette)
{
    return Theme::isDark(palette) ? Theme::withOpacity(palette.color(QPalette::WindowText), 0.3) : QColor(Qt::white);
}

// Under the raised segment, in light only: a dark line at its edge.
QColor raisedShadow(const QPalette &palette)
{
    return Theme::isDark(palette) ? QColor(Qt::transparent) : QColor(0, 0, 0, 50);
}

QColor accentTrack(const QPalette &palette)
{
    return Ink::secondary().opacity(0.1).resolve(palette);
}

QColor mix(const QColor &from, const QColor &to, qreal t)
{
    const auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}
}

// One segment: it takes clicks, the keyboard focus and the accessible name; the control paints it.
class SegmentButton : public QAbstractButton
{
public:
    SegmentButton(const QString &text, SegmentedControl *control)
        : QAbstractButton(control), m_control(control), m_focus(this, control)
    {
        setText(text);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(control->look() == SegmentedControl::Look::picker ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                      QSizePolicy::Fixed);
        connect(this, &QAbstractButton::pressed, control, qOverload<>(&QWidget::update));
        connect(this, &QAbstractButton::released, control, qOverload<>(&QWidget::update));
        // The accent segments' ring lies outside the segment, in the track's margin: on the
        // gradient's edge it read as the segment shrinking.
        if (control->look() == SegmentedControl::Look::accent)
            m_focus.drawRingOutside(
                kAccentSegmentRadius,
                [this] { return m_control->segmentFill(int(m_control->m_buttons.indexOf(this))); }, kAccentRingGap);
    }

    bool showsFocusRing() const { return m_focus.showsRing(); }

    QSize sizeHint() const override { return m_control->segmentSize(); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override {}
    // Every segment stays a Tab stop. A grouped button's own focus-in would leave only itself
    // one (the roving stop of radio buttons), and Tab would skip the others from then on.
    void focusInEvent(QFocusEvent *event) override { QWidget::focusInEvent(event); }

private:
    SegmentedControl *m_control;
    KeyboardFocus m_focus;
};

SegmentedControl::SegmentedControl(const QStringList &texts, Look look, QWidget *parent)
    : QWidget(parent), m_look(look), m_group(new QButtonGroup(this)), m_layout(new QHBoxLayout(this))
{
    if (look == Look::picker) {
        m_layout->setContentsMargins(kPickerInset, kPickerInset, kPickerInset, kPickerInset);
        m_layout->setSpacing(0);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFont(Fonts::font(TextStyle::body));
    } else {
        m_layout->setContentsMargins(kAccentMargin, kAccentMargin, kAccentMargin, kAccentMargin);
        m_layout->setSpacing(kAccentSpacing);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFont(Fonts::font(TextStyle::caption, QFont::Bold));
    }
    // Exclusive only while a segment is selected: an exclusive group cannot show none.
    m_group->setExclusive(false);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::chosen);
    setTexts(texts);
}

void SegmentedControl::setTexts(const QStringList &texts)
{
    while (m_buttons.size() > texts.size()) {
        delete m_buttons.takeLast();
        delete m_highlights.takeLast();
    }
    for (int i = 0; i < texts.size(); ++i) {
        if (i < m_buttons.size()) {
            m_buttons[i]->setText(texts[i]);
            continue;
        }
        auto *button = new SegmentButton(texts[i], this);
        // A new segment joins the end of its window's chain: it keeps with the others.
        if (i > 0)
            QWidget::setTabOrder(m_buttons[i - 1], button);
        m_group->addButton(button, i);
        m_layout->addWidget(button, 1);
        m_buttons.append(button);
        auto *highlight = new AnimatedValue(0, this);
        connect(highlight, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
        m_highlights.append(highlight);
    }
    if (m_current >= count())
        select(-1, false);
    for (QAbstractButton *button : std::as_const(m_buttons))
        button->updateGeometry();
    updateGeometry();
    update();
}

QStringList SegmentedControl::texts() const
{
    QStringList texts;
    for (const QAbstractButton *button : m_buttons)
        texts.append(button->text());
    return texts;
}

QAbstractButton *SegmentedControl::button(int index) const
{
    return index >= 0 && index < count() ? m_buttons[index] : nullptr;
}

void SegmentedControl::setCurrentIndex(int index)
{
    // The owner echoing the user's choice back leaves its fade running.
    if (index == m_current || (m_current < 0 && (index < 0 || index >= count())))
        return;
    select(index, false);
}

QList<QWidget *> SegmentedControl::segments() const
{
    return {m_buttons.begin(), m_buttons.end()};
}

qreal SegmentedControl::highlight(int index) const
{
    return index >= 0 && index < count() ? m_highlights[index]->value() : 0;
}

void SegmentedControl::chosen(int index)
{
    select(index, true);
    emit activated(index);
}

void SegmentedControl::select(int index, bool animated)
{
    if (index < 0 || index >= count())
        index = -1;
    m_current = index;
    m_group->setExclusive(false);
    for (int i = 0; i < count(); ++i) {
        m_buttons[i]->setChecked(i == index);
        const qreal target = i == index ? 1 : 0;
        if (animated)
            m_highlights[i]->animateTo(target, Motion::easeInOut(highlightMs));
        else
            m_highlights[i]->setValue(target);
    }
    m_group->setExclusive(index >= 0);
    update();
}

QSize SegmentedControl::segmentSize() const
{
    if (m_look == Look::accent)
        return kAccentSegment;
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QAbstractButton *button : m_buttons)
        widest = qMax(widest, metrics.horizontalAdvance(button->text()));
    return {widest + 2 * kPickerPadding, kPickerHeight - 2 * kPickerInset};
}

QSize SegmentedControl::sizeHint() const
{
    const QSize segment = segmentSize();
    const QMargins margins = m_layout->contentsMargins();
    const int n = count();
    return {n * segment.width() + qMax(0, n - 1) * m_layout->spacing() + margins.left() + margins.right(),
            segment.height() + margins.top() + margins.bottom()};
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    if (m_look == Look::picker)
        paintPicker(p);
    else
        paintAccent(p);
    for (int i = 0; i < count(); ++i) {
        if (m_look == Look::accent || !static_cast<SegmentButton *>(m_buttons[i])->showsFocusRing())
            continue;
        Paint::strokeRoundedRectInside(p, QRectF(m_buttons[i]->geometry()), kPickerRadius - 1, KeyboardFocus::ringWidth,
                                       KeyboardFocus::ringColor(palette(), pickerColours()));
    }
}

QList<QColor> SegmentedControl::pickerColours() const
{
    // The ring lies on the segment's edge: beside it the track, the raised segment next to it, or
    // the raised segment's shadow or a divider (the two about as dark). The track lets through
    // what the picker lies on, the window or a card of the base colour.
    const QPalette &pal = palette();
    const QColor track = pickerTrack(pal);
    const QColor onWindow = Theme::laidOver(track, pal.color(QPalette::Window));
    return {onWindow, Theme::laidOver(track, pal.color(QPalette::Base)), Theme::laidOver(raisedSegment(pal), onWindow),
            Theme::laidOver(raisedShadow(pal), onWindow)};
}

QList<QColor> SegmentedControl::segmentFill(int index) const
{
    if (highlight(index) > 0.5)
        return {Theme::accentPurple(), Theme::accentBlue()};
    return {accentTrack(palette())};
}

void SegmentedControl::paintPicker(QPainter &p)
{
    const QPalette &pal = palette();
    const bool dark = Theme::isDark(pal);
    Paint::fillRoundedRect(p, rect(), kPickerRadius, pickerTrack(pal));

    const QColor raised = raisedSegment(pal);
    const QColor text = Theme::foreground(pal, isEnabled() ? Hierarchy::primary : Hierarchy::tertiary);
    const QColor divider = Theme::foreground(pal, Hierarchy::quaternary);
    for (int i = 0; i < count(); ++i) {
        const QRectF box = m_buttons[i]->geometry();
        const qreal shown = highlight(i);
        if (shown > 0) {
            p.save();
            p.setOpacity(shown);
            const QPainterPath shape = Paint::roundedRect(box, kPickerRadius - 1);
            if (!dark)
                Paint::shadow(p, shape, {raisedShadow(pal), 1.5, QPointF(0, 0.5)});
            p.fillPath(shape, raised);
            p.restore();
        }
        if (m_buttons[i]->isDown())
            Paint::fillRoundedRect(p, box, kPickerRadius - 1,
                                   Theme::withOpacity(pal.color(QPalette::WindowText), 0.08));
        // Dividers only between two segments that are not raised.
        if (i + 1 < count()) {
            const qreal hidden = 1 - qMax(shown, highlight(i + 1));
            if (hidden > 0) {
                const qreal x = box.right() + 0.5;
                p.save();
                p.setOpacity(hidden);
                p.fillRect(QRectF(x - 0.5, box.top() + box.height() * 0.25, 1, box.height() * 0.5), divider);
                p.restore();
            }
        }
        p.setPen(text);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(m_buttons[i]->text(), Qt::ElideRight, int(box.width()) - 4));
    }
}

void SegmentedControl::paintAccent(QPainter &p)
{
    const QPalette &pal = palette();
    Paint::fillRoundedRect(p, rect(), kAccentTrackRadius, accentTrack(pal));
    const QColor secondary = Theme::foreground(pal, Hierarchy::secondary);
    for (int i = 0; i < count(); ++i) {
        const QRectF box = m_buttons[i]->geometry();
        const qreal shown = highlight(i);
        if (shown > 0) {
            p.save();
            p.setOpacity(shown);
            Paint::fillRoundedRect(p, box, kAccentSegmentRadius,
                                   Theme::accentGradient(box, GradientDirection::leadingToTrailing));
            p.restore();
        }
        p.save();
        if (m_buttons[i]->isDown())
            p.setOpacity(0.6);
        p.setPen(mix(secondary, Qt::white, shown));
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_buttons[i]->text());
        p.restore();
    }
}
