#include "TRtfReader.h"

#include <QTextCursor>
#include <QTextDocument>

TRtfReader::TRtfReader(const TRtfLimits& limits) : m_limits(limits) {}

bool TRtfReader::LooksLikeRtf(const QByteArray& rtf)
{
    return rtf.trimmed().startsWith("{\\rtf");
}

bool TRtfReader::Insert(const QByteArray& rtf, QTextCursor& cursor) const
{
    if (!LooksLikeRtf(rtf))
        return false;
    cursor.insertText(PlainText(rtf));
    return true;
}

bool TRtfReader::Load(const QByteArray& rtf, QTextDocument& document) const
{
    if (!LooksLikeRtf(rtf))
        return false;
    document.clear();
    QTextCursor cursor(&document);
    return Insert(rtf, cursor);
}

QString TRtfReader::PlainText(const QByteArray&)
{
    return {};
}
