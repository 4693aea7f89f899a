#pragma once

#include "ui/kit/Fonts.h"
#include "ui/kit/Ink.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <optional>

// Outside text shown as plain text that wraps (at word boundaries, anywhere inside a word too
// long for a line), with optional extra space between lines, and that the user can select and
// copy. A press and release that selects nothing counts as a click, so a text that sits on a
// clickable surface passes plain clicks on while a drag selects.
class SelectableText : public QWidget
{
    Q_OBJECT

public:
    explicit SelectableText(QWidget *parent = nullptr);
    SelectableText(const QString &text, TextStyle style, QWidget *parent = nullptr);

    // Always plain: nothing in the text is interpreted.
    void setText(const QString &text);
    QString text() const { return m_text; }
    void setTextStyle(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
    void setInk(const Ink &ink);
    Ink ink() const { return m_ink; }
    // Extra space between the lines of a paragraph, in pixels.
    void setLineSpacing(qreal extra);
    // At most this many lines show, the last one ending in an ellipsis where the text goes on;
    // 0 shows them all. Assistive technology still reads the whole text.
    void setMaximumLineCount(int lines);
    // Whether lines are left out at the present width.
    bool isElided() const;
    // Off: the text only shows and reports clicks and double clicks.
    void setSelectable(bool selectable);
    bool isSelectable() const { return m_selectable; }

    bool hasSelectedText() const { return m_cursor.hasSelection(); }
    QString selectedText() const;
    void selectAll();
    void clearSelection();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();
    // Only while the text is not selectable; a selectable text selects a word instead.
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void rebuild();
    void layoutAt(qreal width) const;
    // The last line that shows at the width laid out, where lines are left out below it.
    struct LastLine
    {
        QRectF rect;
        int start; // in the document
    };
    std::optional<LastLine> lastShownLine() const;
    int positionAt(const QPointF &point) const;
    void selectionChanged();
    void copy() const;

    QString m_text;
    // What is laid out: the text, or its beginning, with break opportunities in long words.
    QString m_shown;
    // Where the shown text has break opportunities the text has not.
    QList<qsizetype> m_addedBreaks;
    Ink m_ink = Ink::primary();
    qreal m_lineSpacing = 0;
    int m_maxLines = 0;
    bool m_selectable = true;

    mutable QTextDocument m_document;
    QTextCursor m_cursor;
    // Heights of the last few widths asked: layouts ask for the same few again and again (a
    // scroll area with and without its scroll bar), and each answer costs a text layout.
    struct Measured
    {
        int width;
        int height;
    };
    mutable QList<Measured> m_measured;
    mutable QSize m_sizeHint;

    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_selecting = false;
    // A double click selected a word: its release is not a click.
    bool m_wordSelected = false;
};
