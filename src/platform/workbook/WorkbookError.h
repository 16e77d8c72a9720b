#pragma once

#include <QString>
#include <stdexcept>

namespace workbook {

// Every failure of the workbook layer: a stream that is truncated, damaged or
// from a newer program, a file the importer cannot read.
class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace workbook
