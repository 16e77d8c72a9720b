#include "PeerFileName.h"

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
    return base;
}
