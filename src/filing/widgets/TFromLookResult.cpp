/*
 * Browses the tables of a database as its own catalogue table, t_SetTableShow, describes them.
 * LoadTables fills the combo box with the catalogue entries that exist and hold data, and keeps
 * their real names in tableNames_ at the same indexes. Choosing an entry runs ComboBox1Change,
 * which works out the columns worth showing and then reads the table into the grid. Table and
 * column names cannot be bound as query parameters, so they are quoted into the SQL text.
 */
#include "TFromLookResult.h"
#include "GridTextItem.h"

#include "TableDatabase.h"
#include "TableQuery.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Makes an SQL identifier: quotes inside the name are doubled, then the whole is wrapped, so a"b
// becomes "a""b".
QString quoted(QString name)
{
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

TFromLookResult::TFromLookResult(tabledb::Database& folder, QWidget* parent) : QDialog(parent), folder_(folder)
{
    setObjectName(QStringLiteral("FromLookResult"));
    setWindowTitle(QStringLiteral("查看结果"));
    resize(900, 560);
    comboBox1_ = new QComboBox(this);
    comboBox1_->setObjectName(QStringLiteral("ComboBox1"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("gridResult"));
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setDefaultSectionSize(22);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("请选择要查看的内容："), this));
    top->addWidget(comboBox1_, 1);
    top->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);

    // Filled before the signal is connected, so that adding items does not load tables on the way;
    // the first entry is then loaded by the explicit call below.
    LoadTables();
    connect(comboBox1_, &QComboBox::currentIndexChanged, this, &TFromLookResult::ComboBox1Change);
    if (comboBox1_->count())
        ComboBox1Change();
}

// Returns an empty list for a table that does not exist, so callers can test for a column without
// checking for the table first.
QStringList TFromLookResult::ColumnsOf(const QString& table)
{
    QStringList columns;
    if (!folder_.tableExists(table))
        return columns;
    // The name is one the folder's schema lists, so quoting it is enough.
    tabledb::Query query(folder_, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    while (query.next())
        columns << query.value(QStringLiteral("name")).toString();
    return columns;
}

void TFromLookResult::LoadTables()
{
    tableNames_.clear();
    comboBox1_->clear();
    if (!folder_.tableExists(QStringLiteral("t_SetTableShow")))
        return;
    // The catalogue is read completely into memory first, and its query object is gone before the
    // loop below runs queries of its own.
    std::vector<std::pair<QString, QString>> catalogue;
    {
        tabledb::Query query(folder_, QStringLiteral("SELECT TblID,TableName,TableText FROM t_SetTableShow GROUP BY "
                                                     "TblID,TableName,TableText ORDER BY TblID"));
        while (query.next())
            catalogue.emplace_back(query.value(1).toString(), query.value(2).toString());
    }
    // Names from the catalogue are used only for tables the folder holds.
    for (const auto& [table, text] : catalogue) {
        // Covers a missing table and a missing ContentID column in one test, since ColumnsOf gives
        // an empty list for the former.
        if (!ColumnsOf(table).contains(QStringLiteral("ContentID"), Qt::CaseInsensitive))
            continue;
        tabledb::Query first(folder_, QStringLiteral("SELECT ContentID FROM %1 LIMIT 1").arg(quoted(table)));
        // Looks at one row only: a table with no rows, or whose fetched row has an empty
        // ContentID, is not offered.
        if (first.next() && !first.value(0).toString().isEmpty()) {
            // Both lists grow together, because ComboBox1Change uses the combo box index to find
            // the table name.
            tableNames_ << table;
            comboBox1_->addItem(text);
        }
    }
}

void TFromLookResult::ComboBox1Change()
{
    // Removes the headers along with the cells. The early return below then leaves an empty grid.
    grid_->clear();
    grid_->setRowCount(0);
    grid_->setColumnCount(0);
    const int index = comboBox1_->currentIndex();
    if (index < 0 || index >= tableNames_.size())
        return;
    const QString table = tableNames_.at(index);
    const QStringList own = ColumnsOf(table);

    struct Column {
        QString field, text;
        int width;
    };
    std::vector<Column> columns;
    {
        tabledb::Query query(folder_, QStringLiteral("SELECT FieldName, FieldText, FieldWith FROM t_SetTableShow WHERE "
                                                     "TableName = :table AND IFVisibled = 1 ORDER BY RecNo"));
        query.bind(QStringLiteral("table"), table);
        while (query.next())
            columns.push_back({query.value(0).toString(), query.value(1).toString(), query.value(2).toInt()});
    }
    std::vector<Column> shown;
    for (const Column& column : columns) {
        // A catalogue column the table lacks, or whose values are all empty,
        // gets no grid column.
        if (!own.contains(column.field, Qt::CaseInsensitive))
            continue;
        // Counts the values that are not empty as text. NULL fails the comparison and '' is
        // excluded, so a column holding only those gives 0 and is dropped; a numeric 0 becomes '0'
        // and keeps its column.
        tabledb::Query count(folder_, QStringLiteral("SELECT COUNT(%1) AS RltCount FROM %2 WHERE CAST(%1 AS "
                                                     "VARCHAR(500)) <> ''")
                                          .arg(quoted(column.field), quoted(table)));
        if (count.next() && count.value(0).toInt() != 0)
            shown.push_back(column);
    }
    // Tables other than the two named below are read without an ORDER BY, so their row order is
    // whatever the database returns.
    QString sql = QStringLiteral("SELECT * FROM %1").arg(quoted(table));
    if (table.compare(QLatin1String("t_Account_KM"), Qt::CaseInsensitive) == 0)
        sql += QStringLiteral(" ORDER BY KMDM");
    else if (table.compare(QLatin1String("t_YearBalance_Init"), Qt::CaseInsensitive) == 0)
        sql += QStringLiteral(" WHERE FPeriod = 1 ORDER BY KMDM");

    grid_->setColumnCount(int(shown.size()));
    for (int c = 0; c < int(shown.size()); ++c) {
        grid_->setHorizontalHeaderItem(c, new QTableWidgetItem(shown[std::size_t(c)].text));
        // A missing or non-numeric width reads as 0, and the column then keeps the default width.
        if (shown[std::size_t(c)].width > 0)
            grid_->setColumnWidth(c, shown[std::size_t(c)].width);
    }
    tabledb::Query query(folder_, sql);
    int row = 0;
    while (query.next()) {
        grid_->insertRow(row);
        for (int c = 0; c < int(shown.size()); ++c)
            grid_->setItem(row, c, new GridTextItem(query.value(shown[std::size_t(c)].field).toString()));
        ++row;
    }
}
