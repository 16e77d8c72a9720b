#pragma once

#include <QString>
#include <stdexcept>

namespace tabledb {

// Every failure of the table layer: a file that cannot be opened, a wrong key,
// a statement the engine refuses, a transaction already running.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace tabledb
