#pragma once

#include "model/AppError.h"

#include <QString>

// The keyring kept the session token that a sign-out asked it to delete, so the next start would
// sign the same user in again: the user is still signed in on this computer. A locked keyring is
// told in words of ours; any other refusal with the keyring's own words.
class KeyringError : public AppError
{
public:
    static KeyringError locked() { return KeyringError(true, QString()); }
    static KeyringError refused(QString keyringText) { return KeyringError(false, std::move(keyringText)); }

    bool isLocked() const { return m_locked; }
    QString description() const override;

private:
    KeyringError(bool locked, QString keyringText) : m_locked(locked), m_keyringText(std::move(keyringText)) {}

    bool m_locked;
    QString m_keyringText;
};
