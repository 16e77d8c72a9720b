#include "EnterpriseChoices.h"

#include "IMConstants.h"
#include "TEnterpriseInfo.h"
#include "TMessagingWindows.h"
#include "TXMLTag.h"

#include <QComboBox>

namespace {
QComboBox* Combo(QWidget* owner, const char* name, const QStringList& lines)
{
    auto* combo = new QComboBox(owner);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(lines);
    combo->setCurrentIndex(0);
    return combo;
}
} // namespace

EnterpriseChoices::EnterpriseChoices(QWidget* owner, const QString& tradeFile) : QObject(owner)
{
    m_trades.Load(tradeFile);
    m_province = Combo(owner, "coboProvince", ProvinceChoices());
    m_mode = Combo(owner, "coboMode", ModeChoices());
    m_trade = Combo(owner, "coboTrade", QStringList{kTradePrompt} + m_trades.TradeNames());
    m_subtrade = Combo(owner, "coboSubtrade", {kSubtradePrompt});
    // The activated signal comes only from the user's choice, not from setCurrentIndex, which is
    // why Show calls TradeChanged itself.
    connect(m_trade, &QComboBox::activated, this, &EnterpriseChoices::TradeChanged);
}

QString EnterpriseChoices::Chosen(const QComboBox* combo)
{
    return combo->currentIndex() > 0 ? combo->currentText() : QString();
}

void EnterpriseChoices::Choose(QComboBox* combo, const QString& value)
{
    const int line = value.isEmpty() ? -1 : combo->findText(value, Qt::MatchExactly);
    // Both -1 (empty or unknown value) and 0 (the prompt's own text) count as no choice.
    if (line > 0)
        combo->setCurrentIndex(line);
    else
        combo->setCurrentIndex(combo->isEnabled() ? 0 : -1);
}

void EnterpriseChoices::Show(const QString& province, const QString& mode, const QString& trade, const QString& subtrade)
{
    Choose(m_province, province);
    Choose(m_mode, mode);
    Choose(m_trade, trade);
    // The sub-trades must be refilled before one is chosen, or the value would be looked up among
    // those of the former trade.
    TradeChanged();
    Choose(m_subtrade, subtrade);
}

bool EnterpriseChoices::AnyChosen() const
{
    for (const QComboBox* combo : {m_province, m_mode, m_trade, m_subtrade})
        if (combo->currentIndex() > 0)
            return true;
    return false;
}

void EnterpriseChoices::SetEnabled(bool on)
{
    // Current lines stay as they are. Choose and TradeChanged look at the enabled state to pick
    // prompt or blank, so set it before calling Show.
    for (QComboBox* combo : {m_province, m_mode, m_trade, m_subtrade})
        combo->setEnabled(on);
}

void EnterpriseChoices::TradeChanged()
{
    m_subtrade->clear();
    m_subtrade->addItem(kSubtradePrompt);
    if (m_trade->currentIndex() > 0)
        m_subtrade->addItems(m_trades.Subtrades(m_trade->currentIndex() - 1));
    m_subtrade->setCurrentIndex(m_subtrade->isEnabled() ? 0 : -1);
}

void EnterpriseChoices::AddChosen(TXMLTag& query, std::initializer_list<const char*> order) const
{
    const std::pair<const char*, QComboBox*> combos[] = {
        {"province", m_province}, {"mode", m_mode}, {"trade", m_trade}, {"subtrade", m_subtrade}};
    // The outer loop follows the caller's order, so "trade", "province" writes the trade first; a
    // name that is not in the table adds nothing.
    for (const char* wire : order)
        for (const auto& [name, combo] : combos)
            if (qstrcmp(wire, name) == 0)
                if (const QString value = Chosen(combo); !value.isEmpty())
                    query.AddBasicTag(QString::fromLatin1(wire), value);
}

void EnterpriseChoices::Toast(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
}
