/*
 * Scans the first bytes of a text to find where the content to be parsed begins.
 */
#include "XMLFragment.h"

namespace XMLFragment {

qsizetype SkipXmlDeclaration(QByteArrayView text)
{
    qsizetype p = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype q = p;
    while (q < text.size() && quint8(text[q]) <= 0x20)
        ++q;
    // Blanks are skipped only to look for a declaration; without one the result is p, so they stay
    // part of the content.
    if (!text.sliced(q).startsWith("<?xml"))
        return p;
    const qsizetype after = q + 5;
    if (after < text.size() && quint8(text[after]) > 0x20 && text[after] != '?')
        return p;  // a processing instruction such as "xml-stylesheet"
    const qsizetype end = text.indexOf("?>", after);
    return end < 0 ? -1 : end + 2;
}

} // namespace XMLFragment
