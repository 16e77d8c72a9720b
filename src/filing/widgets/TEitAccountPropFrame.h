#pragma once

#include "TAccountPropFrame.h"

#include <QStringList>

// The account property grid of the income-tax build. It keeps the taxpayer's
// income-tax properties (sub-category "QYSDSND") consistent: which rows may
// be edited follows the collection and assessment methods, the enterprise
// type, the consolidated-filing indicator and the cross-region flag; the
// enterprise type limits the accounting systems; the taxpayer number must be
// 15 to 18 characters. Registered under the name TAccountPropFrame in that
// build, so every window that makes the property frame by name gets it.
class TEitAccountPropFrame : public TAccountPropFrame {
    Q_OBJECT
public:
    explicit TEitAccountPropFrame(QWidget* parent = nullptr);

    // Row names of the income-tax properties and of the taxpayer number.
    static QString EitRowName(const QString& name);
    static QString InfoRowName(const QString& name);

    // Nothing for a null row or one its definition made read-only. A disabled
    // row loses its value: a currency row becomes 0, a choice row its first
    // choice (empty without choices), any other row empty.
    void SetRowEnabled(const TPropRow* row, bool enabled);
    // The accounting systems the enterprise type allows, on `row` (the
    // SYKJZD row when null); a value outside them becomes the type's first.
    void FillAccountingSystemChoices(const QString& enterpriseType, const TPropRow* row = nullptr);

    // The descriptions of the SYKJZD choices as the grid was built, in code order.
    const QStringList& AccountingSystemTexts() const { return accountingSystemTexts_; }
    // The row's value as text; empty for none.
    QString RowText(const TPropRow* row) const;
    TPropRow* EditorRow(const QString& name) const;

    // The base's figure rules, and 核定税额 never below zero.
    QString FigureProblem(const TPropRow& row) const override;

    // The taxpayer-number rule: the number the grid holds is 15 to 18
    // ASCII digits and capital letters once normalised.
    static bool TaxpayerNumberValid(const QString& number);
    // What is wrong with the number: its characters, else its length.
    static QString TaxpayerNumberMessage(const QString& number);

protected:
    bool InitRow(TPropRow& row) override;
    void RowChanged(TPropRow& row) override;
    bool ValidateRequired() override;

    // The consolidated-filing indicator's rule, which the account manager
    // words its own way.
    virtual void QysdsbsChanged(TPropRow& row);
    void CollectionMethodChanged(const TPropRow& row);
    void AssessmentMethodChanged(const TPropRow& row);
    void EnterpriseTypeChanged(const TPropRow& row);
    void CrossRegionChanged();
    bool RowEditable(const TPropRow* row) const;

private:
    // Sets a value without the editor's change signals (which would run the
    // rules again), then restyles the row as an edit would.
    void setQuietly(TPropRow& row, const QVariant& value);

    QStringList accountingSystemTexts_;
};
