/*
 * Shows transcript segments as timed rows in a scroll area, or an empty-state page when there are
 * none. rebuild derives each segment's start and end and marks the rows the player is in. It then
 * builds the first 40 rows at once; a zero-interval single-shot timer appends 60 more per
 * event-loop turn until all are built. RowStack places rows by hand and keeps the bottom of what
 * it placed, while each row caches its heights per width. Player signals call refreshActive, which
 * touches only rows whose mark changed. Row clicks and keys call play and moveCurrent, which keep
 * a single row reachable with Tab.
 */
#include "ui/detail/TranscriptTabView.h"

#include "audio/AudioPlayerService.h"
#include "model/L10n.h"
#include "ui/detail/SelectableText.h"
#include "ui/kit/ColumnScrollArea.h"
#include "ui/kit/EmptyStateView.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kListPadY = 16;
constexpr int kRowSpacing = 6;
constexpr int kRowPadX = 20;
constexpr int kRowInnerSpacing = 14;
constexpr int kTimeWidth = 44;
constexpr int kTimePadTop = 8;
constexpr int kBubblePadX = 12;
constexpr int kBubblePadY = 8;
constexpr int kBubbleSpacing = 2;
constexpr qreal kBubbleRadius = 10;
constexpr qreal kLineSpacing = 3;
// More than a tall window shows; then batches small enough to keep the window responsive.
constexpr int kFirstRows = 40;
constexpr int kBatchRows = 60;

// Equal only with the same length and, pair by pair in order, the same id, timestamp, text and
// speaker; only these four fields are compared.
bool sameTranscript(const QList<TranscriptSegment> &a, const QList<TranscriptSegment> &b)
{
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const TranscriptSegment &x, const TranscriptSegment &y) {
            return x.id == y.id && x.timestamp == y.timestamp && x.text == y.text && x.speaker == y.speaker;
        });
}

// The rows, one under the other, placed by hand: appending a batch places only the new rows,
// where a box layout would lay out every row again (and squeeze them all until the scroll area
// has grown).
class RowStack : public QWidget
{
public:
    // padY is left above the first row and below the last; spacing is left between rows.
    RowStack(int padY, int spacing) : m_padY(padY), m_spacing(spacing)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void append(QWidget *row)
    {
        // The row needs show() because it is added after its parent may already be visible. Only
        // the new row is placed when the earlier ones sit at the current width; otherwise the next
        // width change places them all.
        row->setParent(this);
        m_rows.append(row);
        if (m_placedWidth == width())
            placeFrom(m_rows.size() - 1);
        row->show();
        updateGeometry();
    }

    void clear()
    {
        qDeleteAll(m_rows);
        m_rows.clear();
        // m_placedWidth is kept, so the next append places from row 0 at once if the width has not
        // changed.
        m_bottom = m_padY;
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // At the placed width the height comes from the stored bottom. Any other width sums the
        // rows' own heights: with padY 16, spacing 6 and three 40 px rows, 32 + 120 + 12 = 164.
        if (width == m_placedWidth)
            return m_bottom + m_padY;
        int height = 2 * m_padY;
        for (QWidget *row : m_rows)
            height += row->heightForWidth(width);
        return height + m_spacing * int(qMax<qsizetype>(0, m_rows.size() - 1));
    }
    QSize sizeHint() const override { return {0, heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Only a width change moves rows, since a height change does not alter their wrapping.
        if (event->size().width() != m_placedWidth)
            placeFrom(0);
    }

private:
    void placeFrom(qsizetype first)
    {
        m_placedWidth = width();
        // geometry().bottom() is y + height - 1, hence the +1. A row at y 16 and 40 px high ends
        // at 55, so the next row starts at 56 + 6 = 62.
        int y = first == 0 ? m_padY : m_rows[first - 1]->geometry().bottom() + 1 + m_spacing;
        for (qsizetype i = first; i < m_rows.size(); ++i) {
            const int height = m_rows[i]->heightForWidth(m_placedWidth);
            m_rows[i]->setGeometry(0, y, m_placedWidth, height);
            y += height + m_spacing;
        }
        // With no rows the bottom is the top padding, so the empty height is 2 * padY.
        m_bottom = m_rows.isEmpty() ? m_padY : m_rows.last()->geometry().bottom() + 1;
    }

    QList<QWidget *> m_rows;
    int m_padY;
    int m_spacing;
    int m_placedWidth = -1;
    int m_bottom = 0;
};

// One line: the start time at the left, the bubble with speaker and text beside it. Tab stops
// at the current line only (the view moves it with the arrow keys, which onKey is given first),
// and Space or Return plays from it as a click does; the bubble shows the ring.
class TranscriptRow : public QWidget
{
public:
    // The row starts out of the tab chain; the view gives TabFocus only to its current row.
    TranscriptRow(const TranscriptSegment &segment, std::function<void()> onClick,
                  std::function<bool(const QKeyEvent *)> onKey, QWidget *parent = nullptr)
        : QWidget(parent),
          m_onClick(std::move(onClick)),
          m_onKey(std::move(onKey)),
          m_time(new PlainLabel(this)),
          m_bubble(new Bubble(this)),
          m_focus(new KeyboardFocus(this, m_bubble))
    {
        setFocusPolicy(Qt::NoFocus);
        m_time->setText(segment.formattedTimestamp());
        // A monospaced caption keeps the digits of the times aligned down the list.
        m_time->setFont(Fonts::monospaced(Fonts::font(TextStyle::caption2)));
        m_time->setFixedWidth(kTimeWidth);
        m_time->setAlignment(Qt::AlignRight | Qt::AlignTop);
        m_time->setContentsMargins(0, kTimePadTop, 0, 0);

        auto *bubbleLayout = new QVBoxLayout(m_bubble);
        bubbleLayout->setContentsMargins(kBubblePadX, kBubblePadY, kBubblePadX, kBubblePadY);
        bubbleLayout->setSpacing(kBubbleSpacing);
        // The speaker line appears only when the segment names a speaker.
        if (segment.speaker) {
            auto *speaker = new PlainLabel(*segment.speaker, TextStyle::caption2, m_bubble);
            speaker->setObjectName(QStringLiteral("speaker"));
            speaker->setTextStyle(TextStyle::caption2, QFont::DemiBold);
            speaker->setInk(Ink::fixed(Theme::accentPurple()));
            bubbleLayout->addWidget(speaker);
        }
        auto *text = new SelectableText(segment.text, TextStyle::body, m_bubble);
        text->setObjectName(QStringLiteral("text"));
        text->setLineSpacing(kLineSpacing);
        // A click on the text plays from the line exactly as a click on the bubble's padding does.
        QObject::connect(text, &SelectableText::clicked, m_bubble, [this] { m_onClick(); });
        bubbleLayout->addWidget(text);

        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(kRowPadX, 0, kRowPadX, 0);
        layout->setSpacing(kRowInnerSpacing);
        layout->addWidget(m_time, 0, Qt::AlignTop);
        layout->addWidget(m_bubble, 1);
        // Sets the time's starting ink; the view applies the real mark after construction.
        setActive(false);
        // Read out as one line: when, who and what.
        const QString who = segment.speaker ? u", "_s + *segment.speaker : QString();
        // Without a speaker the name is the time, ": " and the text.
        setAccessibleName(segment.formattedTimestamp() + who + u": "_s + segment.text);
    }

    QWidget *bubble() const { return m_bubble; }

    // The scroll area asks for the rows' heights at two widths (with and without its scroll
    // bar); a row's lines never change, so each width is laid out once.
    int heightForWidth(int width) const override
    {
        // Up to four widths are kept; a fifth new width drops the oldest entry.
        for (const auto &[w, h] : m_heights)
            if (w == width)
                return h;
        const int height = QWidget::heightForWidth(width);
        if (m_heights.size() >= 4)
            m_heights.removeFirst();
        m_heights.append({width, height});
        return height;
    }

    bool isActive() const { return m_bubble->active; }
    bool showsFocusRing() const { return m_focus->showsRing(); }

    // The mark colours the time purple or fades it to half-opacity secondary; the bubble repaints
    // because its fill depends on the mark.
    void setActive(bool active)
    {
        m_bubble->active = active;
        m_time->setInk(active ? Ink::fixed(Theme::accentPurple()) : Ink::secondary().opacity(0.5));
        m_bubble->update();
    }

private:
    // Paints the row's rounded background, with a purple tint while marked. It draws the focus
    // ring inside its edge when the row's KeyboardFocus shows one.
    class Bubble : public QWidget
    {
    public:
        explicit Bubble(TranscriptRow *row) : QWidget(row), m_row(row) { setObjectName(QStringLiteral("bubble")); }

        bool active = false;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QColor fill =
                active ? Theme::withOpacity(Theme::accentPurple(), 0.08) : Theme::rowTint(Theme::isDark(this));
            Paint::fillRoundedRect(p, QRectF(rect()), kBubbleRadius, fill);
            if (m_row->showsFocusRing())
                Paint::strokeRoundedRectInside(p, QRectF(rect()), kBubbleRadius, KeyboardFocus::ringWidth,
                                               KeyboardFocus::ringColor(palette(), {fill}));
        }
        // A click on the bubble's padding or its speaker; the text reports its own clicks.
        void mousePressEvent(QMouseEvent *event) override { m_pressed = event->button() == Qt::LeftButton; }
        void mouseReleaseEvent(QMouseEvent *event) override
        {
            // A click counts only when a left press ends with a left release inside the bubble, so
            // dragging out cancels it.
            if (m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
                m_row->m_onClick();
            m_pressed = false;
        }

    private:
        TranscriptRow *m_row;
        bool m_pressed = false;
    };

protected:
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        // Wrapping depends on font and style, so the cached heights are dropped when either
        // changes.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_heights.clear();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Navigation keys go to the view first and end here when it handles them.
        if (m_onKey(event))
            return;
        const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
            || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Select;
        // Only the keypad modifier is tolerated. A held key plays once: its repeats are swallowed
        // without playing again.
        if (press && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!event->isAutoRepeat())
                m_onClick();
            return;
        }
        // Other keys pass on to the base class.
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_onClick;
    std::function<bool(const QKeyEvent *)> m_onKey;
    PlainLabel *m_time;
    Bubble *m_bubble;
    KeyboardFocus *m_focus;
    // Mutable because the const heightForWidth fills it.
    mutable QList<std::pair<int, int>> m_heights;
};
}

TranscriptTabView::TranscriptTabView(const Recording &recording, AudioPlayerService &player, QWidget *parent)
    : QWidget(parent),
      m_segments(recording.transcriptSegments),
      m_player(player),
      m_stack(new QStackedLayout(this)),
      m_builder(new QTimer(this))
{
    // Single-shot with zero interval, the batch runs once pending events are handled; appendRows
    // restarts it while rows remain.
    m_builder->setSingleShot(true);
    m_builder->setInterval(0);
    connect(m_builder, &QTimer::timeout, this, [this] { appendRows(kBatchRows); });

    auto *empty = new QWidget;
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(new EmptyStateView({.symbol = QStringLiteral("text.bubble"),
                                               .diameter = 72,
                                               .fill = Ink::fixed(Theme::accentBlue()).opacity(0.08),
                                               .symbolSize = 28},
                                              16, &L10n::noTranscriptYet, &L10n::noTranscriptHint));
    emptyLayout->addStretch(1);
    m_empty = empty;

    m_rowStack = new RowStack(kListPadY, kRowSpacing);
    m_list = new ColumnScrollArea(m_rowStack);
    // The current line takes the focus and is scrolled into view: the view needs none. It reads
    // as its tab.
    m_list->setFocusPolicy(Qt::NoFocus);
    Retranslate::bind(m_list, [list = m_list] { list->setAccessibleName(L10n::transcript()); });

    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);

    // Position, play state and length all feed activeRows, so each change recomputes the marks.
    connect(&m_player, &AudioPlayerService::currentTimeChanged, this, &TranscriptTabView::refreshActive);
    connect(&m_player, &AudioPlayerService::isPlayingChanged, this, &TranscriptTabView::refreshActive);
    connect(&m_player, &AudioPlayerService::durationChanged, this, &TranscriptTabView::refreshActive);
    rebuild();
}

void TranscriptTabView::setRecording(const Recording &recording)
{
    // Unchanged segments keep the built rows, their marks and the current row.
    if (sameTranscript(recording.transcriptSegments, m_segments))
        return;
    m_segments = recording.transcriptSegments;
    rebuild();
}

QWidget *TranscriptTabView::bubble(int row) const
{
    // m_rows holds only TranscriptRow objects; row must be below rowCount.
    return static_cast<TranscriptRow *>(m_rows.at(row))->bubble();
}

bool TranscriptTabView::isRowMarked(int row) const
{
    return static_cast<TranscriptRow *>(m_rows.at(row))->isActive();
}

bool TranscriptTabView::isShowingEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

QList<int> TranscriptTabView::activeRows(const QList<TranscriptSegment> &segments, bool isPlaying, double currentTime,
                                         double duration)
{
    return activeRows(timing(segments), isPlaying, currentTime, duration);
}

TranscriptTabView::Timing TranscriptTabView::timing(const QList<TranscriptSegment> &segments)
{
    QHash<QUuid, qsizetype> first;
    // Walking backwards lets each earlier index overwrite a later one, leaving the first index of
    // each id. For example, ids A, B, A map to A = 0 and B = 1.
    for (qsizetype i = segments.size() - 1; i >= 0; --i)
        first.insert(segments[i].id, i);
    Timing timing;
    timing.starts.reserve(segments.size());
    timing.ends.reserve(segments.size());
    for (const TranscriptSegment &segment : segments) {
        const qsizetype i = first.value(segment.id);
        timing.starts.append(segment.timestamp);
        // Each end is the start of the segment after the first one with this id. With ids A, B, A
        // at times 0, 5 and 9, the ends are 5, 9 and 5. The last segment gets no end, so the
        // player's length is used.
        timing.ends.append(i + 1 < segments.size() ? std::optional(segments[i + 1].timestamp) : std::nullopt);
    }
    return timing;
}

QList<int> TranscriptTabView::activeRows(const Timing &timing, bool isPlaying, double currentTime, double duration)
{
    QList<int> rows;
    // Standing at the start, a line that starts at 0 is not "being played" yet.
    if (!isPlaying && !(currentTime > 0))
        return rows;
    for (qsizetype row = 0; row < timing.starts.size(); ++row) {
        // With starts 0, 5, 9, a length of 12 and a time of 5, row 0 (ending at 5) is out and row
        // 1 (5 to 9) is in. Every row is checked, so overlapping ranges can mark several rows.
        const double end = timing.ends[row].value_or(duration);
        // Comparisons with NaN are false, so a line with a NaN bound is never marked.
        if (timing.starts[row] <= currentTime && currentTime < end)
            rows.append(int(row));
    }
    return rows;
}

void TranscriptTabView::rebuild()
{
    // Drops any pending batch; appendRows at the end starts the timer again if rows remain.
    m_builder->stop();
    static_cast<RowStack *>(m_rowStack)->clear();
    m_rows.clear();
    // The first row becomes the current one and gets TabFocus when it is built.
    m_current = 0;
    m_timing = timing(m_segments);
    // Marks are computed before any row exists, so each row reads its mark as it is built.
    m_active = activeRows(m_timing, m_player.isPlaying(), m_player.currentTime(), m_player.duration());
    m_rows.reserve(m_segments.size());
    m_stack->setCurrentWidget(m_segments.isEmpty() ? m_empty : m_list);
    appendRows(kFirstRows);
}

void TranscriptTabView::appendRows(int count)
{
    // For example, 150 segments, 40 built and a count of 60 give end = 100.
    const int end = int(qMin(m_segments.size(), m_rows.size() + count));
    for (int i = int(m_rows.size()); i < end; ++i) {
        auto *row = new TranscriptRow(
            m_segments[i], [this, i] { play(i); }, [this](const QKeyEvent *key) { return moveCurrent(key); });
        // Rows built in later batches take the marks from the latest refresh.
        row->setActive(m_active.contains(i));
        if (i == m_current)
            row->setFocusPolicy(Qt::TabFocus);
        static_cast<RowStack *>(m_rowStack)->append(row);
        m_rows.append(row);
    }
    if (m_rows.size() < m_segments.size())
        m_builder->start();
}

void TranscriptTabView::refreshActive()
{
    // Once per position: only the rows whose mark changes are touched.
    const QList<int> active = activeRows(m_timing, m_player.isPlaying(), m_player.currentTime(), m_player.duration());
    // An unchanged set of marks touches no row.
    if (active == m_active)
        return;
    for (int row : std::as_const(m_active))
        if (!active.contains(row) && row < m_rows.size())
            static_cast<TranscriptRow *>(m_rows[row])->setActive(false);
    for (int row : active)
        if (!m_active.contains(row) && row < m_rows.size())
            static_cast<TranscriptRow *>(m_rows[row])->setActive(true);
    m_active = active;
}

bool TranscriptTabView::moveCurrent(const QKeyEvent *key)
{
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || m_rows.isEmpty())
        return false;
    const int last = int(m_segments.size()) - 1;
    // A page is what the view shows: the line a page away from the current one's top.
    const QWidget *current = m_rows.at(m_current);
    // For example, a 600 px list and a 60 px current row make a 540 px page; it is at least 1.
    const int page = qMax(1, m_list->height() - current->height());
    // Returns the last built row whose top is at or above y, or row 0 when y is above every row.
    const auto lineAt = [this](int y) {
        int row = 0;
        while (row + 1 < m_rows.size() && m_rows.at(row + 1)->y() <= y)
            ++row;
        return row;
    };
    int target = m_current;
    switch (key->key()) {
    case Qt::Key_Up:
        target = m_current - 1;
        break;
    case Qt::Key_Down:
        target = m_current + 1;
        break;
    case Qt::Key_PageUp:
        // Moves at least one line even when a row is taller than the page; Page Down does the same
        // downwards.
        target = qMin(m_current - 1, lineAt(current->y() - page));
        break;
    case Qt::Key_PageDown:
        target = qMax(m_current + 1, lineAt(current->y() + page));
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = last;
        break;
    default:
        return false;
    }
    // Up at row 0 gives -1, which clamps to 0. End aims at the last segment, which may not be
    // built yet.
    target = qBound(0, target, last);
    // A line not built yet is built now, with the ones before it.
    if (target >= m_rows.size())
        appendRows(target + 1 - int(m_rows.size()));
    setCurrentRow(target, true);
    return true;
}

void TranscriptTabView::setCurrentRow(int row, bool focus)
{
    // Out-of-range rows are ignored and m_current stays as it was.
    if (row < 0 || row >= m_rows.size())
        return;
    QWidget *before = m_current < m_rows.size() ? m_rows.at(m_current) : nullptr;
    QWidget *now = m_rows.at(row);
    m_current = row;
    // The new row joins the tab chain before the old one leaves it, and a row that stays current
    // keeps its TabFocus.
    now->setFocusPolicy(Qt::TabFocus);
    if (focus)
        now->setFocus(Qt::OtherFocusReason);
    if (before && before != now)
        before->setFocusPolicy(Qt::NoFocus);
}

void TranscriptTabView::play(int row)
{
    // The line played from is where the keyboard goes on, by click or by key.
    setCurrentRow(row, m_rows.at(m_current)->hasFocus());
    const double start = m_segments.at(row).timestamp;
    // The player seeks to the line's start and starts playing if it was paused.
    m_player.seek(start);
    if (!m_player.isPlaying())
        m_player.play();
}
