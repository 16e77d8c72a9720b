#pragma once

#include "TWorkingPaperPackage.h"
#include "TWpServerClient.h"

#include <QDate>
#include <QDialog>
#include "ProcessWorkFolder.h"
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QTableWidget;
class QToolBar;

// "用户授权": the user form rights of table UserFormRight. The grid holds a
// copy of the rows; changes reach the table through " 保存 ", " 删除 " and
// "更新权限" (the operator's rights taken from the working-paper server).
class TUserFormRightForm : public QDialog {
    Q_OBJECT
public:
    // Grid columns.
    enum Column { ColUser, ColTaxID, ColName, ColBegin, ColEnd, ColRight, ColButton, ColID, ColumnCount };

    explicit TUserFormRightForm(TPackageServices services, QWidget* parent = nullptr);
    ~TUserFormRightForm() override;

    // 0 view mode, any other value edit mode; set before the window shows.
    int Mode = 0;
    // A login name; empty shows the rows of every user.
    QString Operator;

    // One grid record.
    struct Row {
        qint64 ID = 0;  // 0: not saved yet
        QString UserID;
        QString TaxID;
        QString Name;
        QDate BizDateBegin;
        QDate BizDateEnd;
        std::optional<int> RightSet;
    };

    void FormShow();
    void actNewExecute();
    void actEditExecute();
    void ActDelExecute();
    void actCancelExecute();
    void actSaveExecute();
    void actRightExecute();
    void actExitExecute();
    void gridTableViewColumnExPropertiesButtonClick(int row);
    void gridTableViewColumnBizDateBeginPropertiesEditValueChanged(int row);

    void LoadGrid();
    void SetColumnsEditable(bool editable);
    void UpdatePeriod(int row);
    // Type 1 the date's month, 2 its quarter, 3 its year; any other type
    // gives the one day.
    static std::pair<QDate, QDate> PeriodOfDate(int periodType, const QDate& date);
    void ImportRightsFromServer();
    // The downloaded file's path; empty when nothing came. TSilentAbort after
    // the messages when the exchange broke.
    QString GetFileFromServer(const QString& serverName);

    std::vector<Row>& Rows() { return rows_; }
    QTableWidget* gridTableView() const { return grid_; }
    QAction* Action(const QString& objectName) const;
    void SetServerLimits(const TWpServerLimits& limits) { serverLimits_ = limits; }
    // Tests: a failure at the named step ("rights-written") of "更新权限".
    std::function<void(const QString&)> StepHook;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadPickLists();
    void showRows();
    void showRow(int r);
    void focusCell(int row, Column column);
    bool checkRows();
    void writeRows();
    QString loginName() const;

    TPackageServices services_;
    ProcessWorkFolder private_;
    TWpServerLimits serverLimits_;
    bool editable_ = false;
    std::vector<Row> rows_;
    std::vector<std::pair<QString, QString>> accounts_;   // TaxpayerID, shown text
    std::vector<std::pair<QString, QString>> formTypes_;  // Name, Description
    std::vector<std::pair<QString, QString>> periodTypes_;  // Name, BizDateType

    QToolBar* toolBar_;
    QTableWidget* grid_;
};
