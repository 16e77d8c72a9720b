/*
 * Both directions end in the same exception, whatever the input; refuse() being noreturn is what
 * lets them omit a return value.
 */
#include "TZFDPKIEncryptor.h"

#include "TZarnException.h"

namespace {

[[noreturn]] void refuse()
{
    throw TZarnException(QStringLiteral("Certificate encryption of form data (encryptor kind 1) is not available"));
}

} // namespace

QByteArray TZFDPKIEncryptor::Encrypt(const QByteArray&, const QByteArray&) const
{
    refuse();
}

QByteArray TZFDPKIEncryptor::Decrypt(const QByteArray&, const QByteArray&) const
{
    refuse();
}
