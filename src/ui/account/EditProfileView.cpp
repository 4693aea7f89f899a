/*
 * Builds the edit-profile sheet and runs its save request. The session decides what the sheet
 * shows. updateEmail follows its currentUserChanged signal, and showEvent reloads the name field
 * from it when the program shows the sheet. updateSaveButton enables Save only while the trimmed
 * name is not empty and no request runs. saveProfile sends the trimmed name and writes the
 * returned profile back into the session if that session is still the one that asked. It reports
 * the result in the sheet if the sheet still exists. m_isSaving changes only in setSaving, which
 * keeps the button in step.
 */
#include "ui/account/EditProfileView.h"

#include "backend/APIService.h"
#include "backend/AuthService.h"
#include "model/AppError.h"
#include "model/L10n.h"
#include "model/TextTrim.h"
#include "ui/kit/ErrorCaption.h"
#include "ui/kit/FieldEdit.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/Paint.h"
#include "ui/kit/PlainLabel.h"
#include "ui/kit/PrimaryButton.h"
#include "ui/kit/Retranslate.h"
#include "ui/kit/ScreenRoom.h"
#include "ui/kit/SheetHeader.h"
#include "ui/kit/SymbolButton.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Symbols.h"

#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Plain text on the shaded rounded box the profile and password fields stand on: shown, never
// edited or focused.
class ShadedText : public PlainLabel
{
public:
    // The 10-pixel margins keep the text clear of the rounded box drawn behind it.
    explicit ShadedText(QWidget *parent) : PlainLabel(parent) { setContentsMargins(10, 10, 10, 10); }

protected:
    // The box is painted first and the text over it. The inner braces end this QPainter before
    // PlainLabel paints, because a widget can have only one active painter at a time.
    void paintEvent(QPaintEvent *event) override
    {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // The label's own palette carries its text colour: take the fill from what it inherits.
            const QPalette &inherited = parentWidget() ? parentWidget()->palette() : palette();
            // The 8-pixel corners and the quaternary fill are the same as the editable fields use,
            // so the read-only e-mail box looks like them.
            Paint::fillRoundedRect(p, rect(), 8, FieldEdit::fillColor(FieldEdit::Fill::quaternary, inherited));
        }
        PlainLabel::paintEvent(event);
    }
};

// Stacks a caption 6 pixels above its content. The caller's addLayout takes ownership of the
// returned layout.
QVBoxLayout *block(PlainLabel *label, QWidget *content)
{
    auto *layout = new QVBoxLayout;
    layout->setSpacing(6);
    layout->addWidget(label);
    layout->addWidget(content);
    return layout;
}

}

// Delegates with the session and the client from their shared() accessors.
EditProfileView::EditProfileView(QWidget *parent) : EditProfileView(AuthService::shared(), APIService::shared(), parent)
{}

EditProfileView::EditProfileView(AuthService &auth, APIService &api, QWidget *parent)
    : QDialog(parent),
      m_auth(auth),
      m_api(api),
      m_header(new SheetHeader(TextStyle::title3, QMargins(20, 20, 20, 20), this)),
      m_emailLabel(new PlainLabel(L10n::emailLabel(), TextStyle::caption, this)),
      m_email(new ShadedText(this)),
      m_nameLabel(new PlainLabel(L10n::nameLabel(), TextStyle::caption, this)),
      m_name(new FieldEdit(this, FieldEdit::Fill::quaternary)),
      m_error(new ErrorCaption(this)),
      m_success(new SymbolLabel(u"checkmark.circle.fill"_s, QString(), this)),
      m_save(new PrimaryButton(QString(), this))
{
    // The sheet is held at sheetSize, 380 by 340, and blocks only the window beneath it.
    ScreenRoom::fixSize(this, sheetSize);
    setWindowModality(Qt::WindowModal);
    connect(m_header->closeButton(), &SymbolButton::clicked, this, &QDialog::reject);

    m_emailLabel->setInk(Ink::secondary());
    m_email->setObjectName(u"email"_s);
    m_email->setTextStyle(TextStyle::subheadline);
    m_email->setInk(Ink::secondary());
    // Wrapping anywhere lets a long address with no spaces break into lines inside the fixed-width
    // sheet.
    m_email->setWrapAnywhere(true);
    m_email->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_nameLabel->setInk(Ink::secondary());
    m_name->setObjectName(u"name"_s);

    m_error->setObjectName(u"error"_s);
    m_error->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_success->setObjectName(u"success"_s);
    m_success->setInk(Ink::system(SystemColor::green));
    m_success->setSpacing(6);
    m_success->hide();

    m_save->setObjectName(u"save"_s);
    m_save->setGradientDirection(GradientDirection::leadingToTrailing);
    m_save->setPadding(QMargins(0, 10, 0, 10));

    auto *content = new QVBoxLayout;
    content->setContentsMargins(20, 20, 20, 20);
    content->setSpacing(16);
    content->addLayout(block(m_emailLabel, m_email));
    content->addLayout(block(m_nameLabel, m_name));
    content->addWidget(m_error);
    content->addWidget(m_success, 0, Qt::AlignHCenter);
    content->addWidget(m_save);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(new Hairline(this));
    layout->addLayout(content);
    layout->addStretch();

    // Only the name field and Save come before the close button in the tab chain; the e-mail box
    // never takes focus.
    setTabOrder(m_name, m_save);
    setTabOrder(m_save, m_header->closeButton());
    // The name field takes the first focus.
    m_name->setFocus();

    // Return saves nothing: the field has no action and no button here is a default button.
    connect(m_save, &PrimaryButton::clicked, this, [this] { [[maybe_unused]] auto save = saveProfile(); });
    // Each edit of the name re-checks whether Save may be pressed.
    connect(m_name, &QLineEdit::textChanged, this, &EditProfileView::updateSaveButton);
    // The e-mail line follows the session at once, for example going blank on a sign-out. The name
    // field is reloaded only when the sheet is shown.
    connect(&m_auth, &AuthService::currentUserChanged, this, &EditProfileView::updateEmail);

    // The e-mail line is filled now; the name waits for the first showEvent.
    updateEmail();
    updateSaveButton();
    Retranslate::bind(this);
}

EditProfileView::~EditProfileView() = default;

void EditProfileView::retranslate()
{
    m_header->setTitle(L10n::editProfile());
    setWindowTitle(m_header->title());
    m_name->setPlaceholderText(L10n::yourName());
    // The field is announced by its caption's text.
    m_name->setAccessibleName(m_nameLabel->text());
    m_success->setText(L10n::profileUpdated());
    m_save->setText(L10n::save());
}

// Example: "  Ann\t" trims to "Ann" and may be saved, while "\t  " trims to empty and may not.
bool EditProfileView::canSave(const QString &name)
{
    return !trimSpacesAndTabs(name).isEmpty();
}

void EditProfileView::showEvent(QShowEvent *event)
{
    // The base class handles the event first. Below, a spontaneous show, such as the window system
    // restoring the window, does not reload the name, so an edit in progress survives it.
    QDialog::showEvent(event);
    // Each time the sheet comes on screen the field starts from the stored name again.
    if (!event->spontaneous())
        m_name->setText(m_auth.currentUser() ? m_auth.currentUser()->name : QString());
}

void EditProfileView::updateEmail()
{
    // With no signed-in user the line goes blank rather than keeping the last address.
    m_email->setText(m_auth.currentUser() ? m_auth.currentUser()->email : QString());
}

void EditProfileView::updateSaveButton()
{
    // The same trimming rule as saveProfile decides whether Save is enabled, so the button is
    // never on for a name that would be sent empty.
    m_save->setEnabled(!m_isSaving && canSave(m_name->text()));
    m_save->setBusy(m_isSaving);
}

void EditProfileView::setSaving(bool saving)
{
    m_isSaving = saving;
    updateSaveButton();
}

QCoro::Task<> EditProfileView::saveProfile()
{
    // There are two guards, each checked after the await before use. self covers the sheet, which
    // may be deleted while the request is out; auth covers the session object.
    QPointer<EditProfileView> self(this);
    QPointer<AuthService> auth(&m_auth);
    APIService &api = m_api;
    setSaving(true);
    m_error->setMessage(QString());
    m_success->hide();
    // The name is sent trimmed: "  Ann " goes out as "Ann".
    const QString name = trimSpacesAndTabs(m_name->text());
    // The session number at send time is compared with the current one once the answer arrives.
    const quint64 session = m_auth.session();
    try {
        // Named: GCC 12 mishandles some temporaries inside a co_await expression.
        auto request = api.updateProfile(name);
        UserProfile profile = co_await request;
        // auth is tested for null before isLoggedIn and session are called on it. The profile is
        // stored even if the sheet is already gone.
        if (auth && auth->isLoggedIn() && auth->session() == session)
            auth->setCurrentUser(std::move(profile));
        if (self)
            self->m_success->show();
    } catch (const std::exception &error) {
        // Any std::exception becomes a readable message. The field keeps its text for another try.
        if (self)
            self->m_error->setMessage(AppError::describe(error));
    }
    // Both outcomes end the saving state, unless the sheet is gone.
    if (self)
        self->setSaving(false);
}
