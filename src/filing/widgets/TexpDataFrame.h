#pragma once

#include "TZarnCustomFrame.h"

#include <QString>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QTableWidget;
class QToolBar;
class TBookImport;
class TZarnDM_Exp;
class TZarnGlobals;

// The account-set page: the account sets (one per fiscal year) of the current
// account, and the imports, matching and views of its bookkeeping data.
class TexpDataFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    // Without an exchange data module and globals the program's are used.
    explicit TexpDataFrame(QWidget* parent = nullptr, TZarnDM_Exp* exp = nullptr, TZarnGlobals* globals = nullptr);
    ~TexpDataFrame() override;

    static inline const QString kPackageFilter = QStringLiteral("企业财务帐套数据文件 (*.zip)");
    static inline const QString kWorkbookFilter = QStringLiteral("企业财务帐套数据文件 (*.xls *.xlsx)");

    void RefreshAccountSets();
    void Refresh() override { RefreshAccountSets(); }

    void ShowImportedTables();
    void actDelExecute();
    void actKmdyExecute();
    void actYbExecute();
    void actZZExecute();
    void actImportExecute();
    void actImportXlsExecute();
    void ImpBalanceListXls(const QString& fileName);
    // What 导入余额表 says of a file that is no readable workbook: the reason
    // the reader gave, and what the file must be.
    static QString UnreadableBalanceText(const QString& reason);

    // Asked before either import (帐套 or 余额表) starts; false refuses it,
    // the host having said why. A host whose open returns read the
    // account's books sets it. Whatever the host says, an import is refused
    // while any window holds a return of the account.
    std::function<bool()> ImportAllowed;

    QAction* Action(const char* name) const;
    QTableWidget* grid() const { return grid_; }
    // The focused row's fiscal year; empty without rows.
    QString FocusedYear() const;

signals:
    // The account's sets changed: hosts refresh their account list.
    void accountSetsChanged(const QString& accountId);

private:
    QAction* addAction(const char* name, const QString& caption, const QString& hint = {});
    void UpdateActions();
    // Says why an import cannot start now, and true then.
    bool ImportRefused();
    QString FullName() const;
    bool FolderWithDetails(QString& folder);

    TZarnDM_Exp* exp_;
    TZarnGlobals& globals_;
    std::unique_ptr<TBookImport> import_;
    QToolBar* bar_;
    QTableWidget* grid_;
    QLabel* empty_;
};

// Registers the page by its class name, for module rows that open it.
void RegisterExpDataFrame();
