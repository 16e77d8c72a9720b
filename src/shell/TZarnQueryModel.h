#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariantMap>
#include <vector>

namespace tabledb {
class Database;
}

// A read-only table of the rows of one query, for list pages. Reload runs the
// query again, so a page shows the current rows each time it is activated.
class TZarnQueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // How a column's value is shown: as the query gives it, or a date
    // (and time) as "yyyy-MM-dd" ("yyyy-MM-dd HH:mm:ss").
    enum class Shown { AsStored, Date, DateTime };
    struct Column {
        QString field;    // column of the query
        QString caption;  // header text
        Shown shown = Shown::AsStored;
    };

    TZarnQueryModel(tabledb::Database& database, QString sql, std::vector<Column> columns,
                    QObject* parent = nullptr);

    void SetParameters(const QVariantMap& parameters) { parameters_ = parameters; }
    const QVariantMap& Parameters() const { return parameters_; }
    void Reload();
    // The whole row, every field of the query.
    QVariantMap Row(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    tabledb::Database& database_;
    QString sql_;
    std::vector<Column> columns_;
    QVariantMap parameters_;
    std::vector<QVariantMap> rows_;
};
