#pragma once

#include "TZFDEncryptor.h"

// No protection: both directions give the bytes unchanged.
class TZFDNoneEncryptor : public TZFDEncryptor {
public:
    QByteArray Encrypt(const QByteArray& source, const QByteArray&) const override { return source; }
    QByteArray Decrypt(const QByteArray& source, const QByteArray&) const override { return source; }
};
