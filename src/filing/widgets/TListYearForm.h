#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

// Asks for the fiscal year of a balance-table import: four digits.
class TListYearForm : public QDialog {
    Q_OBJECT
public:
    explicit TListYearForm(QWidget* parent = nullptr);

    QComboBox* edtYear() const { return edtYear_; }
    QString Year() const;
    void btnConfirmClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* edtYear_;
};
