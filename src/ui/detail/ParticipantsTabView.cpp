#include "ui/detail/ParticipantsTabView.h"

#include "model/L10n.h"
#include "model/TextTrim.h"
#include "ui/kit/ColumnScrollArea.h"
#include "ui/kit/EmptyStateView.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/TabOrder.h"
#include "ui/kit/Theme.h"
#include "workflow/RecorderViewModel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <functional>

namespace {
constexpr qsizetype kShownNameChars = 1000;
constexpr int kListSpacing = 8;
constexpr int kListPadding = 20;
constexpr int kEmptyTopSpace = 40;
constexpr int kAvatar = 36;
constexpr int kAvatarFont = 14;
constexpr int kRowSpacing = 12;
constexpr int kRowPadX = 14;
constexpr int kRowPadY = 10;
constexpr qreal kRowRadius = 10;
constexpr int kNameSpacing = 2;
constexpr int kBarSpacing = 10;
constexpr int kBarPadX = 20;
constexpr int kBarPadY = 12;
constexpr int kAddSymbolSize = 14;
constexpr int kAddButtonPadding = 6;

// A frameless field on no fill of its own.
QLineEdit *plainField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setFrame(false);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    return field;
}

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

// One participant: initial, name (or the rename field) and the edit and remove buttons, on a
// faint rounded fill.
class ParticipantRow : public QWidget
{
public:
    struct Actions
    {
        std::function<void()> edit;
        std::function<void()> remove;
        std::function<void()> commit;
        std::function<void(const QString &)> textEdited;
    };

    ParticipantRow(const QUuid &id, Actions actions, QWidget *parent = nullptr)
        : QWidget(parent),
          m_id(id),
          m_avatar(new Avatar(this)),
          m_name(new PlainLabel(this)),
          m_detected(new PlainLabel(this)),
          m_field(plainField(this))
    {
        m_name->setObjectName(QStringLiteral("name"));
        m_name->setTextStyle(TextStyle::subheadline, QFont::Medium);
        m_name->setElideMode(Qt::ElideRight);
        m_detected->setObjectName(QStringLiteral("detectedByAI"));
        m_detected->setTextStyle(TextStyle::caption2);
        m_detected->setInk(Ink::secondary());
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
        QObject::connect(m_edit, &QAbstractButton::clicked, this, actions.edit);
        QObject::connect(m_remove, &QAbstractButton::clicked, this, actions.remove);
        QObject::connect(m_field, &QLineEdit::returnPressed, this, actions.commit);
        QObject::connect(m_field, &QLineEdit::textChanged, this, actions.textEdited);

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
    void focusField() { m_field->setFocus(Qt::OtherFocusReason); }
    // As they stand from the leading edge: the rename field, edit, remove.
    QList<QWidget *> controls() const { return {m_field, m_edit, m_remove}; }

    void display(const Participant &participant, std::optional<QString> editText)
    {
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
}

ParticipantsTabView::ParticipantsTabView(const Recording &recording, RecorderViewModel &viewModel, QWidget *parent)
    : QWidget(parent),
      m_recording(recording),
      m_viewModel(viewModel),
      m_empty(new EmptyStateView({.symbol = QStringLiteral("person.2"),
                                  .diameter = 64,
                                  .fill = Ink::fixed(Theme::accentPurple()).opacity(0.08),
                                  .symbolSize = 24},
                                 12, &L10n::noParticipantsYet, &L10n::noParticipantsHint)),
      m_addField(plainField(nullptr)),
      m_addButton(new SymbolButton(QStringLiteral("return"), Symbols::boxFor(Fonts::pixelSize(TextStyle::caption)),
                                   Ink::fixed(Qt::white)))
{
    auto *rows = new QWidget;
    m_list = new QVBoxLayout(rows);
    m_list->setContentsMargins(kListPadding, kListPadding, kListPadding, kListPadding);
    m_list->setSpacing(kListSpacing);
    auto *emptyBox = new QWidget;
    emptyBox->setObjectName(QStringLiteral("emptyState"));
    auto *emptyLayout = new QVBoxLayout(emptyBox);
    emptyLayout->setContentsMargins(0, kEmptyTopSpace, 0, 0);
    emptyLayout->addWidget(m_empty);
    m_list->addWidget(emptyBox);
    m_list->addStretch(1);

    auto *bar = new QWidget;
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(kBarPadX, kBarPadY, kBarPadX, kBarPadY);
    barLayout->setSpacing(kBarSpacing);
    auto *icon = new SymbolLabel(QStringLiteral("person.badge.plus"), {});
    icon->setSymbolBox(Symbols::boxFor(kAddSymbolSize));
    icon->setSpacing(0);
    icon->setInk(Ink::secondary());
    m_addField->setObjectName(QStringLiteral("addField"));
    m_addField->setFont(Fonts::font(TextStyle::subheadline));
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setFrameSize(Symbols::boxFor(Fonts::pixelSize(TextStyle::caption)) + 2 * kAddButtonPadding);
    connect(m_addField, &QLineEdit::returnPressed, this, &ParticipantsTabView::addParticipant);
    connect(m_addField, &QLineEdit::textChanged, this, &ParticipantsTabView::refreshAddButton);
    connect(m_addButton, &QAbstractButton::clicked, this, &ParticipantsTabView::addParticipant);
    barLayout->addWidget(icon);
    barLayout->addWidget(m_addField, 1);
    barLayout->addWidget(m_addButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *scroll = new ColumnScrollArea(rows);
    // The rows' buttons take the focus and are scrolled into view: the view needs none. It reads
    // as its tab.
    scroll->setFocusPolicy(Qt::NoFocus);
    Retranslate::bind(scroll, [scroll] { scroll->setAccessibleName(L10n::participantsTab()); });
    layout->addWidget(scroll, 1);
    // The first rows before the bar below them, so they come first in the chain: the tab's
    // chain goes round itself until it joins the window, and cannot be turned then.
    refreshAddButton();
    refreshRows();
    layout->addWidget(new Hairline);
    layout->addWidget(bar);
    Retranslate::bind(this);
}

void ParticipantsTabView::setRecording(const Recording &recording)
{
    m_recording = recording;
    refreshRows();
}

QString ParticipantsTabView::avatarInitial(const QString &name)
{
    if (name.isEmpty())
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : name.size()).toUpper();
}

bool ParticipantsTabView::isShowingEmptyState() const
{
    return m_empty->isVisibleTo(this);
}

QWidget *ParticipantsTabView::row(const QUuid &participantId) const
{
    for (QWidget *row : m_rows)
        if (static_cast<ParticipantRow *>(row)->id() == participantId)
            return row;
    return nullptr;
}

void ParticipantsTabView::retranslate()
{
    m_addField->setPlaceholderText(L10n::addParticipantPlaceholder());
    m_addField->setAccessibleName(L10n::addParticipant());
    m_addButton->setAccessibleName(L10n::addParticipant());
    refreshRows();
}

void ParticipantsTabView::startEditing(const QUuid &id)
{
    // Another row's typing is dropped; the same row's field goes back to the stored name.
    for (const Participant &p : std::as_const(m_recording.participants)) {
        if (p.id == id) {
            m_editText = p.name;
            break;
        }
    }
    m_editingId = id;
    refreshRows();
    // Typing goes into the field at once.
    if (QWidget *edited = row(id))
        static_cast<ParticipantRow *>(edited)->focusField();
}

void ParticipantsTabView::commitEditing(const QUuid &id)
{
    if (m_editingId != id)
        return;
    // As typed: no trimming, and an empty name is stored as it is.
    m_editingId.reset();
    m_viewModel.updateParticipant(m_recording, id, m_editText);
    refreshRows();
}

void ParticipantsTabView::remove(const QUuid &id)
{
    m_viewModel.removeParticipant(m_recording, id);
}

void ParticipantsTabView::addParticipant()
{
    const QString name = trimSpacesAndTabs(m_addField->text());
    if (name.isEmpty())
        return;
    m_viewModel.addParticipant(m_recording, name, false);
    // The emptied field turns the button off: the next name is typed where this one was.
    if (m_addButton->hasFocus())
        m_addField->setFocus(Qt::OtherFocusReason);
    m_addField->clear();
}

void ParticipantsTabView::refreshAddButton()
{
    const bool empty = trimSpacesAndTabs(m_addField->text()).isEmpty();
    m_addButton->setEnabled(!empty);
    m_addButton->setCircle(empty ? Ink::secondary().opacity(0.3) : Ink::fixed(Theme::accentPurple()));
}

void ParticipantsTabView::refreshRows()
{
    // Rows are kept by participant id, so a field being typed in keeps its text and focus.
    QList<QWidget *> kept;
    QList<QWidget *> old = m_rows;
    for (const Participant &participant : std::as_const(m_recording.participants)) {
        ParticipantRow *row = nullptr;
        for (qsizetype i = 0; i < old.size(); ++i) {
            auto *candidate = static_cast<ParticipantRow *>(old[i]);
            if (candidate->id() == participant.id) {
                row = candidate;
                old.removeAt(i);
                break;
            }
        }
        if (!row) {
            const QUuid id = participant.id;
            row = new ParticipantRow(id,
                                     {.edit = [this, id] { startEditing(id); },
                                      .remove = [this, id] { remove(id); },
                                      .commit = [this, id] { commitEditing(id); },
                                      .textEdited =
                                          [this, id](const QString &text) {
                                              if (m_editingId == id)
                                                  m_editText = text;
                                          }});
        }
        const bool editing = m_editingId == participant.id;
        row->display(participant, editing ? std::optional(m_editText) : std::nullopt);
        kept.append(row);
    }
    for (QWidget *gone : std::as_const(old))
        gone->deleteLater();
    for (QWidget *gone : std::as_const(old))
        gone->hide();
    // Keep the layout in the recording's order: the empty state first, then the rows, then
    // the stretch.
    for (qsizetype i = 0; i < kept.size(); ++i) {
        m_list->removeWidget(kept[i]);
        m_list->insertWidget(int(i) + 1, kept[i]);
        kept[i]->setVisible(true);
    }
    m_rows = kept;
    m_empty->parentWidget()->setVisible(m_rows.isEmpty());
    // A new row joins the end of the window's chain, after the add field below it: Tab goes down
    // the rows in their order, then to the field.
    QList<QWidget *> order;
    for (QWidget *row : std::as_const(m_rows))
        order << static_cast<ParticipantRow *>(row)->controls();
    TabOrder::chain(order << m_addField << m_addButton);
}
