/*
 * Words the error: a locked keyring in our text, else the keyring's own.
 */
#include "backend/KeyringError.h"

#include "model/L10n.h"

QString KeyringError::description() const
{
    return L10n::sessionKeptByKeyring(m_locked ? L10n::keyringLocked() : m_keyringText);
}
