#include "TKeychainSecretStore.h"

#include "IMConstants.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

constexpr int kKeyringTimeoutMs = 5000;

// Runs the job and waits for it; false when it failed or took too long.
bool RunJob(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    // Never fall back to a plain file of QtKeychain's own: without a keyring
    // the preferences file keeps the password.
    job.setInsecureFallback(false);
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(kKeyringTimeoutMs);
    job.start();
    loop.exec();
    return timeout.isActive() && job.error() == QKeychain::NoError;
}

} // namespace

std::unique_ptr<TKeychainSecretStore> TKeychainSecretStore::CreateIfAvailable()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value())
        return nullptr;
    return std::unique_ptr<TKeychainSecretStore>(new TKeychainSecretStore);
}

std::optional<QString> TKeychainSecretStore::Read(const QString& key)
{
    QKeychain::ReadPasswordJob job(IMConst::KeyringService);
    job.setKey(key);
    if (!RunJob(job))
        return std::nullopt;
    return job.textData();
}

bool TKeychainSecretStore::Write(const QString& key, const QString& secret)
{
    QKeychain::WritePasswordJob job(IMConst::KeyringService);
    job.setKey(key);
    job.setTextData(secret);
    return RunJob(job);
}

void TKeychainSecretStore::Remove(const QString& key)
{
    QKeychain::DeletePasswordJob job(IMConst::KeyringService);
    job.setKey(key);
    RunJob(job);
}
