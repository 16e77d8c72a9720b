#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The trades and sub-trades the enterprise windows offer, read from
// "hyfl.xml" in the install root: each child of the root element is a
// trade, each child of a trade a sub-trade, both named by their "name"
// attribute. A file that is missing, too large or does not parse offers
// nothing.
class TradeClassFile
{
public:
    struct Trade
    {
        QString Name;
        QStringList Subtrades;
    };

    // Larger files are not read: the lists are a few hundred lines.
    static constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;

    static QString DefaultPath();
    void Load(const QString& path);
    // The same from text already read (fuzzing, tests).
    void Parse(const QString& text);

    const std::vector<Trade>& Trades() const { return m_trades; }
    QStringList TradeNames() const;
    // The sub-trades of the trade at that index; none outside the list.
    QStringList Subtrades(int trade) const;

private:
    std::vector<Trade> m_trades;
};
