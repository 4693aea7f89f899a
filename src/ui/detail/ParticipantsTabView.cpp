#include "ui/detail/ParticipantsTabView.h"

#include "model/L10n.h"
#include "model/TextTrim.h"
#include "ui/detail/ParticipantList.h"
#include "ui/kit/EmptyStateView.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/TabOrder.h"
#include "ui/kit/Theme.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {
constexpr int kEmptyTopSpace = 40;
constexpr int kBarSpacing = 10;
constexpr int kBarPadX = 20;
constexpr int kBarPadY = 12;
constexpr int kAddSymbolSize = 14;
constexpr int kAddButtonPadding = 6;

// A frameless field on no fill of its own, marked while it has the focus.
QLineEdit *plainField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setFrame(false);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    KeyboardFocus::markField(field);
    return field;
}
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
    auto *emptyBox = new QWidget;
    emptyBox->setObjectName(QStringLiteral("emptyState"));
    auto *emptyLayout = new QVBoxLayout(emptyBox);
    emptyLayout->setContentsMargins(0, kEmptyTopSpace, 0, 0);
    emptyLayout->addWidget(m_empty);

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
    m_list = new ParticipantList({.edit = [this](const QUuid &id) { startEditing(id); },
                                  .remove = [this](const QUuid &id) { remove(id); },
                                  .commit = [this](const QUuid &id) { commitEditing(id); },
                                  .textEdited =
                                      [this](const QUuid &id, const QString &text) {
                                          if (m_editingId == id)
                                              m_editText = text;
                                      }},
                                 emptyBox);
    // The rows' buttons take the focus and are scrolled into view: the view needs none. It reads
    // as its tab.
    m_list->setFocusPolicy(Qt::NoFocus);
    Retranslate::bind(m_list, [this] { m_list->setAccessibleName(L10n::participantsTab()); });
    connect(m_list, &ParticipantList::shownRowsChanged, this, &ParticipantsTabView::chainRows);
    layout->addWidget(m_list, 1);
    // The list, with the place of its rows in the chain, before the bar below it, so the rows
    // come first: the tab's chain goes round itself until it joins the window, and cannot be
    // turned then.
    refreshAddButton();
    refreshRows();
    layout->addWidget(new Hairline);
    layout->addWidget(bar);
    chainRows();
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
    return m_list->row(participantId);
}

void ParticipantsTabView::retranslate()
{
    m_addField->setPlaceholderText(L10n::addParticipantPlaceholder());
    m_addField->setAccessibleName(L10n::addParticipant());
    m_addButton->setAccessibleName(L10n::addParticipant());
    refreshRows();
}

bool ParticipantsTabView::focusNextPrevChild(bool next)
{
    // Backtab from the add field goes to the last row, wherever the list stands.
    if (!next && QApplication::focusWidget() == m_addField && m_list->count() > 0) {
        m_list->focusRow(m_list->count() - 1, false, Qt::BacktabFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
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
    m_list->focusRenameField(id);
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
    m_list->setParticipants(m_recording.participants, m_editingId, m_editText);
}

void ParticipantsTabView::chainRows()
{
    // Rows made later join the end of the window's chain, after the add field below them: they
    // go back after the list's place, in their order, then the field.
    TabOrder::chain(QList<QWidget *>{m_list->chainAnchor()} << m_list->controls() << m_addField << m_addButton);
}
