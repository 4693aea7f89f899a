#include "ui/kit/KeyboardFocus.h"

#include "ui/kit/Paint.h"
#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace {

// What a ring keeps against every colour beside it and under it (as focus indicators need).
constexpr qreal kRingContrast = 3.0;
// The corners of a frameless field's ring.
constexpr qreal kFieldRingRadius = 5;
// The steps by which the highlight darkens on a light ground until it stands out.
constexpr int kDarkeningSteps = 32;

// Remembers, for the whole application, whether the user last pressed a key or the pointer.
class InputModality : public QObject
{
public:
    static InputModality *instance()
    {
        static QPointer<InputModality> modality;
        if (!modality && qApp) {
            modality = new InputModality(qApp);
            qApp->installEventFilter(modality);
        }
        return modality;
    }

    bool keyboard = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!event->spontaneous())
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            keyboard = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            keyboard = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    using QObject::QObject;
};

bool isReturn(const QKeyEvent *event)
{
    const bool key = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    return key && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

qreal linear(float channel)
{
    return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

qreal luminance(const QColor &color)
{
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// The ring outside a control: a layer of its own over the control's parent, so the ring can lie
// beyond the control's edge, where the control itself cannot paint. It takes no input and no focus.
class OutsideRing : public QWidget
{
public:
    OutsideRing(QWidget *host, qreal radius, std::function<QList<QColor>()> fill, qreal gap)
        : QWidget(host), m_radius(radius), m_fill(std::move(fill)), m_gap(gap)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    int margin() const { return int(std::ceil(m_gap + KeyboardFocus::ringWidth)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF control = QRectF(rect()).adjusted(margin(), margin(), -margin(), -margin());
        const QRectF ring = KeyboardFocus::outsideRingRect(control, m_gap);
        const qreal grow = (ring.width() - control.width()) / 2;
        const qreal radius = qMin(m_radius, control.height() / 2) + grow;
        Paint::strokeRoundedRectInside(p, ring, qMin(radius, ring.height() / 2), KeyboardFocus::ringWidth,
                                       KeyboardFocus::outsideRingColor(palette(), m_fill ? m_fill() : QList<QColor>{}));
    }

private:
    qreal m_radius;
    std::function<QList<QColor>()> m_fill;
    qreal m_gap;
};

}

KeyboardFocus::KeyboardFocus(QWidget *widget, QWidget *painter)
    : QObject(widget), m_widget(widget), m_painter(painter ? painter : widget)
{
    InputModality::instance();
    widget->installEventFilter(this);
}

KeyboardFocus::~KeyboardFocus()
{
    delete m_outside;
}

void KeyboardFocus::drawRingOutside(qreal radius, std::function<QList<QColor>()> fill, qreal gap)
{
    delete m_outside;
    m_ringOutside = true;
    m_outsideRadius = radius;
    m_outsideFill = std::move(fill);
    m_outsideGap = gap;
    placeOutsideRing();
}

void KeyboardFocus::showWhileFocused()
{
    m_whileFocused = true;
    setShown(m_widget->hasFocus());
}

KeyboardFocus *KeyboardFocus::markField(QWidget *field, std::function<QList<QColor>()> ground)
{
    auto *focus = new KeyboardFocus(field);
    focus->showWhileFocused();
    focus->drawRingOutside(kFieldRingRadius, std::move(ground));
    return focus;
}

void KeyboardFocus::placeOutsideRing()
{
    if (!m_ringOutside)
        return;
    if (m_placing) {
        m_placeAgain = true;
        return;
    }
    m_placing = true;
    do {
        m_placeAgain = false;
        placeOutsideRingOnce();
    } while (m_placeAgain);
    m_placing = false;
}

void KeyboardFocus::placeOutsideRingOnce()
{
    const bool shown = showsRing() && m_widget->isVisible() && m_widget->parentWidget();
    if (!shown) {
        if (m_outside)
            m_outside->hide();
        return;
    }
    // On the nearest ancestor with room for the whole ring: a control often fills the box its
    // layout gave it. Never beyond a scroll area's view, whose content moves under it.
    const int m = int(std::ceil(m_outsideGap + ringWidth));
    QRect place = m_widget->geometry().adjusted(-m, -m, m, m);
    QWidget *host = m_widget->parentWidget();
    while (!host->rect().contains(place) && !host->isWindow() && host->parentWidget()
           && host->objectName() != QLatin1String("qt_scrollarea_viewport")) {
        place.translate(host->pos());
        host = host->parentWidget();
    }
    if (!m_outside || m_outside->parentWidget() != host) {
        delete m_outside;
        m_outside = new OutsideRing(host, m_outsideRadius, m_outsideFill, m_outsideGap);
    }
    m_outside->setGeometry(place);
    m_outside->raise();
    m_outside->show();
    m_outside->update();
}

QRectF KeyboardFocus::outsideRingRect(const QRectF &control, qreal gap)
{
    const qreal grow = gap + ringWidth;
    return control.adjusted(-grow, -grow, grow, grow);
}

bool KeyboardFocus::showsRing() const
{
    return m_shown && m_widget->hasFocus();
}

bool KeyboardFocus::showsRing(const QWidget *widget)
{
    for (QObject *child : widget->children()) {
        if (auto *tracker = qobject_cast<KeyboardFocus *>(child); tracker && tracker->m_widget == widget)
            return tracker->showsRing();
    }
    return widget->hasFocus() && keyboardInUse();
}

bool KeyboardFocus::keyboardInUse()
{
    const InputModality *modality = InputModality::instance();
    return modality && modality->keyboard;
}

namespace {
// The lowest contrast of `ring` against any of `under`, each laid over the window.
qreal leastContrast(const QColor &ring, const QList<QColor> &under, const QColor &window)
{
    qreal least = 21;
    for (const QColor &colour : under)
        least = qMin(least, KeyboardFocus::contrast(ring, Theme::laidOver(colour, window)));
    return least;
}
}

QColor KeyboardFocus::ringColor(const QPalette &palette, const QList<QColor> &under)
{
    const QColor window = palette.color(QPalette::Window);
    const auto worst = [&](const QColor &ring) { return leastContrast(ring, under, window); };
    const QColor highlight = palette.color(QPalette::Highlight);
    if (worst(highlight) >= kRingContrast)
        return highlight;
    if (worst(Qt::white) >= kRingContrast)
        return Qt::white;
    // A light ground a little too close to the highlight: the same blue, deep enough to read.
    for (int step = 1; step < kDarkeningSteps; ++step) {
        const qreal keep = 1 - qreal(step) / kDarkeningSteps;
        const QColor darker = QColor::fromRgbF(float(highlight.redF() * keep), float(highlight.greenF() * keep),
                                               float(highlight.blueF() * keep));
        if (worst(darker) >= kRingContrast)
            return darker;
    }
    return worst(Qt::white) >= worst(Qt::black) ? QColor(Qt::white) : QColor(Qt::black);
}

QColor KeyboardFocus::outsideRingColor(const QPalette &palette, const QList<QColor> &fill)
{
    // The ground is the window's or a view's base, whichever the control sits on.
    return ringColor(palette, fill + QList<QColor>{palette.color(QPalette::Window), palette.color(QPalette::Base)});
}

QColor KeyboardFocus::ringColor(const QPalette &palette)
{
    return ringColor(palette, {palette.color(QPalette::Window)});
}

qreal KeyboardFocus::contrast(const QColor &a, const QColor &b)
{
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::EnabledChange:
    case QEvent::ParentChange:
        placeOutsideRing();
        break;
    case QEvent::FocusIn:
        if (m_whileFocused) {
            setShown(true);
            break;
        }
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            setShown(true);
            break;
        case Qt::MouseFocusReason:
            setShown(false);
            break;
        default:
            setShown(keyboardInUse());
            break;
        }
        break;
    case QEvent::FocusOut:
        setShown(false);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        setShown(m_whileFocused && m_widget->hasFocus());
        break;
    case QEvent::KeyPress: {
        // Also a key a child passed on: only the control's own keys count.
        if (!m_widget->hasFocus())
            break;
        setShown(true);
        auto *key = static_cast<QKeyEvent *>(event);
        auto *button = qobject_cast<QAbstractButton *>(m_widget);
        if (button && isReturn(key)) {
            // Pressed at once, as a push button does; a held key presses it once.
            if (!key->isAutoRepeat())
                button->click();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardFocus::setShown(bool shown)
{
    m_shown = shown;
    // What shows follows the focus as well: a dialog tells its first control of the focus before
    // its window is active, and the focus itself comes with the activation, told again.
    if (showsRing() == m_ringShown)
        return;
    m_ringShown = showsRing();
    m_painter->update();
    placeOutsideRing();
}
