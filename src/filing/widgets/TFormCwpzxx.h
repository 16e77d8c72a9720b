#pragma once

#include <QDate>
#include <QDialog>

class QLineEdit;
class QTableWidget;
class TBooksChanges;

namespace tabledb {
class Database;
}

// "凭证查询": one voucher of the year folder the exchange database is open
// on, its lines with full account names and a total line with the debit total
// in capital numerals.
class TFormCwpzxx : public QDialog {
    Q_OBJECT
public:
    enum Column { ColXH, ColDigest, ColKJKM, ColJFJE, ColDFJE, ColumnCount };

    explicit TFormCwpzxx(tabledb::Database& folder, QWidget* parent = nullptr);

    void Fill(const QString& number, const QDate& date);
    // Shows the voucher modally; errors are shown, never thrown. With
    // `books` the window closes when books change.
    static void ShowVoucher(tabledb::Database& folder, const QString& number, const QDate& date,
                            TBooksChanges* books = nullptr);

    QLineEdit* Field(const char* name) const;
    QTableWidget* grid() const { return grid_; }

private:
    tabledb::Database& folder_;
    QTableWidget* grid_;
};
