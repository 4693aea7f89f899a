/*
 * Shows an optional summary string either as an empty-state page or as a scroll area holding a
 * centred column with one widget per parsed line. The constructor builds both pages of the stacked
 * layout and calls rebuild. setRecording calls rebuild again only when the text differs. rebuild
 * deletes the previous block widgets and parses the text with parseMarkdownLines. It caps the
 * result at 500 blocks plus an ellipsis, then inserts each block's widget into the column ahead of
 * its trailing stretch. CentredColumn gives the scroll area the column's height at the clamped
 * width, so wrapped text sets the scroll range.
 */
#include "ui/detail/SummaryTabView.h"

#include "model/L10n.h"
#include "model/TextTrim.h"
#include "ui/detail/SelectableText.h"
#include "ui/kit/ColumnScrollArea.h"
#include "ui/kit/EmptyStateView.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
// Applied on all four sides of the column layout, inside the width limit that CentredColumn sets.
constexpr int kColumnPadding = 24;
constexpr int kEmptyBlockHeight = 8;
constexpr int kBulletDot = 5;
constexpr int kBulletDotTop = 7;
constexpr int kBulletSpacing = 10;
constexpr qreal kLineSpacing = 3;
// Each line is a widget of its own, and building and placing them costs time by their number: a
// longer summary shows its first lines and an ellipsis (the export holds all of it).
constexpr qsizetype kMaxShownBlocks = 500;

using Block = SummaryTabView::MarkdownBlock;
using Kind = Block::Kind;

// The reading column: as wide as the view up to its limit, centred in what is left.
class CentredColumn : public QWidget
{
public:
    // Takes the column as its child and filters its events so the column's layout requests reach
    // updateGeometry; the height-for-width policy makes the scroll area ask for a height at its
    // own width.
    CentredColumn(QWidget *column, int maxWidth) : m_column(column), m_maxWidth(maxWidth)
    {
        column->setParent(this);
        column->installEventFilter(this);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The column is asked at the clamped width, since its text wraps there. For example, a
        // 1000 px wide view asks the column at 720. A column without height-for-width answers -1
        // and falls back to its size hint.
        const int height = m_column->heightForWidth(columnWidth(width));
        return height >= 0 ? height : m_column->sizeHint().height();
    }
    QSize sizeHint() const override
    {
        const int width = qMin(m_column->sizeHint().width(), m_maxWidth);
        return {width, heightForWidth(width)};
    }
    // Zero minimum height lets the scroll area be shorter than the text and scroll it.
    QSize minimumSizeHint() const override { return {m_column->minimumSizeHint().width(), 0}; }

protected:
    // The column is placed by hand, so its layout's changes are passed on from here.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_column && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        const int width = columnWidth(event->size().width());
        // The leftover width is split evenly on both sides. For example, a width of 1000 and a
        // column of 720 give x = 140. The column takes the full height.
        m_column->setGeometry((event->size().width() - width) / 2, 0, width, event->size().height());
    }

private:
    int columnWidth(int available) const { return qMin(available, m_maxWidth); }

    QWidget *m_column;
    int m_maxWidth;
};

class BulletDot : public QWidget
{
public:
    // A fixed 5 by 5 circle painted in the accent purple.
    explicit BulletDot(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(kBulletDot, kBulletDot); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::accentPurple());
        p.drawEllipse(QRectF(rect()));
    }
};

// Returned without a parent; the layout it is added to reparents it.
SelectableText *blockText(const QString &text, TextStyle style, std::optional<QFont::Weight> weight, const Ink &ink)
{
    auto *label = new SelectableText;
    label->setTextStyle(style, weight);
    label->setInk(ink);
    label->setText(text);
    return label;
}

// A block's element with the block's own space above and below.
QWidget *padded(QWidget *content, int top, int bottom)
{
    // The content fills the box; the box's top and bottom margins give the block's own space.
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, top, 0, bottom);
    layout->setSpacing(0);
    layout->addWidget(content);
    return box;
}

// Headings differ in style, weight, ink and padding, which shrinks from 20/8 for h1 to 12/4 for
// h3; body text gets 3 px line spacing.
QWidget *blockWidget(const Block &block)
{
    const Ink primary = Ink::primary();
    const Ink purple = Ink::fixed(Theme::accentPurple());
    switch (block.kind) {
    case Kind::h1:
        return padded(blockText(block.text, TextStyle::title2, QFont::Bold, primary), 20, 8);
    case Kind::h2:
        return padded(blockText(block.text, TextStyle::headline, QFont::Bold, purple), 16, 6);
    case Kind::h3:
        return padded(blockText(block.text, TextStyle::subheadline, QFont::DemiBold, primary), 12, 4);
    case Kind::bullet: {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(kBulletSpacing);
        // The dot sits in its own box with a 7 px top margin and a stretch below, aligned to the
        // top. This keeps the dot beside the first line when the text wraps; the text takes the
        // remaining width with stretch 1.
        auto *dotBox = new QWidget;
        auto *dotLayout = new QVBoxLayout(dotBox);
        dotLayout->setContentsMargins(0, kBulletDotTop, 0, 0);
        dotLayout->addWidget(new BulletDot);
        dotLayout->addStretch(1);
        layout->addWidget(dotBox, 0, Qt::AlignTop);
        SelectableText *text = blockText(block.text, TextStyle::body, std::nullopt, primary);
        text->setLineSpacing(kLineSpacing);
        layout->addWidget(text, 1);
        return row;
    }
    case Kind::paragraph: {
        SelectableText *text = blockText(block.text, TextStyle::body, std::nullopt, primary);
        text->setLineSpacing(kLineSpacing);
        return padded(text, 3, 3);
    }
    case Kind::empty: {
        // A blank line shows as a fixed 8 px gap with no text.
        auto *gap = new QWidget;
        gap->setFixedHeight(kEmptyBlockHeight);
        return gap;
    }
    }
    // Reached only for a kind value outside the listed cases, so callers always get a widget.
    return new QWidget;
}
}

SummaryTabView::SummaryTabView(const Recording &recording, QWidget *parent)
    : QWidget(parent), m_summary(recording.summary), m_stack(new QStackedLayout(this))
{
    auto *empty = new QWidget;
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    // The stretches above and below centre the empty state vertically.
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(new EmptyStateView({.symbol = QStringLiteral("sparkles"),
                                               .diameter = 72,
                                               .fill = Ink::fixed(Theme::accentPurple()).opacity(0.08),
                                               .symbolSize = 28},
                                              16, &L10n::noSummaryYet, &L10n::noSummaryHint));
    emptyLayout->addStretch(1);
    m_empty = empty;

    auto *column = new QWidget;
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(kColumnPadding, kColumnPadding, kColumnPadding, kColumnPadding);
    m_column->setSpacing(0);
    // rebuild inserts blocks by index in front of this stretch, which stays last and keeps short
    // summaries at the top.
    m_column->addStretch(1);
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(new CentredColumn(column, maxColumnWidth));
    m_scroll = new ColumnScrollArea(content);
    // The scroll area takes the focus: it reads as its tab.
    Retranslate::bind(m_scroll, [scroll = m_scroll] { scroll->setAccessibleName(L10n::summary()); });

    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_scroll);
    // Chooses the page and builds the first blocks.
    rebuild();
}

void SummaryTabView::setRecording(const Recording &recording)
{
    // Equal texts, or both absent, leave the built widgets untouched.
    if (recording.summary == m_summary)
        return;
    m_summary = recording.summary;
    rebuild();
}

QList<SummaryTabView::MarkdownBlock> SummaryTabView::parseMarkdownLines(const QString &text)
{
    QList<MarkdownBlock> blocks;
    // Only line feeds separate lines; a carriage return stays part of its line.
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    blocks.reserve(lines.size());
    for (QStringView raw : lines) {
        // Only the marker needs the trim. For example, "  ## Goals\t" becomes an h2 with "Goals".
        // A bare "#" loses its trailing space and stays a paragraph. "#  x" gives an h1 whose text
        // keeps its leading space, since mid is not trimmed again.
        const QString line = trimSpacesAndTabs(raw.toString());
        if (line.isEmpty())
            blocks.append({Kind::empty, {}});
        else if (line.startsWith(u"### "))
            blocks.append({Kind::h3, line.mid(4)});
        else if (line.startsWith(u"## "))
            blocks.append({Kind::h2, line.mid(3)});
        else if (line.startsWith(u"# "))
            blocks.append({Kind::h1, line.mid(2)});
        else if (line.startsWith(u"- ") || line.startsWith(u"* "))
            blocks.append({Kind::bullet, line.mid(2)});
        else
            blocks.append({Kind::paragraph, line});
    }
    return blocks;
}

bool SummaryTabView::isShowingEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

void SummaryTabView::rebuild()
{
    // Deleting a widget also removes it from the column layout.
    for (QWidget *block : std::as_const(m_blocks))
        delete block;
    m_blocks.clear();
    // An absent summary shows the empty page; the column keeps only its stretch.
    if (!m_summary) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    QList<MarkdownBlock> blocks = parseMarkdownLines(*m_summary);
    // For example, 800 lines keep the first 500 blocks plus one ellipsis paragraph, 501 widgets in
    // all.
    if (blocks.size() > kMaxShownBlocks) {
        blocks.resize(kMaxShownBlocks);
        blocks.append({Kind::paragraph, QStringLiteral("\u2026")});
    }
    for (int i = 0; i < blocks.size(); ++i) {
        QWidget *widget = blockWidget(blocks[i]);
        // Index i places each block after the ones before it and ahead of the stretch.
        m_column->insertWidget(i, widget);
        m_blocks.append(widget);
    }
    m_stack->setCurrentWidget(m_scroll);
}
