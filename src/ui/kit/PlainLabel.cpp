#include "ui/kit/PlainLabel.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyle>

PlainLabel::PlainLabel(QWidget *parent) : QLabel(parent)
{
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
    updateGeometry();
    update();
}

QSize PlainLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    if (m_elide != Qt::ElideNone && !wordWrap()) {
        const QMargins m = contentsMargins();
        hint.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("…")) + m.left() + m.right() + 2 * margin());
    }
    return hint;
}

void PlainLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        applyInk();
}

void PlainLabel::paintEvent(QPaintEvent *event)
{
    if (m_elide == Qt::ElideNone || wordWrap()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    drawFrame(&p);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), m_elide, area.width());
    style()->drawItemText(&p, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(), isEnabled(),
                          shown, foregroundRole());
}

void PlainLabel::applyInk()
{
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
