#pragma once

#include <QDialog>
#include <optional>
#include <vector>

class QAction;
class QTableWidget;
namespace tabledb {
class Database;
}

// "报表表单权限": the rights on the single sheets of one form right row. The
// first opening copies the form type's template rows (ID 0).
class TUserFormSheetRightForm : public QDialog {
    Q_OBJECT
public:
    TUserFormSheetRightForm(tabledb::Database& database, QWidget* parent = nullptr);

    qint64 RightID = 0;
    QString FormTypeName;
    // " 编辑 " and " 保存 " are shown only in the rights window's edit mode.
    bool Editable = false;

    struct Row {
        qint64 RowID = 0;
        int SheetIndex = 0;
        QString SheetName;
        std::optional<int> RightSet;
    };

    void FormShow();
    void actEditExecute();
    void actSaveExecute();
    void actExitExecute();

    const std::vector<Row>& Rows() const { return rows_; }
    QTableWidget* grid() const { return grid_; }
    QAction* Action(const QString& objectName) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void setRightsEditable(bool editable);

    tabledb::Database& database_;
    std::vector<Row> rows_;
    QTableWidget* grid_;
    std::vector<QAction*> actions_;
};
