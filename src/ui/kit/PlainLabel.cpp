/*
 * A QLabel that shows its text as plain text and paints with a colour resolved from its Ink. It
 * can also elide a single line or wrap inside long words. applyInk writes the resolved ink into
 * WindowText of the label's own palette, and runs again when the palette or the parent changes.
 * Wrap-anywhere mode replaces QLabel's sizing and painting with layOut, so heightForWidth and
 * paintEvent break lines alike. Elision replaces only painting, and only while word wrap is off.
 */
#include "ui/kit/PlainLabel.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

PlainLabel::PlainLabel(QWidget *parent) : QLabel(parent)
{
    // Called through QLabel because this class deletes setTextFormat; markup in a text shows as
    // its characters.
    QLabel::setTextFormat(Qt::PlainText);
    // The ink is set on WindowText. Left alone, the label would paint with the role that
    // contrasts with its background's: Text, in full strength, on a Base-coloured pane.
    setForegroundRole(QPalette::WindowText);
    setFont(Fonts::font(TextStyle::body));
    applyInk();
}

PlainLabel::PlainLabel(const QString &text, TextStyle style, QWidget *parent) : PlainLabel(parent)
{
    setTextStyle(style);
    setText(text);
}

void PlainLabel::setTextStyle(TextStyle style, std::optional<QFont::Weight> weight)
{
    setFont(Fonts::font(style, weight));
}

void PlainLabel::setInk(const Ink &ink)
{
    m_ink = ink;
    applyInk();
}

void PlainLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    // Geometry is updated because eliding lowers the minimum width to a single ellipsis.
    updateGeometry();
    update();
}

void PlainLabel::setWrapAnywhere(bool on)
{
    m_wrapAnywhere = on;
    // Turning it off does not turn word wrap back off.
    if (on)
        setWordWrap(true);
    updateGeometry();
    update();
}

qreal PlainLabel::layOut(QTextLayout &layout, qreal width) const
{
    QString text = this->text();
    // Newlines become Unicode line separators, which QTextLayout breaks on.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(text);
    layout.setFont(font());
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask);
    // Breaks at word boundaries first, and breaks inside a word only when the word is wider than
    // the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    // Lines stack from y = 0 and each gets the full width, so the returned height is the sum of
    // line heights.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int PlainLabel::heightForWidth(int width) const
{
    if (!m_wrapAnywhere)
        return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    const int frame = m.left() + m.right() + 2 * margin();
    QTextLayout layout;
    // Content width leaves out side margins and the label margin on both sides, floored at 1; e.g.
    // width 10 with 12 of frame lays out at 1.
    const qreal text = layOut(layout, qMax(1, width - frame));
    // The text height is rounded up before the top and bottom margins are added.
    return int(std::ceil(text)) + m.top() + m.bottom() + 2 * margin();
}

QSize PlainLabel::minimumSizeHint() const
{
    if (m_wrapAnywhere) {
        // Any width will do: the text breaks wherever it must.
        // Any width will do, the text breaks wherever it must; its height follows the width.
        const QMargins m = contentsMargins();
        return {fontMetrics().horizontalAdvance(QStringLiteral("W")) + m.left() + m.right() + 2 * margin(),
                fontMetrics().height() + m.top() + m.bottom() + 2 * margin()};
    }
    QSize hint = QLabel::minimumSizeHint();
    // An eliding single line may shrink to one '…' plus margins; a word-wrapped label keeps
    // QLabel's hint.
    if (m_elide != Qt::ElideNone && !wordWrap()) {
        const QMargins m = contentsMargins();
        hint.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("…")) + m.left() + m.right() + 2 * margin());
    }
    return hint;
}

void PlainLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // A new parent brings a new inherited palette for the ink to resolve against.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        applyInk();
}

void PlainLabel::paintEvent(QPaintEvent *event)
{
    if (m_wrapAnywhere) {
        QPainter p(this);
        drawFrame(&p);
        const QRectF area = QRectF(contentsRect()).adjusted(margin(), margin(), -margin(), -margin());
        QTextLayout layout;
        const qreal height = layOut(layout, area.width());
        qreal top = area.top();
        // Vertical alignment is applied by hand here, because the text option only carries the
        // horizontal part.
        if (alignment() & Qt::AlignVCenter)
            top += (area.height() - height) / 2;
        else if (alignment() & Qt::AlignBottom)
            top += area.height() - height;
        p.setPen(palette().color(foregroundRole()));
        layout.draw(&p, QPointF(area.left(), top));
        return;
    }
    if (m_elide == Qt::ElideNone || wordWrap()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    drawFrame(&p);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // The text is cut to the width between margins; e.g. ElideMiddle keeps both ends of a long
    // path.
    const QString shown = fontMetrics().elidedText(text(), m_elide, area.width());
    style()->drawItemText(&p, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(),
                          shown, foregroundRole());
}

void PlainLabel::applyInk()
{
    // setPalette sends a PaletteChange back into changeEvent; the flag stops that call from
    // re-entering.
    if (m_applying)
        return;
    m_applying = true;
    // Resolve against what this label would inherit, not against its own overridden text colour.
    const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    QPalette own = palette();
    own.setColor(QPalette::WindowText, m_ink.resolve(inherited));
    setPalette(own);
    m_applying = false;
}
