#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QTableWidget;

namespace tabledb {
class Database;
}

// "查看结果": any table of a year folder as its display catalogue
// t_SetTableShow describes it.
class TFromLookResult : public QDialog {
    Q_OBJECT
public:
    TFromLookResult(tabledb::Database& folder, QWidget* parent = nullptr);

    // Lists the tables that hold rows (done when the window is made).
    void LoadTables();
    void ComboBox1Change();

    QComboBox* ComboBox1() const { return comboBox1_; }
    QTableWidget* grid() const { return grid_; }
    const QStringList& TableNames() const { return tableNames_; }

private:
    // The folder's own columns of a table it holds; empty for any other name.
    QStringList ColumnsOf(const QString& table);

    tabledb::Database& folder_;
    QComboBox* comboBox1_;
    QTableWidget* grid_;
    QStringList tableNames_;
};
