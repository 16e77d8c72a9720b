#pragma once

#include "TZFDCompressor.h"

// No archive: Pack and Unpack copy; PackPair puts the second payload before
// the first without a separator, so the pair cannot be split again.
class TZFDNoneCompressor : public TZFDCompressor {
public:
    QByteArray Pack(const QByteArray& source, const QString&) const override { return source; }
    QByteArray Unpack(const QByteArray& packed, const QString&) const override { return packed; }
    QByteArray PackPair(const QByteArray& first, const QByteArray& second, const QString&,
                        const QString&) const override
    {
        return second + first;
    }
};
