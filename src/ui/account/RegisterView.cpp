/*
 * Builds the sign-up sheet as a window-modal dialog with four form fields, an error caption and
 * the Sign Up button. Each edit, and each change in the session's loading state, runs
 * updateSignUpButton, which uses isFormValid to decide whether the button is enabled. Pressing the
 * button runs doRegister, which checks that the two passwords match, awaits AuthService::register_
 * and then either accepts the sheet or shows the failure in the caption.
 */
#include "ui/account/RegisterView.h"

#include "backend/AuthService.h"
#include "model/AppError.h"
#include "model/L10n.h"
#include "ui/account/FormField.h"
#include "ui/kit/FieldEdit.h"
#include "ui/kit/Graphemes.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/PrimaryButton.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/ScreenRoom.h"
#include "ui/kit/SymbolButton.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// Delegates to the other constructor with the process-wide AuthService.
RegisterView::RegisterView(QWidget *parent) : RegisterView(AuthService::shared(), parent) {}

RegisterView::RegisterView(AuthService &auth, QWidget *parent)
    : QDialog(parent),
      m_auth(auth),
      m_title(new PlainLabel(this)),
      m_name(new FormField(L10n::nameLabel(), L10n::exampleName(), false, this)),
      m_email(new FormField(L10n::emailLabel(), L10n::exampleEmail(), false, this)),
      m_password(new FormField(QString(), L10n::passwordDots(), true, this)),
      m_confirmPassword(new FormField(QString(), L10n::passwordDots(), true, this)),
      m_error(new PlainLabel(this)),
      m_signUp(new PrimaryButton(QString(), this))
{
    ScreenRoom::fixSize(this, QSize(420, 520));
    // Window-modal: the sheet blocks only the window it belongs to.
    setWindowModality(Qt::WindowModal);

    m_title->setTextStyle(TextStyle::title2, QFont::Bold);
    auto *close = SymbolButton::sheetClose(this);
    close->setObjectName(u"close"_s);
    connect(close, &SymbolButton::clicked, this, &QDialog::reject);

    m_name->setObjectName(u"name"_s);
    m_email->setObjectName(u"email"_s);
    // An e-mail address is kept as typed, with no automatic capital and no word suggestions.
    m_email->field()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_password->setObjectName(u"password"_s);
    m_confirmPassword->setObjectName(u"confirmPassword"_s);
    m_error->setObjectName(u"error"_s);
    m_error->setTextStyle(TextStyle::caption);
    m_error->setInk(Ink::system(SystemColor::red));
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Stays hidden until setErrorMessage receives non-empty text.
    m_error->hide();
    m_signUp->setObjectName(u"signUp"_s);
    m_signUp->setPadding(QMargins(0, 12, 0, 12));

    auto *header = new QHBoxLayout;
    header->addWidget(m_title);
    header->addStretch();
    header->addWidget(close);

    auto *form = new QVBoxLayout;
    form->setSpacing(12);
    // Name, e-mail, password and confirmation, in the order they are filled in.
    for (QWidget *row : {m_name, m_email, m_password, m_confirmPassword})
        form->addWidget(row);
    form->addWidget(m_error);

    // The content sits centred in the sheet's fixed frame.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);
    layout->addStretch();
    layout->addLayout(header);
    layout->addLayout(form);
    layout->addWidget(m_signUp);
    layout->addStretch();

    setTabOrder(m_name->field(), m_email->field());
    setTabOrder(m_email->field(), m_password->field());
    setTabOrder(m_password->field(), m_confirmPassword->field());
    setTabOrder(m_confirmPassword->field(), m_signUp);
    setTabOrder(m_signUp, close);
    // Typing can start in the name field at once.
    m_name->setFocus();

    // Return submits nothing: no field has an action and no button here is a default button
    // (none is a push button, which a dialog would make one).
    connect(m_signUp, &PrimaryButton::clicked, this, [this] { [[maybe_unused]] auto attempt = doRegister(); });
    for (FormField *row : {m_name, m_email, m_password, m_confirmPassword})
        connect(row, &FormField::textChanged, this, &RegisterView::updateSignUpButton);
    connect(&m_auth, &AuthService::isLoadingChanged, this, &RegisterView::updateSignUpButton);

    // Sets the starting state: all four fields are empty, so the button starts disabled and
    // dimmed.
    updateSignUpButton();
    Retranslate::bind(this);
}

RegisterView::~RegisterView() = default;

void RegisterView::retranslate()
{
    m_title->setText(L10n::createAccount());
    // Must follow the line above, since the window title copies the text just set.
    setWindowTitle(m_title->text());
    m_password->setLabel(L10n::password());
    m_confirmPassword->setLabel(L10n::confirmPasswordLabel());
    m_signUp->setText(L10n::signUp());
}

bool RegisterView::isFormValid(const QString &name, const QString &email, const QString &password,
                               const QString &confirmPassword)
{
    // For example, a password of "abc12" (5) fails; "abcdef" passes only if the confirmation is
    // also exactly "abcdef".
    return !name.isEmpty() && !email.isEmpty() && Graphemes::count(password) >= minimumPasswordLength
        && password == confirmPassword;
}

bool RegisterView::isFormValid() const
{
    return isFormValid(m_name->text(), m_email->text(), m_password->text(), m_confirmPassword->text());
}

void RegisterView::updateSignUpButton()
{
    const bool valid = isFormValid();
    // Enabled only when the form is valid and no request is under way.
    m_signUp->setEnabled(valid && !m_auth.isLoading());
    // Busy does not dim: only an incomplete form does.
    m_signUp->setDimmed(!valid);
    m_signUp->setBusy(m_auth.isLoading());
}

void RegisterView::setErrorMessage(const QString &message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

QCoro::Task<> RegisterView::doRegister()
{
    QPointer<RegisterView> self(this);
    AuthService &auth = m_auth;
    setErrorMessage(QString());
    // A mismatch stops here, before any request, and shows its own message.
    if (m_password->text() != m_confirmPassword->text()) {
        setErrorMessage(L10n::passwordsDoNotMatch());
        co_return;
    }
    // The texts are copied before the wait, so later edits cannot change what is sent.
    const QString email = m_email->text();
    const QString password = m_password->text();
    const QString name = m_name->text();
    try {
        // Named: GCC 12 mishandles some temporaries inside a co_await expression.
        auto signUp = auth.register_(email, password, name);
        co_await signUp;
    } catch (const std::exception &error) {
        // The sheet may have been deleted during the wait: only the guarded pointer is used.
        if (self)
            self->setErrorMessage(AppError::describe(error));
        // Returns without accepting, so after a failure the sheet stays up with its caption.
        co_return;
    }
    // The session has signed the new user in. The sheet may be gone by now (closed by the user,
    // or by the sign-in screen as the window turned to its content): then there is nothing to do.
    if (self && self->isVisible())
        self->accept();
}
