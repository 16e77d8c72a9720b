#include "PeerFileName.h"

#include <QFile>

QString PeerBaseName(const QString& name)
{
    qsizetype cut = -1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == u'/' || c == u'\\' || c == u':')
            cut = i;
    }
    const QString base = name.mid(cut + 1);
    if (base.isEmpty() || base == u"." || base == u"..")
        return {};
    for (const QChar c : base) {
        // C0, DEL and C1 controls: a terminal or a file list would show them as something else.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            return {};
    }
    return FitNameToDisk(base);
}

QString FitNameToDisk(const QString& name)
{
    if (QFile::encodeName(name).size() <= kMaxNameBytes)
        return name;
    // The extension tells what the file is: it stays, the stem gives way,
    // by whole characters (a pair of surrogates is one).
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension = dot > 0 ? name.mid(dot) : QString();
    if (QFile::encodeName(extension).size() > kMaxNameBytes / 4)
        extension.clear();
    QString stem = extension.isEmpty() ? name : name.left(dot);
    const qsizetype room = kMaxNameBytes - QFile::encodeName(extension).size();
    while (!stem.isEmpty() && QFile::encodeName(stem).size() > room)
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    return stem + extension;
}
