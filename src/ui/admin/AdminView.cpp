#include "ui/admin/AdminView.h"

#include "backend/APIService.h"
#include "model/AppError.h"
#include "model/L10n.h"
#include "ui/admin/EditUserSheet.h"
#include "ui/admin/StatCard.h"
#include "ui/admin/UserRow.h"
#include "ui/kit/ColumnScrollArea.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/ScreenRoom.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Symbols.h"

#include <QHBoxLayout>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The regular size of the platform's spinner.
constexpr int kSpinnerDiameter = 32;

// What the panel scrolls: it paints the shadows of the cards lying on it, which fall outside the
// cards themselves. Qt repaints only where a card was and is: where a card moves, changes its
// size or goes, the column paints its shadow's old and new place again.
class CardColumn : public QWidget
{
public:
    using QWidget::QWidget;

    void followCards()
    {
        for (AdminCard *card : findChildren<AdminCard *>())
            card->installEventFilter(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (const AdminCard *card : findChildren<AdminCard *>())
            card->paintShadow(p, this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *card = qobject_cast<AdminCard *>(watched);
        if (!card || !card->parentWidget())
            return QWidget::eventFilter(watched, event);
        const QWidget *parent = card->parentWidget();
        QRect before = card->geometry();
        switch (event->type()) {
        case QEvent::Move:
            before.moveTopLeft(static_cast<QMoveEvent *>(event)->oldPos());
            break;
        case QEvent::Resize:
            before.setSize(static_cast<QResizeEvent *>(event)->oldSize());
            break;
        case QEvent::Show:
        case QEvent::Hide:
            break;
        default:
            return QWidget::eventFilter(watched, event);
        }
        const QPoint offset = parent->mapTo(this, QPoint(0, 0));
        update(card->shadowArea(before.translated(offset)));
        update(card->shadowArea(card->geometry().translated(offset)));
        return QWidget::eventFilter(watched, event);
    }
};

}

AdminView::AdminView(QWidget *parent) : AdminView(APIService::shared(), parent) {}

AdminView::AdminView(APIService &api, QWidget *parent)
    : QDialog(parent),
      m_api(api),
      m_title(new SymbolLabel(u"shield.fill"_s, {}, this)),
      m_loading(new QWidget(this)),
      m_content(new QScrollArea(this))
{
    ScreenRoom::fixSize(this, QSize(fixedWidth, fixedHeight));
    setWindowModality(Qt::WindowModal);

    // Header: title, refresh, close.
    m_title->setTextStyle(TextStyle::title2, QFont::Bold);
    m_title->setSymbolBox(Symbols::boxFor(Fonts::pixelSize(TextStyle::title2)));
    m_title->setSpacing(6);
    m_title->setInk(Ink::primary());
    // A borderless button tints its label with the accent colour.
    auto *refresh = new SymbolButton(u"arrow.clockwise"_s, Symbols::boxFor(Fonts::pixelSize(TextStyle::body)),
                                     Ink::system(SystemColor::blue), this);
    refresh->setObjectName(u"refresh"_s);
    connect(refresh, &SymbolButton::clicked, this, &AdminView::startLoad);
    Retranslate::bind(refresh, [refresh] { refresh->setAccessibleName(L10n::refresh()); });
    auto *close = SymbolButton::sheetClose(this);
    close->setObjectName(u"close"_s);
    connect(close, &SymbolButton::clicked, this, &QDialog::reject);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 20, 24, 16);
    header->setSpacing(8);
    header->addWidget(m_title);
    header->addStretch();
    header->addWidget(refresh);
    header->addWidget(close);

    // Loading: the spinner alone, centred below the divider.
    auto *spinner = new Spinner(m_loading, kSpinnerDiameter);
    spinner->setObjectName(u"spinner"_s);
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addStretch();
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingLayout->addStretch();

    // Loaded: tiles, caption and the users card, scrolled.
    auto *column = new CardColumn;
    m_tiles = new QWidget(column);
    m_tiles->setObjectName(u"tiles"_s);
    m_usersTile = new StatCard({}, {}, u"person.2.fill"_s, Ink::system(SystemColor::blue), m_tiles);
    m_recordingsTile = new StatCard({}, {}, u"waveform"_s, Ink::system(SystemColor::green), m_tiles);
    m_newUsersTile = new StatCard({}, {}, u"person.badge.plus"_s, Ink::system(SystemColor::orange), m_tiles);
    auto *tilesLayout = new QHBoxLayout(m_tiles);
    tilesLayout->setContentsMargins(0, 0, 0, 0);
    tilesLayout->setSpacing(12);
    for (StatCard *tile : {m_usersTile, m_recordingsTile, m_newUsersTile})
        tilesLayout->addWidget(tile);
    m_tiles->hide();

    m_error = new PlainLabel(column);
    m_error->setObjectName(u"error"_s);
    m_error->setTextStyle(TextStyle::caption);
    m_error->setInk(Ink::system(SystemColor::red));
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->hide();

    auto *card = new AdminCard(12, 8, column);
    card->setObjectName(u"usersCard"_s);
    m_cardTitle = new PlainLabel(card);
    m_cardTitle->setObjectName(u"cardTitle"_s);
    m_cardTitle->setTextStyle(TextStyle::headline);
    auto *captions = new QWidget(card);
    captions->setObjectName(u"columnCaptions"_s);
    std::array<PlainLabel *, 4> cells;
    for (PlainLabel *&cell : cells) {
        cell = new PlainLabel(captions);
        cell->setTextStyle(TextStyle::caption2, QFont::DemiBold);
        cell->setInk(Ink::secondary());
    }
    // The same in both languages; only the recordings caption has a German form.
    cells[0]->setText(L10n::nameLabel());
    cells[1]->setText(L10n::emailLabel());
    cells[2]->setText(L10n::roleLabel());
    m_recordingsCaption = cells[3];
    UserRow::columns(captions, cells, QMargins(12, 6, 12, 6));
    auto *rows = new QWidget(card);
    rows->setObjectName(u"rows"_s);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(1);
    auto *table = new QVBoxLayout;
    table->setSpacing(1);
    table->addWidget(captions);
    table->addWidget(rows);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->setSpacing(12);
    cardLayout->addWidget(m_cardTitle);
    cardLayout->addLayout(table);

    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(20, 20, 20, 20);
    columnLayout->setSpacing(16);
    columnLayout->addWidget(m_tiles);
    columnLayout->addWidget(m_error);
    columnLayout->addWidget(card);
    columnLayout->addStretch();

    m_content->setObjectName(u"content"_s);
    m_content->setFrameShape(QFrame::NoFrame);
    m_content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setWidgetResizable(true);
    m_content->setWidget(column);
    column->followCards();
    // The rows' buttons take the focus and are scrolled into view: the view itself needs none.
    m_content->setFocusPolicy(Qt::NoFocus);
    ColumnScrollArea::followFocus(m_content);
    // The window's colour shows through, as under the header.
    m_content->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    m_content->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(new Hairline(this));
    layout->addWidget(m_loading, 1);
    layout->addWidget(m_content, 1);

    Retranslate::bind(this);
}

AdminView::~AdminView() = default;

EditUserSheet *AdminView::editSheet() const
{
    return m_editSheet;
}

void AdminView::retranslate()
{
    m_title->setText(L10n::adminPanel());
    setWindowTitle(m_title->text());
    // The scroll area reads as the sheet it scrolls.
    m_content->setAccessibleName(m_title->text());
    m_usersTile->setTitle(L10n::usersTile());
    m_recordingsTile->setTitle(L10n::recordings());
    m_newUsersTile->setTitle(L10n::newUsersTile());
    m_cardTitle->setText(L10n::registeredUsers());
    m_recordingsCaption->setText(L10n::recordingsColumn());
}

void AdminView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The first appearance loads, once.
    if (!m_appeared) {
        m_appeared = true;
        startLoad();
    }
}

void AdminView::startLoad()
{
    [[maybe_unused]] auto load = loadData();
}

QCoro::Task<> AdminView::loadData()
{
    QPointer<AdminView> self(this);
    setLoading(true);
    setErrorMessage(QString());
    // Both requests go out at once: a task runs up to its first wait as it is made.
    auto usersRequest = m_api.fetchAdminUsers();
    auto statsRequest = m_api.fetchAdminStats();
    std::optional<QString> failure;
    try {
        QList<AdminUser> users = co_await usersRequest;
        // The new rows show once the spinner goes.
        if (self)
            self->setUsers(std::move(users));
    } catch (const std::exception &error) {
        failure = AppError::describe(error);
    }
    // The statistics are awaited in any case, so no request outlives its load. After a failure
    // of the users they are dropped: neither the rows nor the tiles change, and the users' error
    // is the one shown.
    try {
        const AdminStats stats = co_await statsRequest;
        if (self && !failure)
            self->setStats(stats);
    } catch (const std::exception &error) {
        if (!failure)
            failure = AppError::describe(error);
    }
    // Gone with the panel: nothing to show.
    if (!self)
        co_return;
    if (failure)
        self->setErrorMessage(*failure);
    self->setLoading(false);
    self->returnFocusToEditedRow();
}

void AdminView::returnFocusToEditedRow()
{
    const std::optional<qsizetype> index = std::exchange(m_focusRow, std::nullopt);
    if (!index || m_rows->count() == 0)
        return;
    qsizetype row = qMin(*index, qsizetype(m_rows->count() - 1));
    if (m_selectedUser) {
        for (int i = 0; i < m_rows->count(); ++i) {
            auto *candidate = qobject_cast<UserRow *>(m_rows->itemAt(i)->widget());
            if (candidate && candidate->user().id == m_selectedUser->id)
                row = i;
        }
    }
    if (auto *target = qobject_cast<UserRow *>(m_rows->itemAt(int(row))->widget()))
        target->editButton()->setFocus(Qt::OtherFocusReason);
}

void AdminView::setLoading(bool loading)
{
    m_isLoading = loading;
    m_loading->setVisible(loading);
    // Shown again where it was: after a save, a deletion or a refresh the admin goes on from the
    // same rows (a shorter list ends higher up by itself).
    m_content->setVisible(!loading);
}

void AdminView::setUsers(QList<AdminUser> users)
{
    m_users = std::move(users);
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const AdminUser &user : std::as_const(m_users)) {
        auto *row = new UserRow(user, m_rows->parentWidget());
        connect(row, &UserRow::editRequested, this, &AdminView::editUser);
        m_rows->addWidget(row);
    }
}

void AdminView::setStats(const AdminStats &stats)
{
    m_stats = stats;
    // Plain decimal digits, without grouping.
    m_usersTile->setValue(QString::number(stats.total_users));
    m_recordingsTile->setValue(QString::number(stats.total_recordings));
    m_newUsersTile->setValue(QString::number(stats.new_users_7d));
    m_tiles->show();
}

void AdminView::setErrorMessage(const QString &message)
{
    m_errorMessage = message;
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

void AdminView::editUser(const AdminUser &user)
{
    m_selectedUser = user;
    if (m_editSheet)
        return;
    qsizetype index = 0;
    while (index < m_users.size() && m_users[index].id != user.id)
        ++index;
    // A save or deletion reloads the panel, also when it ends after its sheet was closed.
    QPointer<AdminView> self(this);
    auto *sheet = new EditUserSheet(
        m_api, user,
        [self, index] {
            if (!self)
                return;
            self->m_focusRow = index;
            self->startLoad();
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_editSheet = sheet;
    sheet->open();
}
