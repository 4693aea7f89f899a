#include "app/SidebarView.h"

#include "app/RecordingListModel.h"
#include "app/RecordingRow.h"
#include "app/SearchField.h"
#include "app/SidebarRecordButton.h"
#include "model/L10n.h"
#include "ui/kit/EmptyStateView.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Theme.h"
#include "workflow/RecorderViewModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleOptionMenuItem>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace {
constexpr int kRowGap = 2;
constexpr int kIconFrame = 28;

// The application's icon, or the waveform symbol in the accent gradient when it has none. Read
// at every paint, so an icon set after the window was built shows at once.
class AppIconView : public QWidget
{
public:
    explicit AppIconView(QWidget *parent) : QWidget(parent) { setFixedSize(kIconFrame, kIconFrame); }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::WindowIconChange || event->type() == QEvent::ApplicationWindowIconChange)
            update();
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QIcon icon = QApplication::windowIcon();
        if (!icon.isNull()) {
            icon.paint(&p, rect(), Qt::AlignCenter);
            return;
        }
        const int box = Symbols::boxFor(Fonts::pixelSize(TextStyle::title2));
        QRectF symbol(0, 0, box, box);
        symbol.moveCenter(QRectF(rect()).center());
        Symbols::paint(p, symbol, QStringLiteral("waveform.circle.fill"), Theme::accentGradient(symbol));
    }
};

// A hairline between the search field and the list.
class Divider : public QWidget
{
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::withOpacity(palette().color(QPalette::WindowText), 0.1));
    }
};

// The list of rows. Qt's own selection and current item are not used: the view model's
// selection is painted, a left click selects and a right click only opens the menu. The keyboard
// moves the selection (the arrows, Page Up and Down, Home and End) and opens the selected row's
// menu at the row with the menu key or Shift+F10. On X11 the menu key comes as a keyboard context
// menu event and then as the key itself, which the menu just opened takes, so it opens one menu;
// elsewhere (and in tests) it may come as the key alone. Shift+F10 always comes as a key.
class RecordingListView : public QListView
{
public:
    std::function<void(int row)> onClicked;
    std::function<void(int row)> onHovered; // -1 when the pointer left the rows
    // The row the keys start from: the selected one, or -1.
    std::function<int()> currentRow;
    std::function<void(int row, const QPoint &globalPosition)> onMenu;

    explicit RecordingListView(QWidget *parent) : QListView(parent), m_focus(this, viewport())
    {
        setViewportMargins(8, 6, 8, 0);
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::NoSelection);
        setFocusPolicy(Qt::StrongFocus);
        setUniformItemSizes(true);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setMouseTracking(true);
        setContextMenuPolicy(Qt::CustomContextMenu);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        verticalScrollBar()->setSingleStep(RecordingRow::height / 2);
    }

    bool showsFocusRing() const { return m_focus.showsRing(); }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ContextMenu
            && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
            openMenuAtCurrentRow();
            return true;
        }
        return QListView::event(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
            openMenuAtCurrentRow();
            return;
        }
        const int rows = model() ? model()->rowCount() : 0;
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const int current = currentRow ? currentRow() : -1;
        const std::optional<int> target = plain ? moveTarget(event->key(), current, rows) : std::nullopt;
        if (!target || rows == 0) {
            // Typing a title's first letters moves nothing here; Tab and the rest go on.
            QWidget::keyPressEvent(event);
            return;
        }
        const int row = qBound(0, *target, rows - 1);
        scrollTo(model()->index(row, 0));
        if (row != current && onClicked)
            onClicked(row);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QListView::paintEvent(event);
        // With no row selected, the ring goes round the whole list.
        if (!showsFocusRing() || (currentRow && currentRow() >= 0))
            return;
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        Paint::strokeRoundedRectInside(p, QRectF(viewport()->rect()), RecordingRow::cornerRadius,
                                       KeyboardFocus::ringWidth, KeyboardFocus::ringColor(palette()));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressedRow = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
        event->accept();
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override { mousePressEvent(event); }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const int row = rowAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && row >= 0 && row == m_pressedRow && onClicked)
            onClicked(row);
        m_pressedRow = -1;
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (onHovered)
            onHovered(rowAt(event->position().toPoint()));
        event->accept();
    }

    bool viewportEvent(QEvent *event) override
    {
        if (event->type() == QEvent::Leave && onHovered)
            onHovered(-1);
        return QListView::viewportEvent(event);
    }

private:
    int rowAt(const QPoint &position) const
    {
        const QModelIndex index = indexAt(position);
        return index.isValid() ? index.row() : -1;
    }

    // Where a key moves the selection from the current row (-1: none selected); none for a key
    // that moves nothing. The caller keeps it inside the list.
    std::optional<int> moveTarget(int key, int current, int rows) const
    {
        const int page = qMax(1, viewport()->height() / (RecordingRow::height + kRowGap));
        switch (key) {
        case Qt::Key_Down:
            return current < 0 ? 0 : current + 1;
        case Qt::Key_Up:
            return current < 0 ? rows - 1 : current - 1;
        case Qt::Key_PageDown:
            return current < 0 ? 0 : current + page;
        case Qt::Key_PageUp:
            return current < 0 ? rows - 1 : current - page;
        case Qt::Key_Home:
            return 0;
        case Qt::Key_End:
            return rows - 1;
        default:
            return std::nullopt;
        }
    }

    // Below the selected row, from its leading edge, where the keyboard is and not the pointer.
    void openMenuAtCurrentRow()
    {
        const int row = currentRow ? currentRow() : -1;
        if (row < 0 || !onMenu)
            return;
        const QModelIndex index = model()->index(row, 0);
        scrollTo(index);
        const QRect area = visualRect(index);
        onMenu(row, viewport()->mapToGlobal(QPoint(area.left(), area.top() + RecordingRow::height)));
    }

    KeyboardFocus m_focus;
    int m_pressedRow = -1;
};

// A row's menu. A destructive entry is drawn in red, its text as well as its symbol.
class RowMenu : public QMenu
{
public:
    using QMenu::QMenu;

    static void markDestructive(QAction *action) { action->setProperty(kDestructive, true); }

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override
    {
        QMenu::initStyleOption(option, action);
        if (!action->property(kDestructive).toBool())
            return;
        const QColor red = Theme::system(SystemColor::red, option->palette);
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
            option->palette.setColor(role, red);
    }

private:
    static constexpr const char *kDestructive = "destructive";
};

QColor mix(const QColor &from, const QColor &to, qreal t)
{
    // Premultiplied, so a fade from clear does not pass through grey.
    const qreal a = from.alphaF() * (1 - t) + to.alphaF() * t;
    if (a <= 0)
        return Qt::transparent;
    const auto channel = [&](qreal f, qreal g) { return (f * from.alphaF() * (1 - t) + g * to.alphaF() * t) / a; };
    return QColor::fromRgbF(float(channel(from.redF(), to.redF())), float(channel(from.greenF(), to.greenF())),
                            float(channel(from.blueF(), to.blueF())), float(a));
}
}

// Paints each row from the sidebar's model and presentation state.
class RecordingRowDelegate : public QStyledItemDelegate
{
public:
    explicit RecordingRowDelegate(SidebarView *sidebar) : QStyledItemDelegate(sidebar), m_sidebar(sidebar) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QRect row = option.rect;
        row.setHeight(RecordingRow::height);
        const QColor background = m_sidebar->rowBackground(index.row());
        RecordingRow::paint(*painter, row, m_sidebar->m_model->recordingAt(index.row()), background,
                            m_sidebar->palette(), m_sidebar->m_pulsePhase);
        // The keyboard's focus is on the selected row.
        const auto *list = static_cast<const RecordingListView *>(m_sidebar->m_list);
        if (list->showsFocusRing() && m_sidebar->m_model->isSelected(index.row())) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            Paint::strokeRoundedRectInside(*painter, row, RecordingRow::cornerRadius, KeyboardFocus::ringWidth,
                                           KeyboardFocus::ringColor(m_sidebar->palette(), {background}));
            painter->restore();
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {SidebarView::minimumColumnWidth, RecordingRow::height + kRowGap};
    }

private:
    SidebarView *m_sidebar;
};

SidebarView::SidebarView(RecorderViewModel &viewModel, QWidget *parent)
    : QWidget(parent),
      m_viewModel(viewModel),
      m_button(new SidebarRecordButton(this)),
      m_search(new SearchField(this)),
      m_list(new RecordingListView(this)),
      m_model(new RecordingListModel(this)),
      m_empty(new EmptyStateView(
          {.symbol = QStringLiteral("waveform.slash"),
           .diameter = 80,
           .fill = Ink::fixed(Theme::withOpacity(Theme::accentPurple(), 0.08)),
           .symbolSize = 30},
          16, [this] { return m_search->text().isEmpty() ? L10n::noRecordingsYet() : L10n::noResults(); },
          [this] { return m_search->text().isEmpty() ? L10n::noRecordingsSubtitle() : QString(); })),
      m_emptyBox(new QWidget(this))
{
    setMinimumWidth(minimumColumnWidth);

    auto *name = new PlainLabel(L10n::appName(), TextStyle::title3, this);
    name->setTextStyle(TextStyle::title3, QFont::Bold);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new AppIconView(this));
    titleRow->addWidget(name);
    titleRow->addStretch();

    auto *header = new QVBoxLayout;
    header->setContentsMargins(16, 12, 16, 14);
    header->setSpacing(14);
    header->addLayout(titleRow);
    header->addWidget(m_button);

    auto *search = new QVBoxLayout;
    search->setContentsMargins(16, 0, 16, 10);
    search->addWidget(m_search);

    auto *divider = new QHBoxLayout;
    divider->setContentsMargins(16, 0, 16, 0);
    divider->addWidget(new Divider(this));

    m_list->setModel(m_model);
    m_list->setItemDelegate(new RecordingRowDelegate(this));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addLayout(search);
    layout->addLayout(divider);
    layout->addWidget(m_list, 1);
    auto *emptyLayout = new QVBoxLayout(m_emptyBox);
    emptyLayout->addStretch();
    // The column's full width: centred by its own layout, the notice never wraps its texts.
    emptyLayout->addWidget(m_empty);
    emptyLayout->addStretch();
    layout->addWidget(m_emptyBox, 1);

    // Named, so a test can step the frames itself.
    m_pulseFrames.setParent(this);
    m_pulseFrames.setObjectName(QStringLiteral("pulseFrames"));
    m_pulseFrames.setInterval(pulseMs / pulseFrames);
    connect(&m_pulseFrames, &QTimer::timeout, this, [this] {
        const qreal phase = pulsePhaseAt(m_pulseClock.elapsed());
        if (phase == m_pulsePhase)
            return;
        m_pulsePhase = phase;
        repaintRecordingRows();
    });
    connect(&m_selectionFade, &AnimatedValue::valueChanged, m_list->viewport(), qOverload<>(&QWidget::update));

    auto *list = static_cast<RecordingListView *>(m_list);
    list->onClicked = [this](int row) { selectRow(row); };
    list->onHovered = [this](int row) {
        m_model->setHoveredId(row >= 0 ? std::optional<QUuid>(m_model->recordingAt(row).id) : std::nullopt);
    };
    list->currentRow = [this] { return m_model->selectedId() ? m_model->rowOf(*m_model->selectedId()) : -1; };
    list->onMenu = [this](int row, const QPoint &at) { openMenu(row, at); };
    connect(m_list, &QListView::customContextMenuRequested, this, &SidebarView::showContextMenu);

    // The button's shadow is painted here, outside the button: where the button goes, what its
    // shadow covered is painted again, and the shadow where it comes to.
    m_button->installEventFilter(this);
    connect(m_button, &SidebarRecordButton::clicked, this, [this] {
        if (m_viewModel.isRecording())
            m_viewModel.toggleRecording();
        else
            m_viewModel.setSelectedRecording(std::nullopt);
    });
    connect(m_search, &SearchField::textChanged, this, &SidebarView::showSearchResults);
    connect(&m_viewModel, &RecorderViewModel::recordingsChanged, this, &SidebarView::refreshList);
    connect(&m_viewModel, &RecorderViewModel::isLoadingChanged, this, &SidebarView::refreshList);
    connect(&m_viewModel, &RecorderViewModel::selectedRecordingChanged, this,
            [this] { m_model->setSelectedId(m_viewModel.shownSelection()); });
    connect(&m_viewModel, &RecorderViewModel::isRecordingChanged, this, &SidebarView::refreshButton);
    connect(&m_viewModel, &RecorderViewModel::recordingDurationChanged, this, &SidebarView::refreshButton);

    m_model->setSelectedId(m_viewModel.shownSelection());
    refreshList();
    refreshButton();
    Retranslate::bind(this);
}

qreal SidebarView::pulsePhaseAt(qint64 ms)
{
    const qint64 frame = (ms % pulseMs) * pulseFrames / pulseMs;
    return qreal(frame) / pulseFrames;
}

QList<Recording> SidebarView::filteredRecordings(const QList<Recording> &recordings, const QString &searchText)
{
    if (searchText.isEmpty())
        return recordings;
    QList<Recording> kept;
    for (const Recording &recording : recordings) {
        if (recording.title.contains(searchText, Qt::CaseInsensitive))
            kept.append(recording);
    }
    return kept;
}

QList<SidebarView::MenuEntry> SidebarView::menuEntries(const Recording &recording, const RecorderViewModel &viewModel)
{
    QList<MenuEntry> entries{MenuEntry::export_};
    for (const RecorderViewModel::Step step : viewModel.offeredSteps(recording))
        entries.append(step == RecorderViewModel::Step::transcription ? MenuEntry::transcribe : MenuEntry::summarize);
    entries.append({MenuEntry::separator, MenuEntry::delete_});
    return entries;
}

QMenu *SidebarView::makeContextMenu(const Recording &recording)
{
    auto *menu = new RowMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor ink = Theme::foreground(palette(), Hierarchy::primary);
    RecorderViewModel &viewModel = m_viewModel;
    // Texts are our own; the recording's title never goes into an action text.
    for (MenuEntry entry : menuEntries(recording, viewModel)) {
        switch (entry) {
        case MenuEntry::export_:
            menu->addAction(Symbols::icon(QStringLiteral("square.and.arrow.up"), ink), L10n::export_(),
                            [&viewModel, recording] { viewModel.exportRecording(recording); });
            break;
        case MenuEntry::transcribe:
            menu->addAction(Symbols::icon(QStringLiteral("text.bubble"), ink), L10n::transcribe(),
                            [&viewModel, recording] { viewModel.transcribeRecording(recording); });
            break;
        case MenuEntry::summarize:
            menu->addAction(Symbols::icon(QStringLiteral("sparkles"), ink), L10n::summarize(),
                            [&viewModel, recording] { viewModel.summarizeRecording(recording); });
            break;
        case MenuEntry::separator:
            menu->addSeparator();
            break;
        case MenuEntry::delete_:
            RowMenu::markDestructive(
                menu->addAction(Symbols::icon(QStringLiteral("trash"), Theme::system(SystemColor::red, palette())),
                                L10n::delete_(), [&viewModel, recording] { viewModel.deleteRecording(recording); }));
            break;
        }
    }
    return menu;
}

QString SidebarView::searchText() const
{
    return m_search->text();
}

void SidebarView::setSearchText(const QString &text)
{
    m_search->setText(text);
}

std::optional<QUuid> SidebarView::hoveredId() const
{
    return m_model->hoveredId();
}

void SidebarView::retranslate()
{
    // The children re-read their own texts; the menu is built afresh each time it opens.
    m_list->setAccessibleName(L10n::recordings());
    update();
}

QSize SidebarView::sizeHint() const
{
    return {idealColumnWidth, QWidget::sizeHint().height()};
}

void SidebarView::paintEvent(QPaintEvent *)
{
    // The button's shadow lies outside the button, in the header's padding.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Paint::shadow(p, Paint::roundedRect(m_button->geometry(), SidebarRecordButton::cornerRadius), m_button->shadow());
}

QRect SidebarView::shadowArea(const QRect &geometry) const
{
    return Paint::shadowArea(geometry, m_button->shadow());
}

bool SidebarView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_button) {
        if (event->type() == QEvent::Move) {
            const auto *move = static_cast<QMoveEvent *>(event);
            update(shadowArea(QRect(move->oldPos(), m_button->size())));
            update(shadowArea(m_button->geometry()));
        } else if (event->type() == QEvent::Resize) {
            const auto *resize = static_cast<QResizeEvent *>(event);
            update(shadowArea(QRect(m_button->pos(), resize->oldSize())));
            update(shadowArea(m_button->geometry()));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncPulse();
}

void SidebarView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    syncPulse();
}

void SidebarView::refreshList()
{
    const QList<Recording> shown = filteredRecordings(m_viewModel.shownRecordings(), m_search->text());
    m_model->setRecordings(shown);
    m_empty->retranslate();
    // While the list is read the sidebar keeps the place the list takes, so nothing moves when
    // it arrives.
    m_list->setVisible(!shown.isEmpty() || m_viewModel.isLoading());
    // While the list is read, "no recordings" would not be true yet.
    m_emptyBox->setVisible(shown.isEmpty() && !m_viewModel.isLoading());
    syncPulse();
}

void SidebarView::showSearchResults()
{
    refreshList();
    // Other results than before: where the list stood means nothing for them. They show from
    // the first, as far as the selected entry stays in view when it is among them.
    m_list->scrollToTop();
    if (const int selected = m_model->selectedId() ? m_model->rowOf(*m_model->selectedId()) : -1; selected >= 0)
        m_list->scrollTo(m_model->index(selected), QAbstractItemView::EnsureVisible);
}

void SidebarView::refreshButton()
{
    const bool recording = m_viewModel.isRecording();
    // The shadow under the button changes colour with its look, not with the running time.
    if (recording != m_button->isRecording())
        update(m_button->geometry().adjusted(-16, -12, 16, 16));
    m_button->setRecording(recording);
    m_button->setDuration(m_viewModel.formattedDuration());
}

void SidebarView::syncPulse()
{
    const QList<Recording> &rows = m_model->recordings();
    const bool wanted = isVisible() && std::any_of(rows.cbegin(), rows.cend(), [](const Recording &r) {
                            return r.status == RecordingStatus::recording;
                        });
    if (wanted && !m_pulseFrames.isActive()) {
        m_pulseClock.start();
        m_pulsePhase = 0;
        m_pulseFrames.start();
    } else if (!wanted && m_pulseFrames.isActive()) {
        m_pulseFrames.stop();
    }
}

void SidebarView::repaintRecordingRows()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->recordingAt(row).status != RecordingStatus::recording)
            continue;
        // Drawn as the delegate draws the row: at the row's height, without the gap below.
        QRect rect = m_list->visualRect(m_model->index(row));
        rect.setHeight(RecordingRow::height);
        m_list->viewport()->update(RecordingRow::symbolRect(rect).toAlignedRect().adjusted(-1, -1, 1, 1));
    }
}

void SidebarView::selectRow(int row)
{
    const Recording recording = m_model->recordingAt(row);
    const std::optional<QUuid> previous = m_model->selectedId();
    if (previous != recording.id) {
        m_fadeFrom = previous;
        m_selectionFade.setValue(0);
        m_selectionFade.animateTo(1, Motion::easeInOut(150));
    }
    m_viewModel.setSelectedRecording(recording);
}

void SidebarView::showContextMenu(const QPoint &position)
{
    const QModelIndex index = m_list->indexAt(position);
    if (index.isValid())
        openMenu(index.row(), m_list->viewport()->mapToGlobal(position));
}

void SidebarView::openMenu(int row, const QPoint &globalPosition)
{
    const Recording recording = m_model->recordingAt(row);
    // A row shown ahead of the list being read has nothing to act on yet.
    if (!m_viewModel.holdsRecording(recording.id))
        return;
    makeContextMenu(recording)->popup(globalPosition);
}

QColor SidebarView::rowBackground(int row) const
{
    const bool dark = Theme::isDark(this);
    const bool hovered = m_model->isHovered(row);
    const bool selected = m_model->isSelected(row);
    const QColor target = RecordingRow::rowBackground(selected, hovered, dark);
    if (!m_selectionFade.isAnimating())
        return target;
    const qreal t = m_selectionFade.value();
    if (selected)
        return mix(RecordingRow::rowBackground(false, hovered, dark), target, t);
    if (m_fadeFrom && m_model->recordingAt(row).id == *m_fadeFrom)
        return mix(RecordingRow::rowBackground(true, hovered, dark), target, t);
    return target;
}
