/*
 * Builds the change-password sheet and runs its one request. The constructor lays out three
 * password fields, an error caption, a hidden success line and the Change button, and connects
 * each field's text changes to updateButton. updateButton enables Change only while all three
 * fields hold text and nothing is being saved. A click starts the changePassword coroutine. It
 * checks the new entries locally with checkNewPassword, marks the sheet as saving and sends the
 * current and new password through the client. When the answer comes it shows either the success
 * line with emptied fields or the described error. m_isSaving changes only in setSaving, so the
 * button's state and spinner follow it.
 */
#include "ui/account/ChangePasswordView.h"

#include "backend/APIService.h"
#include "model/AppError.h"
#include "model/L10n.h"
#include "ui/kit/ErrorCaption.h"
#include "ui/kit/FieldEdit.h"
#include "ui/kit/Graphemes.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/PrimaryButton.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/ScreenRoom.h"
#include "ui/kit/SheetHeader.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/SymbolLabel.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// Delegates to the second constructor with the client from APIService::shared().
ChangePasswordView::ChangePasswordView(QWidget *parent) : ChangePasswordView(APIService::shared(), parent) {}

ChangePasswordView::ChangePasswordView(APIService &api, QWidget *parent)
    : QDialog(parent),
      m_api(api),
      m_header(new SheetHeader(TextStyle::title3, QMargins(20, 20, 20, 20), this)),
      m_current(new FieldEdit(this, FieldEdit::Fill::quaternary)),
      m_new(new FieldEdit(this, FieldEdit::Fill::quaternary)),
      m_confirm(new FieldEdit(this, FieldEdit::Fill::quaternary)),
      m_error(new ErrorCaption(this)),
      m_success(new SymbolLabel(u"checkmark.circle.fill"_s, QString(), this)),
      m_change(new PrimaryButton(QString(), this))
{
    // The sheet is held at sheetSize, 380 by 380. Window-modal means only the window beneath is
    // blocked while the sheet is up.
    ScreenRoom::fixSize(this, sheetSize);
    setWindowModality(Qt::WindowModal);
    // The close button takes the same reject path as Escape.
    connect(m_header->closeButton(), &SymbolButton::clicked, this, &QDialog::reject);

    // The object names are lookup keys only; nothing on screen displays them.
    m_current->setObjectName(u"currentPassword"_s);
    m_new->setObjectName(u"newPassword"_s);
    m_confirm->setObjectName(u"confirmPassword"_s);
    // Dots only; a password field also lets nothing be copied, cut or dragged out of it.
    for (FieldEdit *field : {m_current, m_new, m_confirm})
        field->setEchoMode(QLineEdit::Password);

    m_error->setObjectName(u"error"_s);
    m_error->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_success->setObjectName(u"success"_s);
    m_success->setInk(Ink::system(SystemColor::green));
    m_success->setSpacing(6);
    // The success line appears only after a change succeeds, and changePassword hides it again
    // when the next request starts.
    m_success->hide();

    m_change->setObjectName(u"change"_s);
    m_change->setGradientDirection(GradientDirection::leadingToTrailing);
    m_change->setPadding(QMargins(0, 10, 0, 10));

    auto *content = new QVBoxLayout;
    content->setContentsMargins(20, 20, 20, 20);
    content->setSpacing(14);
    for (FieldEdit *field : {m_current, m_new, m_confirm})
        content->addWidget(field);
    content->addWidget(m_error);
    content->addWidget(m_success, 0, Qt::AlignHCenter);
    content->addWidget(m_change);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(new Hairline(this));
    layout->addLayout(content);
    layout->addStretch();

    // Tab runs down the fields in screen order to Change, then to the close button in the header.
    setTabOrder(m_current, m_new);
    setTabOrder(m_new, m_confirm);
    setTabOrder(m_confirm, m_change);
    setTabOrder(m_change, m_header->closeButton());
    // The current password field takes the first focus, so typing can start at once.
    m_current->setFocus();

    // Return changes nothing: no field has an action and no button here is a default button.
    connect(m_change, &PrimaryButton::clicked, this, [this] { [[maybe_unused]] auto change = changePassword(); });
    // Every keystroke in any of the three fields re-evaluates whether Change may be pressed.
    for (FieldEdit *field : {m_current, m_new, m_confirm})
        connect(field, &QLineEdit::textChanged, this, &ChangePasswordView::updateButton);

    // All fields start empty, so Change starts disabled.
    updateButton();
    // The button and the success line were built with empty text; all of the wording is set in
    // retranslate, which this binding ties to the sheet.
    Retranslate::bind(this);
}

ChangePasswordView::~ChangePasswordView() = default;

void ChangePasswordView::retranslate()
{
    m_header->setTitle(L10n::changePassword());
    // The window title copies the header title, so both read the same in any language.
    setWindowTitle(m_header->title());
    m_current->setPlaceholderText(L10n::currentPasswordPlaceholder());
    m_new->setPlaceholderText(L10n::newPasswordPlaceholder());
    m_confirm->setPlaceholderText(L10n::confirmPasswordPlaceholder());
    // The placeholder is the field's only label.
    for (FieldEdit *field : {m_current, m_new, m_confirm})
        field->setAccessibleName(field->placeholderText());
    m_success->setText(L10n::passwordChanged());
    // The button's caption reuses the header title.
    m_change->setText(m_header->title());
}

// Worked example: "abc12" with "abc12" matches but counts 5, below 6, so the too-short message is
// returned. "abcdef" with "abcdeg" is refused for the mismatch, whatever the length.
std::optional<QString> ChangePasswordView::checkNewPassword(const QString &newPassword, const QString &confirmation)
{
    if (newPassword != confirmation)
        return L10n::newPasswordsDoNotMatch();
    if (Graphemes::count(newPassword) < minimumPasswordLength)
        return L10n::passwordTooShort();
    return std::nullopt;
}

void ChangePasswordView::updateButton()
{
    // Nothing is trimmed: blanks are part of a password.
    const bool filled = !m_current->text().isEmpty() && !m_new->text().isEmpty() && !m_confirm->text().isEmpty();
    // Enabling needs only three non-empty fields and no running request. The match and length
    // rules are checked on click, so the button can be on while the entries would still be
    // refused.
    m_change->setEnabled(!m_isSaving && filled);
    // The busy look is cleared by this same call once setSaving(false) runs.
    m_change->setBusy(m_isSaving);
}

void ChangePasswordView::setSaving(bool saving)
{
    m_isSaving = saving;
    updateButton();
}

QCoro::Task<> ChangePasswordView::changePassword()
{
    // A failed check shows its message and leaves everything else, an earlier success line too.
    if (const std::optional<QString> refused = checkNewPassword(m_new->text(), m_confirm->text())) {
        m_error->setMessage(*refused);
        co_return;
    }
    // The sheet may be closed and deleted while the request is out. self then turns null, and
    // every later touch of the widgets goes through it.
    QPointer<ChangePasswordView> self(this);
    // The client reference is kept in the coroutine's own frame, so the call reads no member of
    // this.
    APIService &api = m_api;
    // Change turns off and busy before the request, so a second click cannot start another one.
    setSaving(true);
    // A new attempt clears the last error and hides any earlier success line.
    m_error->setMessage(QString());
    m_success->hide();
    // The texts are copied now, because the fields can change while the request is out.
    const QString current = m_current->text();
    const QString next = m_new->text();
    try {
        // Named: GCC 12 mishandles some temporaries inside a co_await expression.
        auto request = api.changePassword(current, next);
        co_await request;
        // Only a success reaches this point. Clearing the fields fires textChanged, which leaves
        // Change disabled because they are empty.
        if (self) {
            self->m_success->show();
            for (FieldEdit *field : {self->m_current, self->m_new, self->m_confirm})
                field->clear();
        }
    } catch (const std::exception &error) {
        // Any std::exception from the request becomes a readable message through
        // AppError::describe. The fields keep their text, so the user can try again.
        if (self)
            self->m_error->setMessage(AppError::describe(error));
    }
    // Both outcomes end the saving state, unless the sheet is already gone.
    if (self)
        self->setSaving(false);
}
