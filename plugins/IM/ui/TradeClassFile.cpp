/*
 * Reads the two-level list of trades and sub-trades from an XML file into memory and answers
 * lookups by position. Load and Parse both clear the list first, so a failed read leaves it empty
 * and does not keep the previous content.
 */
#include "TradeClassFile.h"

#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "TZarnGlobals.h"

#include <QFile>

QString TradeClassFile::DefaultPath()
{
    return TZarnGlobals::Instance().InstallRoot + QStringLiteral("hyfl.xml");
}

void TradeClassFile::Load(const QString& path)
{
    m_trades.clear();
    QFile file(path);
    // The size is asked before opening; a missing file reports 0 and is then turned away by
    // open().
    if (file.size() > MaxFileBytes || !file.open(QIODevice::ReadOnly))
        return;
    Parse(QString::fromUtf8(file.read(MaxFileBytes)));
}

void TradeClassFile::Parse(const QString& text)
{
    m_trades.clear();
    TXMLTagParser::Limits limits;
    limits.MaxStanzaBytes = MaxFileBytes;
    TXMLTagParser parser(limits);
    parser.ParseString(text, QString());
    const std::unique_ptr<TXMLTag> root = parser.PopTag();
    if (!root)
        return;
    for (const TXMLTag* trade : root->ChildTags()) {
        Trade& entry = m_trades.emplace_back();
        entry.Name = trade->GetAttribute(QStringLiteral("name"));
        for (const TXMLTag* subtrade : trade->ChildTags())
            entry.Subtrades << subtrade->GetAttribute(QStringLiteral("name"));
    }
}

QStringList TradeClassFile::TradeNames() const
{
    QStringList names;
    for (const Trade& trade : m_trades)
        names << trade.Name;
    return names;
}

QStringList TradeClassFile::Subtrades(int trade) const
{
    // The index is the position in TradeNames(), which walks the same vector in the same order;
    // -1, as for no selection, gives an empty list.
    if (trade < 0 || trade >= int(m_trades.size()))
        return {};
    return m_trades[std::size_t(trade)].Subtrades;
}
