#pragma once
// The desktop's keyring (the Secret Service, through QtKeychain): one entry
// per unit under the service "r47remote", keyed by the unit's name. Without a
// keyring every call fails with the keyring's reason; nothing is ever written
// to a plain file instead.
#include "fleet/PasswordVault.h"

#include <QObject>

class TKeychainPasswordVault : public QObject, public TPasswordVault {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("r47remote");

    explicit TKeychainPasswordVault(QObject* parent = nullptr);

    void read(const QString& unitName, TReadDone done) override;
    void write(const QString& unitName, const QString& password, TDone done) override;
    void forget(const QString& unitName, TDone done) override;
};
