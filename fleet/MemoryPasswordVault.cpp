#include "fleet/MemoryPasswordVault.h"

#include <QMetaObject>

TMemoryPasswordVault::TMemoryPasswordVault(QObject* parent)
    : QObject(parent)
{
}

// Answered from the event loop: a caller written against this store must
// not count on an answer before the call returns, as with a real keyring.
void TMemoryPasswordVault::read(const QString& unitName, TReadDone done)
{
    std::optional<QString> password;
    QString error;
    if (m_unavailable) {
        error = unavailableMessage;
    } else if (const auto it = m_passwords.find(unitName); it != m_passwords.end()) {
        password = it->second;
    }
    QMetaObject::invokeMethod(this, [done = std::move(done), password, error] {
        if (done)
            done(password, error);
    }, Qt::QueuedConnection);
}

void TMemoryPasswordVault::write(const QString& unitName, const QString& password, TDone done)
{
    if (!m_unavailable)
        m_passwords[unitName] = password;
    QMetaObject::invokeMethod(this, [done = std::move(done), ok = !m_unavailable] {
        if (done)
            done(ok, ok ? QString() : unavailableMessage);
    }, Qt::QueuedConnection);
}

void TMemoryPasswordVault::forget(const QString& unitName, TDone done)
{
    if (!m_unavailable)
        m_passwords.erase(unitName);
    QMetaObject::invokeMethod(this, [done = std::move(done), ok = !m_unavailable] {
        if (done)
            done(ok, ok ? QString() : unavailableMessage);
    }, Qt::QueuedConnection);
}
