#include "ui/detail/SelectableText.h"

#include "model/L10n.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextLayout>

#include <cmath>

namespace {
// Long enough for a comfortable line; the layout gives the real width.
constexpr int kPreferredChars = 60;
constexpr qsizetype kMeasuredWidths = 4;
// Laying text out costs time by its length: a longer text shows its beginning and an ellipsis,
// so a window opens within a few tens of milliseconds whatever a store or a server holds.
constexpr qsizetype kMaxShownChars = 20000;
// Qt's line breaking looks for the end of a word at every line it breaks inside that word, which
// takes minutes for a word of a megabyte. A longer run without a break gets a zero-width break
// opportunity after every kLongestRun characters; copying takes them out again.
constexpr qsizetype kLongestRun = 64;
constexpr char16_t kBreak = 0x200B;

bool breaksLine(QChar c)
{
    return c.isSpace() || c == u'-' || c == QChar(kBreak);
}

// The text as laid out: cut to kMaxShownChars, long runs given break opportunities, whose
// positions go to `breaks`.
QString shownText(const QString &text, QList<qsizetype> *breaks)
{
    QStringView rest(text);
    bool cut = false;
    if (rest.size() > kMaxShownChars) {
        qsizetype end = kMaxShownChars;
        // Never between the halves of a surrogate pair.
        if (rest[end - 1].isHighSurrogate())
            --end;
        rest = rest.left(end);
        cut = true;
    }
    QString shown;
    shown.reserve(rest.size() + rest.size() / kLongestRun + 1);
    qsizetype run = 0;
    breaks->clear();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest[i];
        run = breaksLine(c) ? 0 : run + 1;
        if (run > kLongestRun && !c.isLowSurrogate()) {
            breaks->append(shown.size());
            shown.append(QChar(kBreak));
            run = 1;
        }
        shown.append(c);
    }
    if (cut)
        shown.append(QChar(0x2026));
    return shown;
}

// Assistive technology reads the text as it reads a label's: as its name.
class SelectableTextAccessible : public QAccessibleWidget
{
public:
    explicit SelectableTextAccessible(SelectableText *text) : QAccessibleWidget(text, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        const QString own = QAccessibleWidget::text(kind);
        if (own.isEmpty() && kind == QAccessible::Name)
            return static_cast<const SelectableText *>(widget())->text();
        return own;
    }
};

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("SelectableText") && object && object->isWidgetType())
        return new SelectableTextAccessible(static_cast<SelectableText *>(object));
    return nullptr;
}
}

SelectableText::SelectableText(QWidget *parent) : QWidget(parent), m_cursor(&m_document)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    m_document.setDocumentMargin(0);
    m_document.setUndoRedoEnabled(false);
    QTextOption option = m_document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_document.setDefaultTextOption(option);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setTextStyle(TextStyle::body);
    setSelectable(true);
}

SelectableText::SelectableText(const QString &text, TextStyle style, QWidget *parent) : SelectableText(parent)
{
    setTextStyle(style);
    setText(text);
}

void SelectableText::setText(const QString &text)
{
    if (text == m_text && !m_document.isEmpty())
        return;
    m_text = text;
    rebuild();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void SelectableText::setTextStyle(TextStyle style, std::optional<QFont::Weight> weight)
{
    setFont(Fonts::font(style, weight));
}

void SelectableText::setInk(const Ink &ink)
{
    m_ink = ink;
    update();
}

void SelectableText::setLineSpacing(qreal extra)
{
    m_lineSpacing = extra;
    rebuild();
}

void SelectableText::setMaximumLineCount(int lines)
{
    m_maxLines = qMax(0, lines);
    m_measured.clear();
    m_sizeHint = QSize();
    updateGeometry();
    update();
}

bool SelectableText::isElided() const
{
    layoutAt(width());
    return lastShownLine().has_value();
}

std::optional<SelectableText::LastLine> SelectableText::lastShownLine() const
{
    if (m_maxLines <= 0)
        return std::nullopt;
    // Lines are counted across paragraphs, from the top, only as far as the limit and one more.
    int seen = 0;
    std::optional<LastLine> last;
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        // Positions the block's lines, as far as the layout has come.
        const QRectF blockRect = m_document.documentLayout()->blockBoundingRect(block);
        for (int i = 0; i < layout->lineCount(); ++i) {
            if (++seen > m_maxLines)
                return last;
            const QTextLine line = layout->lineAt(i);
            last =
                LastLine{QRectF(blockRect.left() + line.x(), blockRect.top() + line.y(), line.width(), line.height()),
                         block.position() + line.textStart()};
        }
    }
    return std::nullopt;
}

void SelectableText::setSelectable(bool selectable)
{
    m_selectable = selectable;
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
    setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (!selectable)
        clearSelection();
}

QString SelectableText::selectedText() const
{
    // Paragraphs come back as U+2029; the clipboard wants line feeds.
    QString text = m_cursor.selectedText();
    // The break opportunities added for the layout are not part of the text.
    const qsizetype start = m_cursor.selectionStart();
    const qsizetype end = m_cursor.selectionEnd();
    for (auto it = m_addedBreaks.crbegin(); it != m_addedBreaks.crend(); ++it) {
        if (*it >= start && *it < end)
            text.remove(*it - start, 1);
    }
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void SelectableText::selectAll()
{
    m_cursor.select(QTextCursor::Document);
    selectionChanged();
}

void SelectableText::clearSelection()
{
    if (!m_cursor.hasSelection())
        return;
    m_cursor.clearSelection();
    update();
}

int SelectableText::heightForWidth(int width) const
{
    for (const Measured &m : std::as_const(m_measured))
        if (m.width == width)
            return m.height;
    layoutAt(width);
    int height = int(std::ceil(m_document.size().height()));
    if (const std::optional<LastLine> last = lastShownLine())
        height = int(std::ceil(last->rect.bottom()));
    if (m_measured.size() >= kMeasuredWidths)
        m_measured.removeFirst();
    m_measured.append({width, height});
    return height;
}

QSize SelectableText::sizeHint() const
{
    // Asked at every pass of the layout around it: measured once per text, by the widest line
    // rather than a layout of the whole text.
    if (m_sizeHint.isValid())
        return m_sizeHint;
    const QFontMetricsF fm(font());
    qreal widest = 0;
    // A line longer than a few preferred widths wraps anyway: its beginning tells enough.
    for (QStringView line : QStringView(m_shown).split(u'\n'))
        widest = qMax(widest, fm.horizontalAdvance(line.left(kPreferredChars * 4).toString()));
    const int width = qMax(1, int(std::ceil(qMin(widest, fm.averageCharWidth() * kPreferredChars))));
    m_sizeHint = QSize(width, heightForWidth(width));
    return m_sizeHint;
}

QSize SelectableText::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.averageCharWidth() * 4, fm.height()};
}

void SelectableText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    layoutAt(width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, m_ink.resolve(palette()));
    if (m_cursor.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = m_cursor;
        QColor highlight = palette().color(QPalette::Highlight);
        highlight.setAlphaF(0.35f);
        selection.format.setBackground(highlight);
        context.selections.append(selection);
    }
    const std::optional<LastLine> last = lastShownLine();
    if (!last) {
        m_document.documentLayout()->draw(&p, context);
        return;
    }
    // The lines above the last one as they are; the last one ends in an ellipsis.
    p.save();
    p.setClipRect(QRectF(0, 0, width(), last->rect.top()), Qt::IntersectClip);
    m_document.documentLayout()->draw(&p, context);
    p.restore();
    // What follows the last line's start, as far as a line can show, on one line.
    QString rest = m_shown.mid(last->start, 4 * qMax(1, width() / qMax(1, fontMetrics().averageCharWidth())) + 8);
    rest.remove(QChar(kBreak));
    rest.replace(u'\n', u' ');
    const QString shown = fontMetrics().elidedText(rest, Qt::ElideRight, width());
    p.setFont(font());
    p.setPen(m_ink.resolve(palette()));
    p.drawText(QRectF(last->rect.left(), last->rect.top(), width() - last->rect.left(), last->rect.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void SelectableText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutAt(width());
}

void SelectableText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        rebuild();
}

void SelectableText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_selecting = false;
    m_wordSelected = false;
    m_pressPos = event->position().toPoint();
    if (m_selectable) {
        const bool had = m_cursor.hasSelection();
        m_cursor.setPosition(positionAt(event->position()));
        if (had)
            update();
    }
    event->accept();
}

void SelectableText::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton) || !m_selectable) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (!m_selecting
        && (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_selecting = true;
    m_cursor.setPosition(positionAt(event->position()), QTextCursor::KeepAnchor);
    selectionChanged();
}

void SelectableText::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    const bool click =
        !m_selecting && !m_wordSelected && !m_cursor.hasSelection() && rect().contains(event->position().toPoint());
    m_selecting = false;
    if (click)
        emit clicked();
}

void SelectableText::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    m_pressed = true;
    if (!m_selectable) {
        m_wordSelected = true;
        emit doubleClicked();
        return;
    }
    m_cursor.setPosition(positionAt(event->position()));
    m_cursor.select(QTextCursor::WordUnderCursor);
    m_wordSelected = true;
    selectionChanged();
}

void SelectableText::keyPressEvent(QKeyEvent *event)
{
    if (m_selectable && event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (m_selectable && event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SelectableText::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_selectable) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // The menu's own texts: chosen when it opens, like every text of the interface.
    QMenu menu(this);
    QAction *copyAction = menu.addAction(L10n::copy());
    copyAction->setEnabled(m_cursor.hasSelection());
    QAction *all = menu.addAction(L10n::selectAll());
    QAction *chosen = menu.exec(event->globalPos());
    if (chosen == copyAction)
        copy();
    else if (chosen == all)
        selectAll();
}

void SelectableText::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // A selection belongs to the text that has the focus; a context menu keeps it.
    if (event->reason() != Qt::PopupFocusReason)
        clearSelection();
}

void SelectableText::rebuild()
{
    m_document.setDefaultFont(font());
    // A carriage return that ends a line is part of a CR LF line ending, not a line of its own.
    QString plain = m_text;
    if (plain.endsWith(u'\r'))
        plain.chop(1);
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // One character of the document for each of the shown text, so the added breaks' positions
    // are the document's.
    m_shown = shownText(plain, &m_addedBreaks);
    m_document.setPlainText(m_shown);
    if (m_lineSpacing > 0) {
        QTextCursor all(&m_document);
        all.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
        all.mergeBlockFormat(format);
    }
    m_cursor = QTextCursor(&m_document);
    m_measured.clear();
    m_sizeHint = QSize();
    updateGeometry();
    update();
}

void SelectableText::layoutAt(qreal width) const
{
    if (m_document.textWidth() != width)
        m_document.setTextWidth(width);
}

int SelectableText::positionAt(const QPointF &point) const
{
    layoutAt(width());
    const int position = m_document.documentLayout()->hitTest(point, Qt::FuzzyHit);
    return qMax(0, position);
}

void SelectableText::copy() const
{
    if (m_cursor.hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void SelectableText::selectionChanged()
{
    if (m_cursor.hasSelection() && QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
    update();
}
