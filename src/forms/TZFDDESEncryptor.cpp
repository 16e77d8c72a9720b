#include "TZFDDESEncryptor.h"

#include "DesStreamCipher.h"
#include "TZarnException.h"

QByteArray TZFDDESEncryptor::Encrypt(const QByteArray& source, const QByteArray& key) const
{
    return DesStreamForm(source, key, true);
}

QByteArray TZFDDESEncryptor::Decrypt(const QByteArray& source, const QByteArray& key) const
{
    // The stream form always ends on a block boundary; a ragged length is a
    // cut or foreign file, which the block cipher would silently shorten.
    if (source.size() % 8 != 0)
        throw TZarnException(
            QStringLiteral("Invalid file format: %1 bytes are not whole 8-byte blocks").arg(source.size()));
    return DesStreamForm(source, key, false);
}
