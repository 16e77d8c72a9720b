#pragma once

#include "TZFDEncryptor.h"

// The certificate kind. No certificate-based encryption exists in this
// client, so both directions refuse with TZarnException rather than hand back
// an empty package that would pass for a successful one.
class TZFDPKIEncryptor : public TZFDEncryptor {
public:
    QByteArray Encrypt(const QByteArray& source, const QByteArray& key) const override;
    QByteArray Decrypt(const QByteArray& source, const QByteArray& key) const override;
};
