#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace tabledb {

// The passwords an application registers with the engine. A database opens
// with whichever registered password fits it, so callers never prompt.
//
// The engine works with raw 256-bit keys: a password is stretched once per
// process (PBKDF2), so opening a database does not pay the derivation again.
class Session {
public:
    void addPassword(const QString& password);
    const std::vector<QByteArray>& keys() const { return keys_; }

    // The raw key of one password, as the engine takes it ("x'<64 hex>'").
    static QByteArray rawKeyFor(const QString& password);

private:
    std::vector<QByteArray> keys_;
};

} // namespace tabledb
