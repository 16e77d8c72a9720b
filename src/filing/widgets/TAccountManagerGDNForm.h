#pragma once

#include "TZarnCustomForm.h"

#include <QString>
#include <QStringList>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TEitAccountPropFrame;
class TXmlDDocument;
class TZarnAccountHelper;
class TZarnGlobals;
class TZarnMiscHelper;
struct TPropRow;

// "企业帐号信息": one taxpayer account of the income-tax build, its basic data
// (INFO) and its collection-management data (QYSDSND) in one property grid
// with the income-tax rules between rows. It checks and saves the account,
// imports the account's initialisation file (plain or encrypted) and keeps
// it as "initData.xml" in the account's folder, exports the data as such a
// file, and imports many taxpayers at once from the files the
// predecessor-program import writes. Callers set IsNew and AccountID and
// show it modally.
class TAccountManagerGDNForm : public TZarnCustomForm {
    Q_OBJECT
public:
    // The facades the window works through; they outlive it.
    struct Context {
        TZarnGlobals* Globals = nullptr;
        TZarnAccountHelper* Accounts = nullptr;
        TZarnMiscHelper* Misc = nullptr;
    };

    explicit TAccountManagerGDNForm(QWidget* parent = nullptr);
    ~TAccountManagerGDNForm() override;

    void SetContext(const Context& context);

    QString AccountID = QStringLiteral("-1");
    bool IsNew = false;

    void FormShow();
    void LoadAccount();
    bool AllRequiredFilled() const;
    // The rows' values written to the account (unless it is "-1") and, when
    // given, added to `elements` by group ("INFO" or "QYSDSND") as file
    // elements; true when any row was taken.
    bool SavePropertyRows(const QString& accountId, QStringList* infoElements, QStringList* qysdsndElements);
    bool SaveAccount();
    bool ImportInitData(const QString& fileName);
    bool FillFromDocument(const TXmlDDocument& document);
    QByteArray BuildExportText();
    // The many-taxpayer import of every file directly in `folder`; the
    // counts of imported and failed files.
    std::pair<int, int> ImportFolder(const QString& folder);
    // The same with the summary message.
    void ImportTaxpayerFolder(const QString& folder);

    void btnOKClick();
    void btnCancelClick();
    void btnImportClick();
    void N20081Click();
    void N1Click();
    void cxButton1Click();

    TEitAccountPropFrame* vgProps() const { return frame_; }
    QPushButton* btnOK() const { return btnOK_; }
    QPushButton* btnImport() const { return btnImport_; }
    QPushButton* cxButton1() const { return cxButton1_; }
    QLineEdit* edtLgName() const { return edtLgName_; }
    QLineEdit* edtPsw() const { return edtPsw_; }
    bool HasImportedDocument() const { return importedDoc_ != nullptr; }
    // The row of the name, e.g. "TAX_QYSDSND_ZSFS"; null when absent.
    TPropRow* Row(const QString& name) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString rowText(const QString& name) const;
    void setRowText(const QString& name, const QString& value);
    bool checkBeforeSave();
    void showResult(const QString& text, const QString& caption, bool error);

    Context context_;
    TEitAccountPropFrame* frame_;
    QPushButton* btnOK_;
    QPushButton* btnCancel_;
    QPushButton* cxButton1_;
    QPushButton* btnImport_;
    QMenu* pmImport_;
    QLineEdit* edtLgName_;
    QLineEdit* edtPsw_;
    std::unique_ptr<TXmlDDocument> importedDoc_;
    // Set while a many-taxpayer import saves its accounts.
    bool batchImport_ = false;
};
