#include "fleet/widgets/KeychainPasswordVault.h"

#include <qt6keychain/keychain.h>

namespace {
// The key of a unit's entry: its name, behind a prefix that keeps the
// program's entries apart from any other kind it may keep later.
QString entryKey(const QString& unitName)
{
    return QStringLiteral("unit/") + unitName;
}

template <typename TJob>
TJob* makeJob(QObject* parent, const QString& unitName)
{
    auto* job = new TJob(TKeychainPasswordVault::service, parent);
    job->setAutoDelete(true);
    // A keyring that is not there must never become a plain file of passwords.
    job->setInsecureFallback(false);
    job->setKey(entryKey(unitName));
    return job;
}

// In the window's words, with the keyring's own when it gave any. Without a
// session bus the keyring answers at once with an unnamed error.
QString reasonOf(const QKeychain::Job* job)
{
    QString what;
    switch (job->error()) {
    case QKeychain::NoBackendAvailable:
        what = QStringLiteral("nenhum chaveiro disponível");
        break;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        what = QStringLiteral("acesso ao chaveiro negado");
        break;
    default:
        what = QStringLiteral("chaveiro indisponível");
        break;
    }
    const QString detail = job->errorString();
    return detail.isEmpty() ? what : QStringLiteral("%1 (%2)").arg(what, detail);
}
} // namespace

TKeychainPasswordVault::TKeychainPasswordVault(QObject* parent)
    : QObject(parent)
{
}

void TKeychainPasswordVault::read(const QString& unitName, TReadDone done)
{
    auto* job = makeJob<QKeychain::ReadPasswordJob>(this, unitName);
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* finished) {
        if (!done)
            return;
        const auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
        if (finished->error() == QKeychain::NoError)
            done(read->textData(), {});
        else if (finished->error() == QKeychain::EntryNotFound)
            done(std::nullopt, {});
        else
            done(std::nullopt, reasonOf(finished));
    });
    job->start();
}

void TKeychainPasswordVault::write(const QString& unitName, const QString& password, TDone done)
{
    auto* job = makeJob<QKeychain::WritePasswordJob>(this, unitName);
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* finished) {
        if (done)
            done(finished->error() == QKeychain::NoError,
                 finished->error() == QKeychain::NoError ? QString() : reasonOf(finished));
    });
    job->start();
}

void TKeychainPasswordVault::forget(const QString& unitName, TDone done)
{
    auto* job = makeJob<QKeychain::DeletePasswordJob>(this, unitName);
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* finished) {
        const bool ok = finished->error() == QKeychain::NoError || finished->error() == QKeychain::EntryNotFound;
        if (done)
            done(ok, ok ? QString() : reasonOf(finished));
    });
    job->start();
}
