#pragma once

#include <QSortFilterProxyModel>
#include <QString>

class TZarnQueryModel;

// The account cards of the income-tax working-paper windows over the user's
// account list: one card per account with the rows "纳税人识别号" and
// "企业名称". The filter keeps the accounts whose taxpayer ID or full name
// contains the typed text; the text is taken literally (a "%" or "_" typed
// is that character, not a pattern) and compared without regard to case.
class TEitAccountCardModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    // The role that gives an account's ID.
    static constexpr int IdRole = Qt::UserRole + 1;

    explicit TEitAccountCardModel(TZarnQueryModel& accounts, QObject* parent = nullptr);

    void SetFilterText(const QString& text);
    QString FilterText() const { return filter_; }
    // The account of a card row; "-1" for none.
    QString AccountID(int row) const;
    // The card row of an account; -1 when it is filtered out or absent.
    int RowOf(const QString& accountId) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    TZarnQueryModel& accounts_;
    QString filter_;
};
