#pragma once

#include <QDialog>
#include <QVariantMap>

class QLineEdit;
class QTableWidget;
class TBookImport;

// "导入企业数据": previews the latest account set of an enterprise data
// package and imports it into the current account.
class TImpDataForm : public QDialog {
    Q_OBJECT
public:
    TImpDataForm(TBookImport& import, const QString& accountFullName, QWidget* parent = nullptr);
    ~TImpDataForm() override;

    static inline const QString kFilter = QStringLiteral("企业数据文件 (*.zip)");

    // Loads the named package and, when it reads, shows the dialog modally.
    // Gives the dialog's result; Rejected when the package does not read.
    int Execute(const QString& fileName);

    bool LoadPackage();
    // True when the package was imported.
    bool ImportPackage();
    void btnImportClick();
    void btnBrowseClick();

    QLineEdit* edtFileName() const { return edtFileName_; }
    QTableWidget* grid() const { return grid_; }

protected:
    void done(int result) override;

private:
    void ShowPreview();

    TBookImport& import_;
    QString fullName_;
    QLineEdit* edtFileName_;
    QTableWidget* grid_;
    QVariantMap preview_;
};
