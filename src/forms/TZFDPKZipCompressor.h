#pragma once

#include "TZFDCompressor.h"

#include <QStringList>

// Zip archives built and read in memory. Entry names are exactly the names
// given, without folders, in GBK (the platform's code page; no UTF-8 flag),
// and no zip password is set: the DES layer around the whole archive is the
// protection.
class TZFDPKZipCompressor : public TZFDCompressor {
public:
    // The largest entry Unpack extracts; a larger one is refused.
    static constexpr qint64 kMaxEntrySize = qint64(512) << 20;

    // One entry, deflated at the normal level, or stored when deflating would
    // make it larger.
    QByteArray Pack(const QByteArray& source, const QString& entryName) const override;
    // The named entry of the archive; TZarnException for a broken archive, a
    // missing entry or a failed check sum.
    QByteArray Unpack(const QByteArray& packed, const QString& entryName) const override;
    // Two entries in this order, both stored (method 0).
    QByteArray PackPair(const QByteArray& first, const QByteArray& second, const QString& firstName,
                        const QString& secondName) const override;

    // The names of the archive's entries in archive order (diagnostics).
    static QStringList EntryNames(const QByteArray& packed);
};
