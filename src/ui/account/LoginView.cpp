/*
 * Builds the sign-in screen: a fixed-width column holding the header, the e-mail and password
 * fields, the error caption, the Sign In button and the sign-up line, centred by stretches. Typing
 * and the session's loading state both run updateSignInButton. Pressing Sign In runs doLogin, a
 * coroutine that awaits AuthService::login and puts any failure into the caption. The session's
 * sign-in and sign-out signal runs reset, which clears the form and closes the sign-up sheet that
 * showRegister opened. paintEvent keeps the glowing background in a cached pixmap and rebuilds it
 * only when the size, the pixel ratio or the window colour changes.
 */
#include "ui/account/LoginView.h"

#include "backend/AuthService.h"
#include "model/AppError.h"
#include "model/L10n.h"
#include "ui/account/FormField.h"
#include "ui/account/RegisterView.h"
#include "ui/kit/AppIconView.h"
#include "ui/kit/FieldEdit.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/PrimaryButton.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/TextButton.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kColumnWidth = 340;

}

// Delegates to the other constructor with the process-wide AuthService.
LoginView::LoginView(QWidget *parent) : LoginView(AuthService::shared(), parent) {}

LoginView::LoginView(AuthService &auth, QWidget *parent)
    : QWidget(parent),
      m_auth(auth),
      m_title(new PlainLabel(this)),
      m_subtitle(new PlainLabel(this)),
      m_email(new FormField(L10n::emailLabel(), L10n::exampleEmail(), false, this)),
      m_password(new FormField(QString(), L10n::passwordDots(), true, this)),
      m_error(new PlainLabel(this)),
      m_signIn(new PrimaryButton(QString(), this)),
      m_prompt(new PlainLabel(this)),
      m_signUp(new TextButton(QString(), this))
{
    // The 500 × 600 minimum from the header leaves room around the 340-wide column.
    setMinimumSize(minimumWidth, minimumHeight);

    m_title->setTextStyle(TextStyle::title, QFont::Bold);
    m_title->setAlignment(Qt::AlignCenter);
    m_subtitle->setTextStyle(TextStyle::subheadline);
    m_subtitle->setInk(Ink::secondary());
    m_subtitle->setAlignment(Qt::AlignCenter);

    m_email->setObjectName(u"email"_s);
    // An e-mail address is kept as typed, with no automatic capital and no word suggestions.
    m_email->field()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_password->setObjectName(u"password"_s);
    // The fields lie on the glow, at its strongest in the middle.
    for (FormField *field : {m_email, m_password})
        field->field()->setGround([this] { return glow(); });
    m_error->setObjectName(u"error"_s);
    m_error->setTextStyle(TextStyle::caption);
    m_error->setInk(Ink::system(SystemColor::red));
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Stays hidden until setErrorMessage receives non-empty text, so it takes no room in the
    // layout.
    m_error->hide();

    m_signIn->setObjectName(u"signIn"_s);
    m_signIn->setPadding(QMargins(0, 12, 0, 12));
    m_prompt->setTextStyle(TextStyle::caption);
    m_prompt->setInk(Ink::secondary());
    m_signUp->setObjectName(u"signUp"_s);
    m_signUp->setTextStyle(TextStyle::caption, QFont::DemiBold);
    m_signUp->setInk(Ink::fixed(Theme::accentPurple()));

    auto *header = new QVBoxLayout;
    header->setSpacing(12);
    // The application icon at 80 × 80, or, without one, the waveform symbol in a soft purple glow.
    header->addWidget(new AppIconView(80,
                                      {.diameter = 100,
                                       .glow = Theme::withOpacity(Theme::accentPurple(), 0.15),
                                       .symbol = u"waveform.circle.fill"_s,
                                       .symbolSize = 48},
                                      this),
                      0, Qt::AlignHCenter);
    header->addWidget(m_title);
    header->addWidget(m_subtitle);

    auto *fields = new QVBoxLayout;
    fields->setSpacing(14);
    fields->addWidget(m_email);
    fields->addWidget(m_password);
    fields->addWidget(m_error);

    auto *signUpLine = new QHBoxLayout;
    signUpLine->setSpacing(4);
    signUpLine->addStretch();
    signUpLine->addWidget(m_prompt);
    signUpLine->addWidget(m_signUp);
    signUpLine->addStretch();

    auto *column = new QWidget(this);
    // The form keeps this width however wide the window grows; the stretches around it take the
    // rest.
    column->setFixedWidth(kColumnWidth);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(32);
    columnLayout->addLayout(header);
    columnLayout->addLayout(fields);
    columnLayout->addWidget(m_signIn);
    columnLayout->addLayout(signUpLine);
    // Tab goes e-mail, password, Sign In, Sign Up, whatever order the widgets were created in.
    setTabOrder(m_email->field(), m_password->field());
    setTabOrder(m_password->field(), m_signIn);
    setTabOrder(m_signIn, m_signUp);

    // Centred between stretches rather than by alignment: an aligned item is asked for its
    // height at the full width, so a caption that wraps in the column would squeeze the fields.
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(column);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addLayout(row);
    layout->addStretch();

    // Return submits nothing here: the fields have no action, and the buttons are no default
    // buttons (they are not push buttons).
    connect(m_signIn, &PrimaryButton::clicked, this, [this] { [[maybe_unused]] auto attempt = doLogin(); });
    connect(m_signUp, &TextButton::clicked, this, &LoginView::showRegister);
    connect(m_email, &FormField::textChanged, this, &LoginView::updateSignInButton);
    connect(m_password, &FormField::textChanged, this, &LoginView::updateSignInButton);
    // While an attempt runs, the button turns busy and refuses further presses.
    connect(&m_auth, &AuthService::isLoadingChanged, this, &LoginView::updateSignInButton);
    // Runs on both sign-in and sign-out, so the form starts empty either way.
    connect(&m_auth, &AuthService::isLoggedInChanged, this, &LoginView::reset);

    // Sets the starting state: both fields are empty, so the button starts disabled and dimmed.
    updateSignInButton();
    Retranslate::bind(this);
}

LoginView::~LoginView() = default;

RegisterView *LoginView::registerSheet() const
{
    return m_register;
}

// Sets every text the constructor left empty, along with the title and subtitle.
void LoginView::retranslate()
{
    m_title->setText(L10n::appName());
    m_subtitle->setText(L10n::signInSubtitle());
    m_password->setLabel(L10n::password());
    m_signIn->setText(L10n::signIn());
    m_prompt->setText(L10n::noAccountYet());
    m_signUp->setText(L10n::signUp());
}

void LoginView::updateSignInButton()
{
    // Only an empty field counts as missing: blanks are sent as typed.
    const bool incomplete = m_email->text().isEmpty() || m_password->text().isEmpty();
    // For example, with "a@b" and an empty password the button is disabled and dimmed; with both
    // filled during an attempt it is disabled but not dimmed, and busy.
    m_signIn->setEnabled(!incomplete && !m_auth.isLoading());
    // Busy does not dim: an attempt under way keeps the button at full strength.
    m_signIn->setDimmed(incomplete);
    m_signIn->setBusy(m_auth.isLoading());
}

void LoginView::setErrorMessage(const QString &message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

QCoro::Task<> LoginView::doLogin()
{
    // Guards every use of the widget after the co_await, since the screen may be deleted while the
    // request runs.
    QPointer<LoginView> self(this);
    // A local reference, so the service is reached without going through this.
    AuthService &auth = m_auth;
    // Each press clears the previous failure before the new attempt.
    setErrorMessage(QString());
    // The texts are copied before the wait, so later typing cannot change what is sent.
    const QString email = m_email->text();
    const QString password = m_password->text();
    try {
        // Named: GCC 12 mishandles some temporaries inside a co_await expression.
        auto attempt = auth.login(email, password);
        co_await attempt;
    } catch (const std::exception &error) {
        // The error is shown only if the screen still exists.
        if (self)
            self->setErrorMessage(AppError::describe(error));
    }
    // On success the window has already put its content in place of this screen.
}

void LoginView::showRegister()
{
    // Only one sheet at a time: a second press while the sheet is up does nothing.
    if (m_register)
        return;
    auto *sheet = new RegisterView(m_auth, this);
    // Deleting on close clears the QPointer m_register, which lets the next press open a new
    // sheet.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_register = sheet;
    // open() shows the dialog window-modal and returns at once.
    sheet->open();
}

void LoginView::reset()
{
    m_email->setText(QString());
    m_password->setText(QString());
    setErrorMessage(QString());
    // Rejecting closes the sheet, and WA_DeleteOnClose then deletes it.
    if (m_register)
        m_register->reject();
}

QColor LoginView::glow() const
{
    // Twice as strong on a dark window (0.08) as on a light one (0.04).
    return Theme::withOpacity(Theme::accentPurple(), Theme::isDark(this) ? 0.08 : 0.04);
}

void LoginView::paintEvent(QPaintEvent *event)
{
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels; for example, 800 × 600 at ratio 2 gives 1600 × 1200.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const QRgb window = palette().color(QPalette::Window).rgba();
    // The window colour stands for the appearance: a palette change to or from dark mode changes
    // it and forces a rebuild, as does a move to a screen with another ratio.
    if (m_background.size() != pixels || m_background.devicePixelRatio() != ratio || m_backgroundWindow != window) {
        // The faint glow spans a few 8-bit steps only: dithered, it shows no rings.
        m_background = Paint::dithered(
            size(), ratio, [area = rect(), base = palette().color(QPalette::Window), glow = glow()](QPainter &p) {
                p.setRenderHint(QPainter::Antialiasing);
                p.fillRect(area, base);
                // The glow is centred on the widget.
                Paint::radialGlow(p, QRectF(area).center(), glow, 50, 400);
            });
        // Records the window colour this pixmap was painted with, for the comparison above.
        m_backgroundWindow = window;
    }
    QPainter p(this);
    // Only the damaged rectangles are copied, with the source scaled to device pixels: a rectangle
    // at (10, 20) of 100 × 50 at ratio 2 reads (20, 40), 200 × 100 from the pixmap.
    for (const QRect &r : event->region())
        p.drawPixmap(r, m_background, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
}
