#pragma once

#include "ui/account/ChangePasswordView.h"
#include "ui/account/EditProfileView.h"
#include "ui/account/LegalView.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class APIService;
class AuthService;
class ErrorCaption;
class PlainLabel;
class QAbstractButton;
class QScrollArea;
class SheetHeader;
class TextButton;

// The account sheet: who is signed in (avatar, name, e-mail address and the way to edit the
// profile), the rows to change the password, switch the account and read the legal documents,
// Sign Out and the version line. The profile, password and legal sheets open over it and close
// back to it. Sign Out, and a switch once confirmed, end the session (nothing goes to the
// backend) and close the sheet; the window then shows its sign-in screen. Until the keyring has
// answered, the sheet shows that it works, with every button off. Where the keyring keeps the
// session, the sheet stays, says so in its red caption, and the user stays signed in.
//
// Everything it shows of the user comes from the session, and it follows every change there:
// without a profile (a restored session whose profile has not arrived yet) the card is left out.
class AccountView : public QDialog
{
    Q_OBJECT

public:
    static constexpr QSize sheetSize{440, 680};

    // On the process's session and client.
    explicit AccountView(QWidget *parent = nullptr);
    AccountView(AuthService &auth, APIService &api, QWidget *parent = nullptr);
    ~AccountView() override;

    void retranslate();

    // The avatar's text: the name's first character as users see it, upper-cased in full (ß
    // gives SS). Nothing is trimmed first: a leading blank gives a blank.
    static QString initial(const QString &name);
    static QString versionLine();

    // The nested sheets and the switch-account alert while they are up, or null.
    EditProfileView *profileSheet() const { return m_profileSheet; }
    ChangePasswordView *passwordSheet() const { return m_passwordSheet; }
    LegalView *legalSheet() const { return m_legalSheet; }
    QMessageBox *switchAlert() const { return m_switchAlert; }

    // Does nothing while a sign-out waits for the keyring: the sheet stays to tell how it ended.
    void reject() override;

private:
    template<typename Sheet>
    void present(QPointer<Sheet> &slot, const std::function<Sheet *()> &make);
    void showEditProfile();
    void showChangePassword();
    void showLegal();
    void showSwitchConfirm();
    void updateSwitchAlert();
    QCoro::Task<> signOut();
    // Busy while the keyring is awaited: the spinner in Sign Out, and every button off.
    void setSigningOut(bool on);
    QList<QAbstractButton *> buttons() const;
    void updateProfile();

    AuthService &m_auth;
    APIService &m_api;
    SheetHeader *m_header;
    QScrollArea *m_scroll;
    QWidget *m_card;
    PlainLabel *m_avatar;
    PlainLabel *m_name;
    PlainLabel *m_email;
    TextButton *m_editProfile;
    QList<QAbstractButton *> m_rows;
    QAbstractButton *m_signOut;
    ErrorCaption *m_error;
    PlainLabel *m_version;
    bool m_signingOut = false;
    QPointer<EditProfileView> m_profileSheet;
    QPointer<ChangePasswordView> m_passwordSheet;
    QPointer<LegalView> m_legalSheet;
    QPointer<QMessageBox> m_switchAlert;
};
