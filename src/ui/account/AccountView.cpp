#include "ui/account/AccountView.h"

#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "model/AppError.h"
#include "model/L10n.h"
#include "ui/account/ChangePasswordView.h"
#include "ui/account/EditProfileView.h"
#include "ui/account/LegalView.h"
#include "ui/kit/ColumnScrollArea.h"
#include "ui/kit/ErrorCaption.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Graphemes.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/KeyboardFocus.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/ScreenRoom.h"
#include "ui/kit/SheetHeader.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/TextButton.h"
#include "ui/kit/Theme.h"

#include "Version.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qreal kCardRadius = 12;
constexpr qreal kRowGroupRadius = 12;

// The card and the rows: white in light, barely lighter than the sheet in dark.
QColor surface(const QPalette &palette)
{
    return Theme::isDark(palette) ? Theme::withOpacity(Qt::white, 0.04) : QColor(Qt::white);
}

// A plain button of the sheet: no bezel; its content dims while pressed; a focus ring only while
// the keyboard works it.
class SheetButton : public QAbstractButton
{
public:
    explicit SheetButton(QWidget *parent) : QAbstractButton(parent), m_focus(this) { setFocusPolicy(Qt::TabFocus); }

protected:
    bool showsFocusRing() const { return m_focus.showsRing(); }

    bool focusNextPrevChild(bool next) override
    {
        // Turned off while it holds the focus (a sign-out runs): the focus stays where the user
        // pressed, instead of passing on to a control that is off too.
        if (!isEnabled() && hasFocus() && isVisible())
            return true;
        return QAbstractButton::focusNextPrevChild(next);
    }

private:
    KeyboardFocus m_focus;
};

// One action row: symbol, title, and a chevron at the trailing end, on the row background. The
// rows stand in a group whose rounded corners clip them; the 1-point gaps between them let the
// sheet show through as separators. The whole row answers a click.
class ActionRow : public SheetButton
{
public:
    ActionRow(const QString &symbol, QWidget *parent) : SheetButton(parent), m_symbol(symbol)
    {
        setFont(Fonts::font(TextStyle::subheadline));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override
    {
        const int title = fontMetrics().horizontalAdvance(text());
        const int content = qMax(fontMetrics().height(), symbolBox());
        return {kPadX + kIconFrame + kSpacing + title + kSpacing + symbolBox() + kPadX, kPadY + content + kPadY};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The group's rounded outline, in this row's coordinates, cut to the row.
        QPainterPath shape;
        shape.addRect(QRectF(rect()));
        if (parentWidget())
            shape &= Paint::roundedRect(QRectF(parentWidget()->rect()).translated(-pos()), kRowGroupRadius);
        p.fillPath(shape, surface(palette()));
        if (showsFocusRing())
            Paint::strokeRoundedRectInside(p, QRectF(rect()).adjusted(2, 2, -2, -2), 6, KeyboardFocus::ringWidth,
                                           KeyboardFocus::ringColor(palette(), {surface(palette())}));
        if (isDown())
            p.setOpacity(0.6);

        const qreal middle = height() / 2.0;
        const int box = symbolBox();
        QRectF icon(0, 0, box, box);
        icon.moveCenter(QPointF(kPadX + kIconFrame / 2.0, middle));
        Symbols::paint(p, icon, m_symbol, Theme::foreground(palette(), Hierarchy::secondary));
        QRectF chevron(0, 0, box, box);
        chevron.moveCenter(QPointF(width() - kPadX - box / 2.0, middle));
        Symbols::paint(p, chevron, u"chevron.right"_s, Theme::foreground(palette(), Hierarchy::tertiary));
        p.setPen(Theme::foreground(palette()));
        p.setFont(font());
        const qreal left = kPadX + kIconFrame + kSpacing;
        p.drawText(QRectF(left, 0, chevron.left() - kSpacing - left, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }

private:
    static constexpr int kPadX = 16;
    static constexpr int kPadY = 12;
    static constexpr int kSpacing = 12;
    // The symbols share one width, so the titles line up.
    static constexpr int kIconFrame = 20;

    static int symbolBox() { return Symbols::boxFor(Fonts::pixelSize(TextStyle::caption)); }

    QString m_symbol;
};

// Sign Out: symbol and text in red, centred on a faint red rounded rectangle across the column.
// While busy a red spinner takes the place of both.
class SignOutButton : public SheetButton
{
public:
    explicit SignOutButton(QWidget *parent) : SheetButton(parent)
    {
        setFont(Fonts::font(TextStyle::subheadline));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_spinner = new Spinner(this, contentHeight());
        m_spinner->setObjectName(u"spinner"_s);
        m_spinner->setInk(Ink::system(SystemColor::red));
        m_spinner->hide();
    }

    void setBusy(bool busy)
    {
        m_spinner->setVisible(busy);
        update();
    }

    QSize sizeHint() const override { return {contentWidth(), kPadY + contentHeight() + kPadY}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor red = Theme::system(SystemColor::red, palette());
        if (isDown())
            p.setOpacity(0.6);
        Paint::fillRoundedRect(p, rect(), kRadius, Theme::withOpacity(red, 0.08));
        if (showsFocusRing())
            Paint::strokeRoundedRectInside(p, rect(), kRadius, KeyboardFocus::ringWidth,
                                           KeyboardFocus::ringColor(palette(), {Theme::withOpacity(red, 0.08)}));
        if (!m_spinner->isHidden())
            return;
        QRectF content(0, 0, contentWidth(), height());
        content.moveCenter(QRectF(rect()).center());
        const int box = symbolBox();
        Symbols::paint(p, QRectF(content.left(), content.center().y() - box / 2.0, box, box),
                       u"rectangle.portrait.and.arrow.right"_s, red);
        p.setPen(red);
        p.setFont(font());
        p.drawText(content.adjusted(box + kSpacing, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   text());
    }

    void resizeEvent(QResizeEvent *event) override
    {
        SheetButton::resizeEvent(event);
        QRect box(QPoint(), m_spinner->sizeHint());
        box.moveCenter(rect().center());
        m_spinner->setGeometry(box);
    }

private:
    static constexpr int kPadY = 10;
    static constexpr int kSpacing = 8;
    static constexpr qreal kRadius = 10;

    static int symbolBox() { return Symbols::boxFor(Fonts::pixelSize(TextStyle::subheadline)); }
    int contentWidth() const { return symbolBox() + kSpacing + fontMetrics().horizontalAdvance(text()) + 1; }
    int contentHeight() const { return qMax(fontMetrics().height(), symbolBox()); }

    Spinner *m_spinner;
};

// The initial in white on a circle of the accent gradient.
class Avatar : public PlainLabel
{
public:
    static constexpr int size = 64;

    explicit Avatar(QWidget *parent) : PlainLabel(parent)
    {
        setTextStyle(TextStyle::title2, QFont::Bold);
        setInk(Ink::fixed(Qt::white));
        setAlignment(Qt::AlignCenter);
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::accentGradient(QRectF(rect()), GradientDirection::leadingToTrailing));
            p.drawEllipse(QRectF(rect()));
        }
        PlainLabel::paintEvent(event);
    }
};

// The scroll area's column. It paints the profile card's background and, in light, its soft
// shadow, which reaches beyond the card itself.
class Column : public QWidget
{
public:
    explicit Column(QWidget *parent = nullptr) : QWidget(parent) {}

    void setCard(QWidget *card) { m_card = card; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_card || m_card->isHidden())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = Paint::roundedRect(QRectF(m_card->geometry()), kCardRadius);
        if (!Theme::isDark(palette()))
            Paint::shadow(p, shape, Shadow{Theme::withOpacity(Qt::black, 0.04), 8, QPointF(0, 2)});
        p.fillPath(shape, surface(palette()));
    }

private:
    QWidget *m_card = nullptr;
};

}

AccountView::AccountView(QWidget *parent) : AccountView(AuthService::shared(), APIService::shared(), parent) {}

AccountView::AccountView(AuthService &auth, APIService &api, QWidget *parent)
    : QDialog(parent),
      m_auth(auth),
      m_api(api),
      m_header(new SheetHeader(TextStyle::title2, QMargins(24, 20, 24, 16), this))
{
    ScreenRoom::fixSize(this, sheetSize);
    setWindowModality(Qt::WindowModal);
    connect(m_header->closeButton(), &SymbolButton::clicked, this, &QDialog::reject);

    auto *column = new Column;
    column->setAutoFillBackground(false);

    m_card = new QWidget(column);
    m_card->setObjectName(u"profileCard"_s);
    column->setCard(m_card);
    m_avatar = new Avatar(m_card);
    m_avatar->setObjectName(u"avatar"_s);
    m_name = new PlainLabel(QString(), TextStyle::headline, m_card);
    m_name->setObjectName(u"name"_s);
    m_email = new PlainLabel(QString(), TextStyle::caption, m_card);
    m_email->setObjectName(u"email"_s);
    m_email->setInk(Ink::secondary());
    for (PlainLabel *label : {m_name, m_email}) {
        // No line limit: a long name or address wraps, inside a word too where it must.
        label->setWrapAnywhere(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    m_editProfile = new TextButton(QString(), m_card);
    m_editProfile->setObjectName(u"editProfile"_s);
    m_editProfile->setTextStyle(TextStyle::caption, QFont::Medium);
    m_editProfile->setLeadingSymbol(u"pencil"_s, 6);
    m_editProfile->setInk(Ink::fixed(Theme::accentPurple()));
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(m_name);
    names->addWidget(m_email);
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(0, 20, 0, 20);
    card->setSpacing(16);
    card->addWidget(m_avatar, 0, Qt::AlignHCenter);
    card->addLayout(names);
    card->addWidget(m_editProfile, 0, Qt::AlignHCenter);

    auto *rows = new QWidget(column);
    rows->setObjectName(u"actionRows"_s);
    auto *rowLayout = new QVBoxLayout(rows);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(1);
    const std::pair<const char *, const char *> rowSymbols[] = {
        {"changePassword", "lock.fill"}, {"switchAccount", "arrow.left.arrow.right"}, {"legal", "doc.text.fill"}};
    for (const auto &[name, symbol] : rowSymbols) {
        auto *row = new ActionRow(QLatin1String(symbol), rows);
        row->setObjectName(QLatin1String(name));
        rowLayout->addWidget(row);
        m_rows.append(row);
    }

    m_signOut = new SignOutButton(column);
    m_signOut->setObjectName(u"signOut"_s);
    m_error = new ErrorCaption(column);
    m_error->setObjectName(u"error"_s);
    m_error->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_version = new PlainLabel(versionLine(), TextStyle::caption2, column);
    m_version->setObjectName(u"version"_s);
    m_version->setInk(Ink::quaternary());
    m_version->setAlignment(Qt::AlignHCenter);

    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(20, 20, 20, 20);
    columnLayout->setSpacing(20);
    columnLayout->addWidget(m_card);
    columnLayout->addWidget(rows);
    columnLayout->addWidget(m_signOut);
    columnLayout->addWidget(m_error);
    columnLayout->addWidget(m_version);
    columnLayout->addStretch();

    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setObjectName(u"scroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(column);
    // Its buttons take the focus and are scrolled into view: the view itself needs none.
    scroll->setFocusPolicy(Qt::NoFocus);
    ColumnScrollArea::followFocus(scroll);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(new Hairline(this));
    layout->addWidget(scroll, 1);

    connect(m_editProfile, &TextButton::clicked, this, &AccountView::showEditProfile);
    connect(m_rows[0], &QAbstractButton::clicked, this, &AccountView::showChangePassword);
    connect(m_rows[1], &QAbstractButton::clicked, this, &AccountView::showSwitchConfirm);
    connect(m_rows[2], &QAbstractButton::clicked, this, &AccountView::showLegal);
    connect(m_signOut, &QAbstractButton::clicked, this, [this] { [[maybe_unused]] auto ending = signOut(); });
    connect(&m_auth, &AuthService::currentUserChanged, this, &AccountView::updateProfile);

    updateProfile();
    Retranslate::bind(this);
}

AccountView::~AccountView() = default;

QString AccountView::initial(const QString &name)
{
    return Graphemes::first(name).toUpper();
}

QString AccountView::versionLine()
{
    return L10n::appName() + u" v"_s + QString::fromLatin1(vantrell::appVersion);
}

void AccountView::retranslate()
{
    m_header->setTitle(L10n::myAccount());
    setWindowTitle(m_header->title());
    // The scroll area reads as the sheet it scrolls.
    m_scroll->setAccessibleName(m_header->title());
    m_editProfile->setText(L10n::editProfile());
    m_rows[0]->setText(L10n::changePassword());
    m_rows[1]->setText(L10n::switchAccount());
    m_rows[2]->setText(L10n::legal());
    m_signOut->setText(L10n::signOut());
    for (QAbstractButton *button : {m_rows[0], m_rows[1], m_rows[2], m_signOut})
        button->updateGeometry();
    updateSwitchAlert();
}

void AccountView::updateProfile()
{
    const std::optional<UserProfile> &user = m_auth.currentUser();
    // Without a profile the card is left out, and with it the way to the profile sheet.
    m_card->setVisible(user.has_value());
    m_name->setText(user ? user->name : QString());
    m_email->setText(user ? user->email : QString());
    m_avatar->setText(user ? initial(user->name) : QString());
    m_card->parentWidget()->update();
}

template<typename Sheet>
void AccountView::present(QPointer<Sheet> &slot, const std::function<Sheet *()> &make)
{
    if (slot)
        return;
    // A new sheet each time, over this one, which stays as it is beneath.
    Sheet *sheet = make();
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    slot = sheet;
    sheet->open();
}

void AccountView::showEditProfile()
{
    if (m_auth.currentUser())
        present<EditProfileView>(m_profileSheet, [this] { return new EditProfileView(m_auth, m_api, this); });
}

void AccountView::showChangePassword()
{
    present<ChangePasswordView>(m_passwordSheet, [this] { return new ChangePasswordView(m_api, this); });
}

void AccountView::showLegal()
{
    present<LegalView>(m_legalSheet, [this] { return new LegalView(this); });
}

void AccountView::showSwitchConfirm()
{
    if (m_switchAlert)
        return;
    auto *alert = new QMessageBox(this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setTextFormat(Qt::PlainText);
    if (const QIcon icon = QApplication::windowIcon(); !icon.isNull())
        alert->setIconPixmap(icon.pixmap(QSize(48, 48), devicePixelRatio()));
    QPushButton *cancel = alert->addButton(QString(), QMessageBox::RejectRole);
    cancel->setObjectName(u"cancel"_s);
    QPushButton *confirm = alert->addButton(QString(), QMessageBox::DestructiveRole);
    confirm->setObjectName(u"confirm"_s);
    // Drawn as destructive: its text in red.
    QPalette red = confirm->palette();
    red.setColor(QPalette::ButtonText, Theme::system(SystemColor::red, palette()));
    confirm->setPalette(red);
    // Return and Esc both choose Cancel: switching must be chosen on purpose.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    connect(alert, &QDialog::finished, this, [this, alert, confirm] {
        // Closed, though deleted only later: a switch the keyring refuses leaves the sheet open,
        // and the next press of the row opens the alert again.
        m_switchAlert.clear();
        if (alert->clickedButton() == confirm) [[maybe_unused]]
            auto ending = signOut();
    });
    if (auto *title = alert->findChild<QLabel *>(u"qt_msgbox_label"_s))
        title->setFont(Fonts::font(TextStyle::headline));
    m_switchAlert = alert;
    updateSwitchAlert();
    alert->open();
}

void AccountView::updateSwitchAlert()
{
    if (!m_switchAlert)
        return;
    m_switchAlert->setWindowTitle(L10n::switchAccountQuestion());
    m_switchAlert->setText(m_switchAlert->windowTitle());
    m_switchAlert->setInformativeText(L10n::switchAccountMessage());
    for (QLabel *label : m_switchAlert->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    m_switchAlert->findChild<QPushButton *>(u"cancel"_s)->setText(L10n::cancel());
    // "&&" shows one ampersand; a single one would mark a keyboard mnemonic.
    m_switchAlert->findChild<QPushButton *>(u"confirm"_s)->setText(L10n::signOutAndSwitch().replace(u'&', u"&&"_s));
}

void AccountView::reject()
{
    // The sheet stays until the keyring has answered, to tell how the sign-out ended.
    if (!m_signingOut)
        QDialog::reject();
}

void AccountView::setSigningOut(bool on)
{
    m_signingOut = on;
    // A keyring may take half a minute to answer, or to fail: the sheet shows that it works, and
    // nothing else can be started meanwhile.
    static_cast<SignOutButton *>(m_signOut)->setBusy(on);
    for (QAbstractButton *button : buttons())
        button->setEnabled(!on);
}

QList<QAbstractButton *> AccountView::buttons() const
{
    return QList<QAbstractButton *>{m_header->closeButton(), m_editProfile} + m_rows
        + QList<QAbstractButton *>{m_signOut};
}

QCoro::Task<> AccountView::signOut()
{
    if (m_signingOut)
        co_return;
    const QPointer<AccountView> self(this);
    setSigningOut(true);
    m_error->setMessage(QString());
    // The session forgets its token (nothing goes to the backend); the window turns to its
    // sign-in screen as the session signs out. Then the sheet closes. A keyring that keeps the
    // token leaves the session signed in, and the sheet says so.
    std::optional<QString> failure;
    try {
        // Named: GCC 12 mishandles some temporaries inside a co_await expression.
        auto ending = m_auth.logout();
        co_await ending;
    } catch (const std::exception &error) {
        failure = AppError::describe(error);
    }
    if (!self)
        co_return;
    setSigningOut(false);
    if (failure)
        m_error->setMessage(*failure);
    else
        reject();
}
