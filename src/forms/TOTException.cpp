/*
 * Prefixes the text before TZarnException receives it, so handlers of either type see the marker.
 */
#include "TOTException.h"

TOTException::TOTException(const QString& text)
    : TZarnException(QStringLiteral("[Zarn Template Parsing Error]") + text)
{
}
