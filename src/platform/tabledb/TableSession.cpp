#include "TableSession.h"

#include "TableDbError.h"

#include <openssl/evp.h>

#include <QHash>
#include <QMutex>
#include <algorithm>

namespace tabledb {

namespace {
// Fixed salt and count: the key of a file must be the same on every machine
// that shares the installation's password.
constexpr char kSalt[] = "Zarn table engine key";
// The passwords are installation settings rather than words users choose, so
// a moderate count keeps the start quick.
constexpr int kIterations = 4096;

QByteArray deriveKey(const QString& password)
{
    const QByteArray secret = password.toUtf8();
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char*>(kSalt), int(sizeof kSalt - 1),
                          kIterations, EVP_sha256(), int(sizeof out), out) != 1)
        throw Error(QStringLiteral("Cannot derive the table key"));
    return "x'" + QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex() + "'";
}
} // namespace

QByteArray Session::rawKeyFor(const QString& password)
{
    // A cache of a pure function: the same password always gives the same key.
    static QMutex mutex;
    static QHash<QString, QByteArray> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.find(password);
    if (it == cache.end())
        it = cache.insert(password, deriveKey(password));
    return *it;
}

void Session::addPassword(const QString& password)
{
    if (std::find(passwords_.begin(), passwords_.end(), password) == passwords_.end())
        passwords_.push_back(password);
}

} // namespace tabledb
