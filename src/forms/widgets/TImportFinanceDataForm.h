#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidget;

// "导入财务数据": the wizard that offers finance data of a company's
// accounting software for the statements of the open form. It reads and
// writes nothing: this version says so on its pages.
class TImportFinanceDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TImportFinanceDataForm(QWidget* parent = nullptr);

    // Shows the wizard modally for the form's statements.
    static void Execute(const QStringList& statements, QWidget* parent = nullptr);

    static inline const char* const kPreviewItems[] = {"营业税金及附加", "资产减值损失", "公允价值变动收益",
                                                       "投资收益"};

    void FillPreview(const QStringList& statements);
    void ShowPage(int page);
    void btnNextClick();
    void btnPriorClick();
    void btnSearchClick();
    void btnSelectFileClick();

    int Page() const { return page_; }
    QStackedWidget* Pages() const { return pages_; }
    QTreeWidget* SoftwareTree() const { return tree_; }
    QTreeWidget* PreviewList() const { return preview_; }
    QPushButton* btnPrior() const { return btnPrior_; }
    QPushButton* btnNext() const { return btnNext_; }

private:
    int page_ = 0;
    QStackedWidget* pages_;
    QTreeWidget* tree_;
    QTreeWidget* preview_;
    QPushButton* btnPrior_;
    QPushButton* btnNext_;
};
