#include "ui/detail/DetailHeader.h"

#include "model/L10n.h"
#include "ui/detail/ActionButton.h"
#include "ui/detail/SelectableText.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Paint.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Symbols.h"
#include "workflow/RecorderViewModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kPadX = 24;
constexpr int kPadY = 18;
constexpr int kTitleSpacing = 6;
constexpr int kMetaSpacing = 12;
constexpr int kActionSpacing = 6;
constexpr int kPillSymbolSize = 8;
constexpr int kTitleLines = 3;

SymbolLabel *metaLabel(const QString &symbol)
{
    auto *label = new SymbolLabel(symbol, {});
    label->setTextStyle(TextStyle::caption);
    label->setInk(Ink::secondary());
    return label;
}
}

DetailHeader::DetailHeader(const Recording &recording, RecorderViewModel &viewModel, QWidget *parent)
    : QWidget(parent),
      m_recording(recording),
      m_viewModel(viewModel),
      m_title(new SelectableText(this)),
      m_titleField(new QLineEdit(this)),
      m_date(metaLabel(QStringLiteral("calendar"))),
      m_duration(metaLabel(QStringLiteral("clock"))),
      m_participants(metaLabel(QStringLiteral("person.2"))),
      m_pill(new SymbolLabel({}, {})),
      m_transcribe(new ActionButton({}, QStringLiteral("text.bubble"), ActionButtonStyle::accent)),
      m_summarize(new ActionButton({}, QStringLiteral("sparkles"), ActionButtonStyle::accent)),
      m_export(new ActionButton({}, QStringLiteral("square.and.arrow.up"), ActionButtonStyle::secondary))
{
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setTextStyle(TextStyle::title2, QFont::Bold);
    m_title->setSelectable(false);
    // However long the title, the header leaves the window to the tabs: three lines at most, and
    // the whole title stays for assistive technology and for renaming.
    m_title->setMaximumLineCount(kTitleLines);
    connect(m_title, &SelectableText::doubleClicked, this, &DetailHeader::startEditing);
    // The keyboard's way to rename: Tab to the title, then Return or F2. Its ring is drawn here,
    // around the text, as the title fills the block's width.
    m_title->setFocusPolicy(Qt::TabFocus);
    m_titleFocus = new KeyboardFocus(m_title, this);
    m_title->installEventFilter(this);

    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_titleField->setFrame(false);
    m_titleField->setFont(Fonts::font(TextStyle::title2, QFont::Bold));
    m_titleField->setPlaceholderText(L10n::titlePlaceholder());
    // The field takes the title's place exactly: one line of the title's height, the text where
    // the title's starts, so nothing below moves when editing starts. The line edit adds margins
    // of its own around the text (two pixels at the start).
    m_titleField->setTextMargins(-2, 0, 0, 0);
    m_titleField->setFixedHeight(m_titleField->fontMetrics().height());
    QPalette fieldPalette = m_titleField->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_titleField->setPalette(fieldPalette);
    m_titleField->setAttribute(Qt::WA_MacShowFocusRect, false);
    KeyboardFocus::markField(m_titleField, [this] { return QList<QColor>{Theme::material(palette())}; });
    m_titleField->hide();
    connect(m_titleField, &QLineEdit::returnPressed, this, &DetailHeader::commitEditing);

    m_pill->setObjectName(QStringLiteral("statusPill"));
    m_pill->setTextStyle(TextStyle::caption2, QFont::Medium);
    m_pill->setSymbolBox(Symbols::boxFor(kPillSymbolSize));
    m_pill->setPadding(QMargins(8, 3, 8, 3));
    m_date->setObjectName(QStringLiteral("date"));
    m_participants->setObjectName(QStringLiteral("participantCount"));

    m_transcribe->setObjectName(QStringLiteral("transcribe"));
    m_summarize->setObjectName(QStringLiteral("summarize"));
    m_export->setObjectName(QStringLiteral("export"));
    // The task holds the recording of the moment of the click and runs on by itself.
    connect(m_transcribe, &QAbstractButton::clicked, this, [this] { m_viewModel.transcribeRecording(m_recording); });
    connect(m_summarize, &QAbstractButton::clicked, this, [this] { m_viewModel.summarizeRecording(m_recording); });
    connect(m_export, &QAbstractButton::clicked, this, [this] { m_viewModel.exportRecording(m_recording); });
    connect(&m_viewModel, &RecorderViewModel::stepsChanged, this, &DetailHeader::refreshActions);

    auto *meta = new QHBoxLayout;
    meta->setContentsMargins(0, 0, 0, 0);
    meta->setSpacing(kMetaSpacing);
    meta->addWidget(m_date);
    meta->addWidget(m_duration);
    meta->addWidget(m_participants);
    meta->addWidget(m_pill);
    meta->addStretch(1);

    auto *titleBlock = new QVBoxLayout;
    titleBlock->setContentsMargins(0, 0, 0, 0);
    titleBlock->setSpacing(kTitleSpacing);
    titleBlock->addWidget(m_title);
    titleBlock->addWidget(m_titleField);
    titleBlock->addLayout(meta);
    titleBlock->addStretch(1);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(kActionSpacing);
    actions->addWidget(m_transcribe);
    actions->addWidget(m_summarize);
    actions->addWidget(m_export);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPadX, kPadY, kPadX, kPadY);
    // The title block hangs from the top by its own stretch, not by an alignment: an aligned
    // block gets the height of its preferred width, which cuts a title wrapped at a narrower one.
    row->addLayout(titleBlock, 1);
    row->addLayout(actions);
    row->setAlignment(actions, Qt::AlignTop);

    Retranslate::bind(this);
    refresh();
}

void DetailHeader::setRecording(const Recording &recording)
{
    if (recording.id != m_recording.id && m_editingTitle)
        endEditing();
    m_recording = recording;
    refresh();
}

QString DetailHeader::titleText() const
{
    return m_titleField->text();
}

DetailHeader::StatusInfo DetailHeader::statusInfo(RecordingStatus status)
{
    switch (status) {
    case RecordingStatus::recording:
        return {L10n::statusRecording(), SystemColor::red, QStringLiteral("record.circle")};
    case RecordingStatus::transcribing:
        return {L10n::statusTranscribing(), SystemColor::orange, QStringLiteral("arrow.triangle.2.circlepath")};
    case RecordingStatus::summarizing:
        return {L10n::statusSummarizing(), SystemColor::purple, QStringLiteral("sparkles")};
    case RecordingStatus::completed:
        return {L10n::statusCompleted(), SystemColor::green, QStringLiteral("checkmark.circle.fill")};
    case RecordingStatus::failed:
        return {L10n::statusFailed(), SystemColor::red, QStringLiteral("exclamationmark.triangle")};
    }
    return {};
}

QList<DetailHeader::Action> DetailHeader::visibleActions(const Recording &recording, const RecorderViewModel &viewModel)
{
    QList<Action> actions;
    for (const RecorderViewModel::Step step : viewModel.offeredSteps(recording))
        actions.append(step == RecorderViewModel::Step::transcription ? Action::transcribe : Action::summarize);
    actions.append(Action::exportRecording);
    return actions;
}

void DetailHeader::retranslate()
{
    m_transcribe->setText(L10n::transcribe());
    m_summarize->setText(L10n::summarize());
    m_export->setText(L10n::export_());
    m_titleField->setAccessibleName(L10n::titleField());
    refresh();
}

void DetailHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::material(palette()));
    if (m_titleFocus->showsRing() && m_title->isVisible()) {
        QRect text = m_title->geometry();
        text.setWidth(qMin(text.width(), m_title->sizeHint().width()));
        p.setRenderHint(QPainter::Antialiasing);
        Paint::strokeRoundedRectInside(p, QRectF(text.adjusted(-6, -3, 6, 3)), 6, KeyboardFocus::ringWidth,
                                       KeyboardFocus::ringColor(palette(), {Theme::material(palette())}));
    }
}

bool DetailHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool rename = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_F2;
        if (rename && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            startEditing();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DetailHeader::startEditing()
{
    m_titleField->setText(m_recording.title);
    m_editingTitle = true;
    m_title->hide();
    m_titleField->show();
    // Typing goes into the field at once.
    m_titleField->setFocus(Qt::OtherFocusReason);
}

void DetailHeader::commitEditing()
{
    if (!m_editingTitle)
        return;
    // Exactly as typed: blanks stay and an empty title is allowed.
    const QString title = m_titleField->text();
    m_viewModel.renameRecording(m_recording, title);
    endEditing();
}

void DetailHeader::endEditing()
{
    m_editingTitle = false;
    // A hidden field would hand the focus on down the chain (to Export, where Space opens the save
    // dialog): the focus stays in the header, on the title that takes the field's place.
    const bool hadFocus = m_titleField->hasFocus();
    m_title->show();
    if (hadFocus)
        m_title->setFocus(Qt::OtherFocusReason);
    m_titleField->hide();
}

void DetailHeader::refresh()
{
    m_title->setText(m_recording.title);
    m_date->setText(m_recording.formattedDate());
    m_duration->setText(m_recording.formattedDuration());
    m_participants->setVisible(!m_recording.participants.isEmpty());
    m_participants->setText(QString::number(m_recording.participants.size()));
    const StatusInfo info = statusInfo(m_recording.status);
    m_pill->setText(info.text);
    m_pill->setSymbol(info.symbol);
    m_pill->setInk(Ink::system(info.color));
    m_pill->setCapsule(Ink::system(info.color).opacity(0.1));
    refreshActions();
}

void DetailHeader::refreshActions()
{
    const QList<Action> actions = visibleActions(m_recording, m_viewModel);
    m_transcribe->setVisible(actions.contains(Action::transcribe));
    m_summarize->setVisible(actions.contains(Action::summarize));
    m_export->setVisible(actions.contains(Action::exportRecording));
}
