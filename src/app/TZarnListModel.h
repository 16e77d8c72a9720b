#pragma once

#include <QAbstractTableModel>
#include <QPointer>

class TZarnQueryModel;

// The saved-forms grid's columns over the form-list query: ID, filing
// number, created, modified, period start and end, form type. Read-only;
// follows the query's reloads.
class TZarnListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TZarnListModel(TZarnQueryModel* source, QObject* parent = nullptr);

    // The form ID of a row; 0 when there is none.
    qint32 FormID(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The grid column names, in column order.
    static QStringList ColumnNames();

private:
    QVariant field(int row, const QString& name) const;

    QPointer<TZarnQueryModel> source_;
};
