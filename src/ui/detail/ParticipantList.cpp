#include "ui/detail/ParticipantList.h"

#include "model/L10n.h"
#include "ui/detail/ParticipantsTabView.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr qsizetype kShownNameChars = 1000;
constexpr int kListSpacing = 8;
constexpr int kListPadding = 20;
constexpr int kAvatar = 36;
constexpr int kAvatarFont = 14;
constexpr int kRowSpacing = 12;
constexpr int kRowPadX = 14;
constexpr int kRowPadY = 10;
constexpr qreal kRowRadius = 10;
constexpr int kNameSpacing = 2;
constexpr int kScrollStep = 20;

class Avatar : public QWidget
{
public:
    explicit Avatar(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("avatar"));
        setFixedSize(kAvatar, kAvatar);
        setFont(Fonts::system(kAvatarFont, QFont::Bold));
    }

    void setInitial(const QString &initial)
    {
        if (initial == m_initial)
            return;
        m_initial = initial;
        update();
    }
    QString initial() const { return m_initial; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(Theme::accentPurple(), 0.12));
        p.drawEllipse(QRectF(rect()));
        p.setPen(Theme::accentPurple());
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_initial);
    }

private:
    QString m_initial;
};
}

// One participant: initial, name (or the rename field) and the edit and remove buttons, on a
// faint rounded fill. A row shows one participant at a time and is given another as the list
// scrolls.
class ParticipantList::Row : public QWidget
{
public:
    Row(const Actions &actions, QWidget *parent)
        : QWidget(parent),
          m_avatar(new Avatar(this)),
          m_name(new PlainLabel(this)),
          m_detected(new PlainLabel(this)),
          m_field(new QLineEdit(this))
    {
        m_name->setObjectName(QStringLiteral("name"));
        m_name->setTextStyle(TextStyle::subheadline, QFont::Medium);
        m_name->setElideMode(Qt::ElideRight);
        m_detected->setObjectName(QStringLiteral("detectedByAI"));
        m_detected->setTextStyle(TextStyle::caption2);
        m_detected->setInk(Ink::secondary());
        // A frameless field on no fill of its own.
        m_field->setFrame(false);
        QPalette palette = m_field->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        m_field->setPalette(palette);
        m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
        KeyboardFocus::markField(m_field, [this] { return QList<QColor>{Theme::rowTint(Theme::isDark(this))}; });
        m_field->setObjectName(QStringLiteral("renameField"));
        m_field->setFont(Fonts::font(TextStyle::subheadline, QFont::Medium));
        m_field->setPlaceholderText(L10n::nameLabel());
        m_field->hide();

        m_edit = new SymbolButton(QStringLiteral("pencil"), Symbols::boxFor(Fonts::pixelSize(TextStyle::caption)),
                                  Ink::secondary(), this);
        m_edit->setObjectName(QStringLiteral("edit"));
        m_remove = new SymbolButton(QStringLiteral("xmark"), Symbols::boxFor(Fonts::pixelSize(TextStyle::caption2)),
                                    Ink::secondary(), this);
        m_remove->setObjectName(QStringLiteral("remove"));
        QObject::connect(m_edit, &QAbstractButton::clicked, this, [this, edit = actions.edit] { edit(m_id); });
        QObject::connect(m_remove, &QAbstractButton::clicked, this, [this, remove = actions.remove] { remove(m_id); });
        QObject::connect(m_field, &QLineEdit::returnPressed, this, [this, commit = actions.commit] { commit(m_id); });
        QObject::connect(m_field, &QLineEdit::textChanged, this,
                         [this, edited = actions.textEdited](const QString &text) { edited(m_id, text); });

        auto *names = new QVBoxLayout;
        names->setContentsMargins(0, 0, 0, 0);
        names->setSpacing(kNameSpacing);
        names->addStretch(1);
        names->addWidget(m_name);
        names->addWidget(m_detected);
        names->addWidget(m_field);
        names->addStretch(1);

        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(kRowPadX, kRowPadY, kRowPadX, kRowPadY);
        layout->setSpacing(kRowSpacing);
        layout->addWidget(m_avatar);
        layout->addLayout(names, 1);
        layout->addWidget(m_edit);
        layout->addWidget(m_remove);
    }

    QUuid id() const { return m_id; }
    QLineEdit *field() const { return m_field; }
    // As they stand from the leading edge: the rename field, edit, remove.
    QList<QWidget *> controls() const { return {m_field, m_edit, m_remove}; }
    QWidget *firstControl() const
    {
        if (m_field->isVisibleTo(this))
            return m_field;
        return m_edit;
    }
    QWidget *lastControl() const { return m_remove; }

    void display(const Participant &participant, std::optional<QString> editText)
    {
        m_id = participant.id;
        m_avatar->setInitial(ParticipantsTabView::avatarInitial(participant.name));
        // One elided line: its beginning is all that shows, and measuring a longer name costs
        // time by its length.
        m_name->setText(participant.name.left(kShownNameChars));
        m_detected->setText(L10n::detectedByAI());
        const bool editing = editText.has_value();
        m_name->setVisible(!editing);
        m_detected->setVisible(!editing && participant.isDetectedByAI);
        if (editing && m_field->text() != *editText)
            m_field->setText(*editText);
        m_field->setVisible(editing);
        // Every row has the same two symbols: the name says which participant they act on.
        m_edit->setAccessibleName(L10n::renameParticipant());
        m_remove->setAccessibleName(L10n::removeParticipant());
        m_field->setAccessibleName(L10n::renameParticipant());
        for (QWidget *control : std::initializer_list<QWidget *>{m_edit, m_remove, m_field})
            control->setAccessibleDescription(participant.name);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Paint::fillRoundedRect(p, QRectF(rect()), kRowRadius, Theme::rowTint(Theme::isDark(this)));
    }

private:
    QUuid m_id;
    Avatar *m_avatar;
    PlainLabel *m_name;
    PlainLabel *m_detected;
    QLineEdit *m_field;
    SymbolButton *m_edit;
    SymbolButton *m_remove;
};

ParticipantList::ParticipantList(Actions actions, QWidget *emptyState, QWidget *parent)
    : QAbstractScrollArea(parent), m_actions(std::move(actions)), m_empty(emptyState), m_anchor(new QWidget(this))
{
    // What is typed in the rename field is what a row made afresh for it shows.
    m_actions.textEdited = [this, edited = m_actions.textEdited](const QUuid &id, const QString &text) {
        if (m_editingId == id)
            m_editText = text;
        edited(id, text);
    };
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kScrollStep);
    m_empty->setParent(viewport());
    m_empty->hide();
    // Tab passes it by, hidden; it only keeps a place in the chain.
    m_anchor->setFocusPolicy(Qt::TabFocus);
    m_anchor->hide();
    // Apart from the window: it is only ever asked its size.
    m_measuring = new Row(m_actions, nullptr);
    // A row that takes the focus, by a click, Tab or a program, comes into view whole.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (Row *row = rowHolding(now))
            ensureRowVisible(indexOf(row));
    });
    placeOffsets();
}

ParticipantList::~ParticipantList()
{
    // The rows' fields leave the focus as they go, after this part of the list is gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    delete m_measuring;
}

void ParticipantList::setParticipants(const QList<Participant> &participants, std::optional<QUuid> editingId,
                                      const QString &editText)
{
    m_participants = participants;
    m_editingId = editingId;
    m_editText = editText;
    placeOffsets();
    updateScrollRange();
    // The rows made show their participants afresh: a name, a mark or the language may have
    // changed.
    for (auto &[index, row] : m_shown)
        index = -1;
    layoutRows();
}

QWidget *ParticipantList::row(const QUuid &participantId) const
{
    for (const auto &[index, row] : m_shown)
        if (row->id() == participantId)
            return row;
    return nullptr;
}

void ParticipantList::focusRow(qsizetype index, bool first, Qt::FocusReason reason)
{
    if (index < 0 || index >= m_participants.size())
        return;
    ensureRowVisible(index);
    for (const auto &[shownIndex, row] : std::as_const(m_shown)) {
        if (shownIndex == index) {
            (first ? row->firstControl() : row->lastControl())->setFocus(reason);
            return;
        }
    }
}

void ParticipantList::focusRenameField(const QUuid &participantId)
{
    if (auto *shown = static_cast<Row *>(row(participantId)))
        shown->field()->setFocus(Qt::OtherFocusReason);
}

QList<QWidget *> ParticipantList::controls() const
{
    QList<QWidget *> result;
    for (const auto &[index, row] : m_shown)
        result << row->controls();
    return result;
}

void ParticipantList::scrollContentsBy(int, int)
{
    layoutRows();
}

void ParticipantList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_participants.isEmpty())
        placeOffsets();
    updateScrollRange();
    layoutRows();
}

void ParticipantList::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // The rows made for a screenful before the list had a height give way to those in view.
    layoutRows();
}

void ParticipantList::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_measured = false;
        placeOffsets();
        updateScrollRange();
        layoutRows();
    }
}

bool ParticipantList::focusNextPrevChild(bool next)
{
    // From one row on to the next, which may not be made yet; within a row, and past the ends
    // of the list, the window's chain goes on.
    const QWidget *focus = QApplication::focusWidget();
    if (const Row *row = rowHolding(focus)) {
        const qsizetype index = indexOf(row);
        if (next && focus == row->lastControl() && index + 1 < m_participants.size()) {
            focusRow(index + 1, true, Qt::TabFocusReason);
            return true;
        }
        if (!next && focus == row->firstControl() && index > 0) {
            focusRow(index - 1, false, Qt::BacktabFocusReason);
            return true;
        }
    }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

ParticipantList::Kind ParticipantList::kindOf(const Participant &participant) const
{
    if (m_editingId == participant.id)
        return editing;
    return participant.isDetectedByAI ? detected : plain;
}

void ParticipantList::measure()
{
    if (m_measured)
        return;
    // A row's height follows from what it shows, not from its width: the name is one elided line.
    const Participant sample{.id = QUuid(), .name = QStringLiteral("Wg"), .isDetectedByAI = false};
    m_measuring->display(sample, std::nullopt);
    m_heights[plain] = m_measuring->sizeHint().height();
    m_measuring->display(Participant{.id = QUuid(), .name = sample.name, .isDetectedByAI = true}, std::nullopt);
    m_heights[detected] = m_measuring->sizeHint().height();
    m_measuring->display(sample, sample.name);
    m_heights[editing] = m_measuring->sizeHint().height();
    m_measured = true;
}

void ParticipantList::placeOffsets()
{
    measure();
    m_tops.resize(m_participants.size() + 1);
    int top = kListPadding;
    for (qsizetype i = 0; i < m_participants.size(); ++i) {
        m_tops[i] = top;
        top += m_heights[kindOf(m_participants[i])] + kListSpacing;
    }
    m_tops[m_participants.size()] = top;
}

void ParticipantList::updateScrollRange()
{
    int content = 0;
    if (m_participants.isEmpty()) {
        const int width = std::max(0, viewport()->width() - 2 * kListPadding);
        const int emptyHeight =
            m_empty->hasHeightForWidth() ? m_empty->heightForWidth(width) : m_empty->sizeHint().height();
        content = 2 * kListPadding + emptyHeight;
    } else {
        content = m_tops.last() - kListSpacing + kListPadding;
    }
    const int height = viewport()->height();
    verticalScrollBar()->setPageStep(height);
    verticalScrollBar()->setRange(0, std::max(0, content - height));
}

void ParticipantList::ensureRowVisible(qsizetype index)
{
    if (index < 0 || index >= m_participants.size())
        return;
    const int top = m_tops[index];
    const int bottom = top + m_heights[kindOf(m_participants[index])];
    QScrollBar *bar = verticalScrollBar();
    const int height = viewport()->height();
    if (top - kListSpacing < bar->value())
        bar->setValue(top - kListSpacing);
    else if (bottom + kListSpacing > bar->value() + height)
        bar->setValue(std::min(top - kListSpacing, bottom + kListSpacing - height));
}

qsizetype ParticipantList::indexOf(const Row *row) const
{
    for (const auto &[index, shown] : m_shown)
        if (shown == row)
            return index;
    return -1;
}

ParticipantList::Row *ParticipantList::rowHolding(const QWidget *widget) const
{
    for (const auto &[index, row] : m_shown)
        if (widget && row->isAncestorOf(widget))
            return row;
    return nullptr;
}

ParticipantList::Row *ParticipantList::takeRow()
{
    if (!m_spare.isEmpty())
        return m_spare.takeLast();
    return new Row(m_actions, viewport());
}

void ParticipantList::layoutRows()
{
    // Hiding a row that held the focus moves the focus, which may scroll: that asks for this
    // again, done once this pass has ended.
    if (m_laying) {
        m_layoutAgain = true;
        return;
    }
    m_laying = true;
    do {
        m_layoutAgain = false;
        layoutRowsOnce();
    } while (m_layoutAgain);
    m_laying = false;
}

void ParticipantList::layoutRowsOnce()
{
    const int scrolled = verticalScrollBar()->value();
    const int width = std::max(0, viewport()->width() - 2 * kListPadding);

    m_empty->setVisible(m_participants.isEmpty());
    if (m_participants.isEmpty()) {
        const int emptyHeight =
            m_empty->hasHeightForWidth() ? m_empty->heightForWidth(width) : m_empty->sizeHint().height();
        m_empty->setGeometry(kListPadding, kListPadding - scrolled, width, emptyHeight);
    }

    // The rows in view. Until the list is laid out its height says nothing: a screenful then.
    int height = viewport()->height();
    if (!testAttribute(Qt::WA_WState_Visible) || height < kAvatar)
        height = std::max(height, screen() ? screen()->availableGeometry().height() : 1000);
    QList<qsizetype> wanted;
    const qsizetype count = m_participants.size();
    if (count > 0) {
        const auto tops = m_tops.cbegin();
        const qsizetype first = std::max<qsizetype>(0, std::upper_bound(tops, tops + count, scrolled) - tops - 1);
        const qsizetype last = std::upper_bound(tops, tops + count, scrolled + height) - tops - 1;
        for (qsizetype i = first; i <= last; ++i)
            wanted << i;
    }
    // The rows being edited and holding the focus stay made: the field keeps what is typed, and
    // the focus stays where it is.
    const Row *focused = rowHolding(QApplication::focusWidget());
    const std::optional<QUuid> focusedId = focused ? std::optional(focused->id()) : std::nullopt;
    int pinned = int(m_editingId.has_value()) + int(focusedId.has_value() && focusedId != m_editingId);
    for (qsizetype i = 0; i < count && pinned > 0; ++i) {
        const QUuid &id = m_participants[i].id;
        if (id != m_editingId && id != focusedId)
            continue;
        --pinned;
        if (!wanted.contains(i))
            wanted << i;
    }
    std::sort(wanted.begin(), wanted.end());

    // The rows made keep their participant where it is still wanted; the others are given to
    // the rows wanted next.
    QList<Row *> old;
    for (const auto &[index, row] : std::as_const(m_shown))
        old << row;
    const QList<std::pair<qsizetype, Row *>> before = m_shown;
    QList<std::pair<qsizetype, Row *>> shown;
    QList<qsizetype> unmatched;
    for (qsizetype i : std::as_const(wanted)) {
        Row *match = nullptr;
        for (qsizetype k = 0; k < old.size(); ++k) {
            if (old[k]->id() == m_participants[i].id) {
                match = old.takeAt(k);
                break;
            }
        }
        if (match)
            shown.append({i, match});
        else
            unmatched << i;
    }
    for (Row *gone : std::as_const(old)) {
        gone->hide();
        m_spare << gone;
    }
    for (qsizetype i : std::as_const(unmatched))
        shown.append({i, nullptr});
    std::sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    for (auto &[index, row] : shown) {
        const Participant &participant = m_participants[index];
        const bool fresh = !row;
        if (fresh)
            row = takeRow();
        const auto previous =
            std::find_if(before.cbegin(), before.cend(), [&](const auto &p) { return p.second == row; });
        // A row that showed this very participant at this place, unchanged since, is left alone.
        if (fresh || previous == before.cend() || previous->first != index)
            row->display(participant, m_editingId == participant.id ? std::optional(m_editText) : std::nullopt);
        row->setGeometry(kListPadding, m_tops[index] - scrolled, width, m_heights[kindOf(participant)]);
        row->show();
    }

    QList<Row *> was;
    for (const auto &[index, row] : before)
        was << row;
    QList<Row *> now;
    for (const auto &[index, row] : shown)
        now << row;
    m_shown = shown;
    if (now != was)
        emit shownRowsChanged();
}
