#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace tabledb {

// The passwords an application registers with the engine. A database opens
// with whichever registered password fits it, so callers never prompt.
//
// The engine works with raw 256-bit keys: a password is stretched once per
// process (PBKDF2), and only when a database needs it, so opening a database
// does not pay the derivation again.
class Session {
public:
    void addPassword(const QString& password);
    int size() const { return int(passwords_.size()); }
    // The raw key of the password registered at `index`.
    QByteArray key(int index) const { return rawKeyFor(passwords_.at(size_t(index))); }

    // The raw key of one password, as the engine takes it ("x'<64 hex>'").
    static QByteArray rawKeyFor(const QString& password);

private:
    std::vector<QString> passwords_;
};

} // namespace tabledb
