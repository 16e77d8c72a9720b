#pragma once

#include "TradeClassFile.h"

#include <QObject>

class QComboBox;
class QWidget;
class TXMLTag;

// The four choice combos of the enterprise windows (province, business
// mode, trade, sub-trade), each led by its prompt line, with the trade
// lists of "hyfl.xml" read when the window is made.
class EnterpriseChoices : public QObject
{
    Q_OBJECT
public:
    EnterpriseChoices(QWidget* owner, const QString& tradeFile = TradeClassFile::DefaultPath());

    QComboBox* Province() const { return m_province; }
    QComboBox* Mode() const { return m_mode; }
    QComboBox* Trade() const { return m_trade; }
    QComboBox* Subtrade() const { return m_subtrade; }
    const TradeClassFile& Trades() const { return m_trades; }

    // The chosen line's text, empty while the prompt is chosen.
    static QString Chosen(const QComboBox* combo);
    // Chooses the line of that text; an enabled combo without it chooses its
    // prompt, a disabled one shows nothing.
    static void Choose(QComboBox* combo, const QString& value);
    // Shows the entry's four values; the sub-trades follow the trade.
    void Show(const QString& province, const QString& mode, const QString& trade, const QString& subtrade);
    bool AnyChosen() const;
    // Adds an element per chosen combo, named as on the wire ("province",
    // "mode", "trade", "subtrade"), in the order given.
    void AddChosen(TXMLTag& query, std::initializer_list<const char*> order) const;
    // The enterprise windows' notices (picture 22).
    static void Toast(const QString& text);
    void SetEnabled(bool on);
    // The sub-trade combo refilled for the chosen trade, its prompt chosen.
    void TradeChanged();

private:
    TradeClassFile m_trades;
    QComboBox* m_province;
    QComboBox* m_mode;
    QComboBox* m_trade;
    QComboBox* m_subtrade;
};
