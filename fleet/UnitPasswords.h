#pragma once
// The communication passwords the user asked the program to remember, one per
// registered unit, as the window needs them: fetched from the store when a
// unit is chosen (the store answers later) and looked up at once when the
// controller asks for the password. A password not fetched, not kept, or
// kept in a store that is not there looks the same: none, and the user is
// asked as before.
#include "fleet/PasswordVault.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class TUnitPasswords {
public:
    explicit TUnitPasswords(TPasswordVault& vault);
    ~TUnitPasswords();
    TUnitPasswords(const TUnitPasswords&) = delete;
    TUnitPasswords& operator=(const TUnitPasswords&) = delete;

    // Asks the store for the unit's password; lookup() has it once it came.
    // `done` (optional) hears the store's error, empty when none.
    void fetch(const QString& unitName, std::function<void(QString error)> done = {});
    // The unit's password, when the store gave one.
    std::optional<QString> lookup(const QString& unitName) const;

    // Keeps the password in the store (and here once the store took it).
    void remember(const QString& unitName, const QString& password, TPasswordVault::TDone done = {});
    // Takes it out of the store and out of here.
    void forget(const QString& unitName, TPasswordVault::TDone done = {});

private:
    TPasswordVault& m_vault;
    std::map<QString, QString> m_known;
    // Answers that come after this object is gone find it gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
