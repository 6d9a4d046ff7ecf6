#pragma once
// Where a unit's communication password may be remembered: never in the
// registry's file, only in a store made for secrets (the desktop's keyring).
// Each call answers later, through its callback, on the caller's thread: a
// keyring may first ask the user to unlock it. A store that is not there (no
// keyring running) answers with an error, and the program then asks for the
// password as it always did.
#include <QString>

#include <functional>
#include <optional>

class TPasswordVault {
public:
    // The password, or nullopt: none is kept (error empty) or the store failed (error says why).
    using TReadDone = std::function<void(std::optional<QString> password, QString error)>;
    // Done, or why not.
    using TDone = std::function<void(bool ok, QString error)>;

    virtual ~TPasswordVault() = default;
    virtual void read(const QString& unitName, TReadDone done) = 0;
    virtual void write(const QString& unitName, const QString& password, TDone done) = 0;
    // Forgetting a password that is not kept succeeds.
    virtual void forget(const QString& unitName, TDone done) = 0;
};
