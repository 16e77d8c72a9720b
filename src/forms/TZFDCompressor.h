#pragma once

#include <QByteArray>
#include <QString>

// One way of bundling a form's XML and workbook into one payload. Each
// operation returns new bytes and leaves its arguments alone.
class TZFDCompressor {
public:
    virtual ~TZFDCompressor() = default;
    virtual QByteArray Pack(const QByteArray& source, const QString& entryName) const = 0;
    virtual QByteArray Unpack(const QByteArray& packed, const QString& entryName) const = 0;
    virtual QByteArray PackPair(const QByteArray& first, const QByteArray& second, const QString& firstName,
                                const QString& secondName) const = 0;
};
