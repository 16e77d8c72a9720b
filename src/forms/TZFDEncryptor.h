#pragma once

#include <QByteArray>

// One way of protecting the bytes of form files and packages. Each operation
// returns new bytes and leaves its argument alone.
class TZFDEncryptor {
public:
    virtual ~TZFDEncryptor() = default;
    virtual QByteArray Encrypt(const QByteArray& source, const QByteArray& key) const = 0;
    virtual QByteArray Decrypt(const QByteArray& source, const QByteArray& key) const = 0;
};
