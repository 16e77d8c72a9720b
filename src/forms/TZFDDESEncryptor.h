#pragma once

#include "TZFDEncryptor.h"

// The DES stream form (DesStreamForm) under the 8-byte codec key.
class TZFDDESEncryptor : public TZFDEncryptor {
public:
    QByteArray Encrypt(const QByteArray& source, const QByteArray& key) const override;
    // Throws TZarnException "Invalid file format" for anything that is not
    // whole 8-byte blocks whose last one ends in a count from 0 to 7.
    QByteArray Decrypt(const QByteArray& source, const QByteArray& key) const override;
};
