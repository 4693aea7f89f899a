/*
 * Builds the edit sheet for one account: header, identity, role picker, error line and buttons,
 * with each button wired either to reject or to a coroutine. saveChanges and deleteUser copy what
 * they need before their first co_await and reach the sheet afterwards only through a QPointer. A
 * request that ends after the sheet is destroyed therefore still runs onSave but touches nothing
 * of the sheet. Both report through setErrorMessage, which fits the fixed height again as the
 * error line appears or goes; retranslate does the same after new texts.
 */
#include "ui/admin/EditUserSheet.h"

#include "backend/APIService.h"
#include "model/AppError.h"
#include "model/L10n.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/ProminentButton.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/TabOrder.h"
#include "ui/kit/TextButton.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {
// How much a disabled borderless button fades.
constexpr qreal kDisabledOpacity = 0.35;
}

EditUserSheet::EditUserSheet(const AdminUser &user, std::function<void()> onSave, QWidget *parent)
    : EditUserSheet(APIService::shared(), user, std::move(onSave), parent)
{}

EditUserSheet::EditUserSheet(APIService &api, const AdminUser &user, std::function<void()> onSave, QWidget *parent)
    : QDialog(parent),
      m_api(api),
      m_user(user),
      m_onSave(std::move(onSave)),
      m_selectedRole(user.role),
      m_title(new PlainLabel(this)),
      m_role(new SegmentedControl({L10n::userRole(), L10n::adminRole()}, SegmentedControl::Look::picker, this)),
      m_error(new PlainLabel(this)),
      m_delete(new TextButton(QString(), this)),
      m_cancel(new TextButton(QString(), this)),
      m_save(new ProminentButton(QString(), this))
{
    setFixedWidth(fixedWidth);
    setWindowModality(Qt::WindowModal);

    m_title->setTextStyle(TextStyle::title3, QFont::Bold);
    auto *close = SymbolButton::sheetClose(this, true);
    close->setObjectName(u"close"_s);
    connect(close, &SymbolButton::clicked, this, &QDialog::reject);
    auto *header = new QHBoxLayout;
    header->addWidget(m_title);
    header->addStretch();
    header->addWidget(close);

    // Outside text: shown as it stands.
    auto *name = new PlainLabel(m_user.name, TextStyle::headline, this);
    name->setObjectName(u"name"_s);
    name->setWordWrap(true);
    auto *email = new PlainLabel(m_user.email, TextStyle::caption, this);
    email->setObjectName(u"email"_s);
    email->setInk(Ink::secondary());
    // Read in full before the account is changed: a long address wraps, also inside itself.
    email->setWrapAnywhere(true);
    auto *identity = new QVBoxLayout;
    identity->setSpacing(4);
    identity->addWidget(name);
    identity->addWidget(email);

    auto *roleLabel = new PlainLabel(L10n::roleLabel(), TextStyle::caption, this);
    roleLabel->setInk(Ink::secondary());
    m_role->setObjectName(u"role"_s);
    // indexOf gives -1 for a role other than "user" or "admin"; m_selectedRole then keeps the
    // account's own text until a segment is activated.
    m_role->setCurrentIndex(int(roles.indexOf(m_selectedRole)));
    // The activated index is looked up in roles by position, so the picker's segments must stay in
    // the order of roles: User, then Admin.
    connect(m_role, &SegmentedControl::activated, this, [this](int index) { m_selectedRole = roles.at(index); });
    auto *roleBlock = new QVBoxLayout;
    roleBlock->setSpacing(8);
    roleBlock->addWidget(roleLabel);
    roleBlock->addWidget(m_role);

    m_error->setObjectName(u"error"_s);
    m_error->setTextStyle(TextStyle::caption);
    m_error->setInk(Ink::system(SystemColor::red));
    m_error->setWordWrap(true);
    m_error->hide();

    // Borderless buttons: Delete in red, Cancel tinted with the accent colour.
    m_delete->setObjectName(u"delete"_s);
    const Ink red = Ink::system(SystemColor::red);
    // An administrator's account can't be deleted here: the button is disabled, and its red is
    // faded by hand.
    m_delete->setEnabled(!m_user.isAdmin());
    m_delete->setInk(m_user.isAdmin() ? red.opacity(kDisabledOpacity) : red);
    m_cancel->setObjectName(u"cancel"_s);
    m_cancel->setInk(Ink::system(SystemColor::blue));
    m_save->setObjectName(u"save"_s);
    // The task is dropped at once; deleteUser handles its own outcome and error line.
    connect(m_delete, &TextButton::clicked, this, [this] { [[maybe_unused]] auto run = deleteUser(); });
    connect(m_cancel, &TextButton::clicked, this, &QDialog::reject);
    connect(m_save, &ProminentButton::clicked, this, [this] { [[maybe_unused]] auto run = saveChanges(); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_delete);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    layout->addLayout(header);
    layout->addLayout(identity);
    layout->addLayout(roleBlock);
    layout->addWidget(m_error);
    layout->addLayout(buttons);

    // Never the destructive button first: the sheet opens on the role, Tab goes on to Cancel and
    // Save, and Delete comes last, however the buttons stand.
    TabOrder::chain(m_role->segments() + QList<QWidget *>{m_cancel, m_save, m_delete, close});
    // A negative current index, as an unknown role gives, falls back to the first segment for the
    // initial focus; a null button leaves the focus alone.
    if (QAbstractButton *role = m_role->button(qMax(0, m_role->currentIndex())))
        role->setFocus();

    Retranslate::bind(this);
}

EditUserSheet::~EditUserSheet() = default;

void EditUserSheet::retranslate()
{
    m_title->setText(L10n::editUser());
    // The window title always follows the visible title.
    setWindowTitle(m_title->text());
    m_delete->setText(L10n::delete_());
    m_cancel->setText(L10n::cancel());
    m_save->setText(L10n::save());
    // New texts can change button widths and wrapping, so the height is fitted again.
    fitHeight();
}

void EditUserSheet::fitHeight()
{
    // As high as the content at the fixed width.
    QLayout *content = layout();
    // Activated first so the figures below reflect the current texts and visibility.
    content->activate();
    // With wrapping labels the layout has height-for-width, and the height is taken at the fixed
    // width of 380; otherwise the size hint's height is used. The sheet is never taller or shorter
    // than its content.
    setFixedHeight(content->hasHeightForWidth() ? content->totalHeightForWidth(fixedWidth)
                                                : content->totalSizeHint().height());
}

void EditUserSheet::setSaving(bool saving)
{
    // Only Save is disabled: Cancel, close and Delete stay usable while the request runs, but a
    // second save can't start.
    m_isSaving = saving;
    m_save->setBusy(saving);
    m_save->setEnabled(!saving);
}

void EditUserSheet::setErrorMessage(const QString &message)
{
    m_errorMessage = message;
    m_error->setText(message);
    // An empty message hides the line, and fitHeight shrinks the sheet back.
    m_error->setVisible(!message.isEmpty());
    fitHeight();
}

QCoro::Task<> EditUserSheet::saveChanges()
{
    // What the request needs after the sheet may be gone.
    QPointer<EditUserSheet> self(this);
    APIService &api = m_api;
    const std::function<void()> onSave = m_onSave;
    const qint64 id = m_user.id;
    const QString role = m_selectedRole;
    setSaving(true);
    // Any earlier error clears as the new request starts.
    setErrorMessage(QString());
    try {
        // Named: GCC 12 mishandles some temporaries inside a co_await expression.
        auto request = api.updateUser(id, role);
        co_await request;
    } catch (const std::exception &error) {
        // With the sheet gone, the error is shown nowhere.
        if (self) {
            self->setErrorMessage(AppError::describe(error));
            self->setSaving(false);
        }
        co_return;
    }
    // Called even when the sheet is gone, so the caller reloads whenever the backend took the
    // change.
    if (onSave)
        onSave();
    if (self) {
        // A sheet already dismissed with Cancel isn't accepted again, so its accepted and finished
        // signals aren't sent a second time.
        if (self->isVisible())
            self->accept();
        // Reset after accept so the Save button is usable again if the sheet is shown once more.
        self->setSaving(false);
    }
}

QCoro::Task<> EditUserSheet::deleteUser()
{
    // No busy state: an earlier error line stays until this result replaces it.
    QPointer<EditUserSheet> self(this);
    APIService &api = m_api;
    const std::function<void()> onSave = m_onSave;
    const qint64 id = m_user.id;
    try {
        auto request = api.deleteUser(id);
        co_await request;
    } catch (const std::exception &error) {
        // Unlike a save, no busy state to undo here.
        if (self)
            self->setErrorMessage(AppError::describe(error));
        co_return;
    }
    if (onSave)
        onSave();
    // The same rule as for a save: only a visible sheet is accepted.
    if (self && self->isVisible())
        self->accept();
}
