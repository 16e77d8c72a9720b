#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class PredecessorSource;
class QLineEdit;
class QTreeWidget;

// "从旧版本导入初始化数据": lists the taxpayers of the predecessor program's
// database and writes an initial-data file for each chosen one into a
// private folder that the caller reads (OutputFolder) and deletes.
class TimportOldDataform : public QDialog {
    Q_OBJECT
public:
    // `accountOf` gives the local account of a taxpayer id, "-1" for none.
    TimportOldDataform(std::function<QString(const QString&)> accountOf, QWidget* parent = nullptr);
    ~TimportOldDataform() override;

    // The folder the last export filled, for the caller; empty before one.
    static QString OutputFolder();

    void FormShow();
    void seldbFileClick();
    bool ConnectOldDatabase();
    void LoadTaxpayerList();
    bool ValidateSelection();
    void ExportTaxpayerInitData();
    void btnImportClick();

    // Tests feed the mapping from a row source of their own.
    void SetSource(std::unique_ptr<PredecessorSource> source);

    QLineEdit* edtPath() const { return edtPath_; }
    QTreeWidget* List() const { return list_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<QString(const QString&)> accountOf_;
    std::unique_ptr<PredecessorSource> source_;
    QLineEdit* edtPath_;
    QTreeWidget* list_;
    bool shown_ = false;
};
