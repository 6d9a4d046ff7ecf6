#pragma once
// A password store in memory, answering from the event loop as a keyring
// does: for tests, and for a run that must leave nothing behind. It can play
// a store that is not there (every call fails).
#include "fleet/PasswordVault.h"

#include <QObject>

#include <map>

class TMemoryPasswordVault : public QObject, public TPasswordVault {
    Q_OBJECT
public:
    explicit TMemoryPasswordVault(QObject* parent = nullptr);

    void read(const QString& unitName, TReadDone done) override;
    void write(const QString& unitName, const QString& password, TDone done) override;
    void forget(const QString& unitName, TDone done) override;

    // Every call fails from now on, as without a keyring.
    void setUnavailable(bool unavailable) { m_unavailable = unavailable; }
    const std::map<QString, QString>& stored() const { return m_passwords; }

    static inline const QString unavailableMessage = QStringLiteral("Nenhum chaveiro disponível");

private:
    std::map<QString, QString> m_passwords;
    bool m_unavailable = false;
};
