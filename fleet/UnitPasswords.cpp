/*
 * Keeps an in-memory map of unit passwords in step with an asynchronous password vault. fetch,
 * remember and forget each hand the vault a callback, and the map changes only when that answer
 * arrives, except in forget, which drops the entry at once; lookup only reads the map. Each
 * callback holds a weak pointer to a shared flag that the destructor sets to false, so an answer
 * that comes after this object is gone changes nothing and reaches no `done`.
 */
#include "fleet/UnitPasswords.h"

TUnitPasswords::TUnitPasswords(TPasswordVault& vault)
    : m_vault(vault)
{
}

TUnitPasswords::~TUnitPasswords()
{
    *m_alive = false;
}

void TUnitPasswords::fetch(const QString& unitName, std::function<void(QString error)> done)
{
    // Only a weak pointer is captured, so a pending answer does not keep the flag alive on its
    // own.
    std::weak_ptr<bool> alive = m_alive;
    m_vault.read(unitName, [this, alive, unitName, done = std::move(done)](std::optional<QString> password,
                                                                           QString error) {
        const auto lock = alive.lock();
        if (!lock || !*lock)
            return;
        // With an error and no password the store could not answer, so whatever was known before
        // is kept and `done` only hears the error.
        if (password)
            m_known[unitName] = *password;
        else if (error.isEmpty())
            m_known.erase(unitName); // forgotten elsewhere meanwhile
        if (done)
            done(error);
    });
}

std::optional<QString> TUnitPasswords::lookup(const QString& unitName) const
{
    const auto it = m_known.find(unitName);
    if (it == m_known.end())
        return std::nullopt;
    return it->second;
}

void TUnitPasswords::remember(const QString& unitName, const QString& password, TPasswordVault::TDone done)
{
    std::weak_ptr<bool> alive = m_alive;
    m_vault.write(unitName, password, [this, alive, unitName, password, done = std::move(done)](bool ok,
                                                                                              QString error) {
        const auto lock = alive.lock();
        if (!lock || !*lock)
            return;
        // The map changes only after the store accepted the password, so a failed write leaves
        // lookup() as it was.
        if (ok)
            m_known[unitName] = password;
        if (done)
            done(ok, error);
    });
}

void TUnitPasswords::forget(const QString& unitName, TPasswordVault::TDone done)
{
    // Gone from here at once: a password the user wants forgotten is not used
    // again even while the store is still answering.
    m_known.erase(unitName);
    std::weak_ptr<bool> alive = m_alive;
    m_vault.forget(unitName, [alive, done = std::move(done)](bool ok, QString error) {
        const auto lock = alive.lock();
        if (lock && *lock && done)
            done(ok, error);
    });
}
