/*
 * Lets the user edit one taxpayer account in a property grid, and brings accounts in and out as
 * initialisation files. SetContext has to come first; showing the window then loads the grid from
 * the account. An import only fills the grid and holds the parsed document in importedDoc_.
 * SaveAccount alone writes to the database, and it then stores the held document in the account's
 * folder. The folder import repeats blank grid, import, check and save for each file. AccountID
 * and IsNew steer all of this, with "-1" standing for an account that has no record yet.
 */
#include "TAccountManagerGDNForm.h"

#include "EitInitDataFile.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "TEitAccountPropFrame.h"
#include "TXmlDDocument.h"
#include "TXmlDElement.h"
#include "TZarnAccountHelper.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TimportOldDataform.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"
#include "ZarnSecrets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

namespace {

const QString kAccountCaption = QStringLiteral("帐号管理");
const QString kImportCaption = QStringLiteral("导入数据");
const QString kBadFile = QStringLiteral("导入企业初始化数据失败，文件格式无效！");
// The two group codes serve in three places: as sub-category codes of the grid, as the middle part
// of row names, and as element names in the initialisation file.
const QString kInfo = QStringLiteral("INFO");
const QString kQysdsnd = QStringLiteral("QYSDSND");
// Put into the password box for an existing account in place of its password. SaveAccount compares
// with this text, so both uses must keep the same constant.
const QString kPlaceholder = QStringLiteral("PLACEHOLDERXY");

// Builds the name under which the grid knows a row: rowName(kInfo, "NSRMC") gives
// "TAX_INFO_NSRMC".
QString rowName(const QString& group, const char* name)
{
    return QStringLiteral("TAX_") + group + QLatin1Char('_') + QString::fromLatin1(name);
}

// The grid of this window: the income-tax rules, but the consolidated-filing
// indicator only switches the consolidated rows and the cross-region flag.
class TGDNPropFrame : public TEitAccountPropFrame {
    Q_OBJECT
public:
    using TEitAccountPropFrame::TEitAccountPropFrame;

protected:
    // "0" disables all three rows, "1" and "2" enable all three, and any other text, an empty one
    // included, enables only the first two.
    void QysdsbsChanged(TPropRow& row) override
    {
        const QString value = RowText(&row);
        const bool consolidated = value != QLatin1String("0");
        SetRowEnabled(EditorRow(EitRowName(QStringLiteral("HJBZ"))), consolidated);
        SetRowEnabled(EditorRow(EitRowName(QStringLiteral("NDJDYJBL"))), consolidated);
        SetRowEnabled(EditorRow(EitRowName(QStringLiteral("KDQSSZYQY"))),
                      value == QLatin1String("1") || value == QLatin1String("2"));
    }
};

} // namespace

// Builds the controls and their connections only. The grid gets its rows later in LoadAccount,
// because the frame has no helpers before SetContext.
TAccountManagerGDNForm::TAccountManagerGDNForm(QWidget* parent) : TZarnCustomForm(parent)
{
    setObjectName(QStringLiteral("TAccountManagerGDNForm"));
    setWindowTitle(QStringLiteral("企业帐号信息"));
    resize(620, 640);
    auto* layout = new QVBoxLayout(this);

    auto* gbProps = new QGroupBox(QStringLiteral("征收管理信息"), this);
    gbProps->setObjectName(QStringLiteral("gbProps"));
    auto* groupLayout = new QVBoxLayout(gbProps);
    // frame_ is declared as the general frame type, but the object is this window's subclass, so
    // the virtual QysdsbsChanged above is the one that runs.
    frame_ = new TGDNPropFrame(gbProps);
    frame_->vgProps()->setColumnWidth(0, 224);
    groupLayout->addWidget(frame_);
    layout->addWidget(gbProps, 1);

    auto* note = new QHBoxLayout;
    auto* cxLabel1 = new QLabel(
        QStringLiteral("注意：带“*”的为必填项，必填未填的显示为红色                 ，请注意填写。"), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    auto* cxLabel2 = new QLabel(this);
    cxLabel2->setObjectName(QStringLiteral("cxLabel2"));
    cxLabel2->setFixedSize(40, 14);
    cxLabel2->setStyleSheet(QStringLiteral("background-color: rgb(255, 204, 204); border: 1px solid gray;"));
    note->addWidget(cxLabel1);
    note->addWidget(cxLabel2);
    note->addStretch();
    layout->addLayout(note);
    auto* cxLabel3 = new QLabel(QStringLiteral("下列设置将做为下次创建报表时的默认值。"), this);
    cxLabel3->setObjectName(QStringLiteral("cxLabel3"));
    layout->addWidget(cxLabel3);

    // The online login travels with the account without being shown.
    auto* hidden = new QGroupBox(this);
    hidden->setObjectName(QStringLiteral("gbLogin"));
    auto* hiddenLayout = new QHBoxLayout(hidden);
    edtLgName_ = new QLineEdit(hidden);
    edtLgName_->setObjectName(QStringLiteral("edtLgName"));
    edtPsw_ = new QLineEdit(hidden);
    edtPsw_->setObjectName(QStringLiteral("edtPsw"));
    edtPsw_->setEchoMode(QLineEdit::Password);
    hiddenLayout->addWidget(edtLgName_);
    hiddenLayout->addWidget(edtPsw_);
    // Hiding the group hides both boxes with it. Their texts can still be set and read, which
    // loading, importing, saving and exporting depend on.
    hidden->hide();
    layout->addWidget(hidden);

    auto* buttons = new QHBoxLayout;
    cxButton1_ = new QPushButton(QStringLiteral("导出文件"), this);
    cxButton1_->setObjectName(QStringLiteral("cxButton1"));
    btnImport_ = new QPushButton(QStringLiteral("导入文件"), this);
    btnImport_->setObjectName(QStringLiteral("btnImport"));
    pmImport_ = new QMenu(this);
    pmImport_->setObjectName(QStringLiteral("pmImport"));
    QAction* n20081 = pmImport_->addAction(QStringLiteral("导入2008企业所得税年度申报初始化数据"));
    n20081->setObjectName(QStringLiteral("N20081"));
    QAction* n1 = pmImport_->addAction(QStringLiteral("导入旧版本企业所得税年度申报初始化数据"));
    n1->setObjectName(QStringLiteral("N1"));
    btnOK_ = new QPushButton(QStringLiteral("保存"), this);
    btnOK_->setObjectName(QStringLiteral("btnOK"));
    btnCancel_ = new QPushButton(QStringLiteral("关闭"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    auto* menuButton = new QPushButton(QStringLiteral("▼"), this);
    menuButton->setObjectName(QStringLiteral("btnImportMenu"));
    menuButton->setFixedWidth(24);
    // A push button with a menu opens it when pressed, so this one needs no clicked connection;
    // the two actions are connected instead.
    menuButton->setMenu(pmImport_);
    buttons->addWidget(cxButton1_);
    buttons->addWidget(btnImport_);
    buttons->addWidget(menuButton);
    buttons->addStretch();
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnCancel_);
    layout->addLayout(buttons);

    connect(btnOK_, &QPushButton::clicked, this, &TAccountManagerGDNForm::btnOKClick);
    connect(btnCancel_, &QPushButton::clicked, this, &TAccountManagerGDNForm::btnCancelClick);
    connect(btnImport_, &QPushButton::clicked, this, &TAccountManagerGDNForm::btnImportClick);
    connect(cxButton1_, &QPushButton::clicked, this, &TAccountManagerGDNForm::cxButton1Click);
    connect(n20081, &QAction::triggered, this, &TAccountManagerGDNForm::N20081Click);
    connect(n1, &QAction::triggered, this, &TAccountManagerGDNForm::N1Click);
}

// Defined here because the header only forward-declares TXmlDDocument, and the unique_ptr needs
// the complete type to delete the document it holds.
TAccountManagerGDNForm::~TAccountManagerGDNForm() = default;

// Has to run before the window is shown: showing it leads to LoadAccount, which throws without an
// account helper. Only the pointers are copied, and the frame receives the same helpers.
void TAccountManagerGDNForm::SetContext(const Context& context)
{
    context_ = context;
    frame_->SetHelpers(context.Accounts, context.Misc);
}

// Runs for each show event and not just the first, so the grid is then filled from the account
// again.
void TAccountManagerGDNForm::showEvent(QShowEvent* event)
{
    TZarnCustomForm::showEvent(event);
    FormShow();
}

TPropRow* TAccountManagerGDNForm::Row(const QString& name) const
{
    return frame_->EditorRow(name);
}

QString TAccountManagerGDNForm::rowText(const QString& name) const
{
    return frame_->RowText(Row(name));
}

// A name without a row is passed over silently, so a caller may name a property that the grid does
// not have.
void TAccountManagerGDNForm::setRowText(const QString& name, const QString& value)
{
    if (TPropRow* row = Row(name))
        frame_->SetStoredValue(*row, value);
}

// The order matters. The accounting-system choices depend on the loaded QYLX value, and the row
// rules come last so that they judge the loaded values and the filled choices.
void TAccountManagerGDNForm::FormShow()
{
    LoadAccount();
    if (const TPropRow* type = Row(rowName(kQysdsnd, "QYLX")))
        frame_->FillAccountingSystemChoices(frame_->RowText(type));
    frame_->ApplyRowRules();
}

// Fills the grid and the login boxes for AccountID, or blank ones for a new account. FormShow runs
// it when the window is shown; ImportFolder calls it directly, without the choices and rules that
// FormShow adds.
void TAccountManagerGDNForm::LoadAccount()
{
    if (!context_.Accounts)
        throw TZarnException(QStringLiteral("The account manager has no account helper"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors stack, so each one set needs one restore. The guard does that on the
    // exception path as well.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // IsNew wins over an AccountID left from before, so a new account cannot start with the rows
    // of another.
    if (IsNew)
        AccountID = QStringLiteral("-1");
    // The last argument becomes "INFO,QYSDSND", the same two codes that the captions below and
    // SavePropertyRows look for.
    frame_->LoadProperties(AccountID, QStringLiteral("TAX"), true, false, nullptr, kInfo + QLatin1Char(',') + kQysdsnd);
    // Captions are matched by code, so the order of the groups does not matter, and a group with
    // another code keeps its own caption.
    for (const auto& row : frame_->Rows()) {
        if (row->RowKind != TPropRow::SubCategoryRow)
            continue;
        if (row->SubCategoryCode == kInfo)
            row->Item->setText(0, QStringLiteral("企业基本信息"));
        else if (row->SubCategoryCode == kQysdsnd)
            row->Item->setText(0, QStringLiteral("征收管理信息"));
    }
    // "-1" counts as new even when the caller left IsNew false; there is no record to ask for a
    // login, name or number.
    if (IsNew || AccountID == QLatin1String("-1")) {
        edtLgName_->clear();
        edtPsw_->clear();
    } else {
        edtLgName_->setText(context_.Accounts->GetTaxPayerLoginName(AccountID));
        edtPsw_->setText(kPlaceholder);
        // Name and number are saved both in the Account record and as property rows. What the
        // helper returns for the account is laid over the row values just loaded.
        setRowText(rowName(kInfo, "NSRMC"), context_.Accounts->GetFullName(AccountID));
        setRowText(rowName(kInfo, "NSRSBH"), context_.Accounts->GetTaxPayerID(AccountID));
    }
    // A box inside a hidden group is not visible, nor is one in a window not yet shown, so the
    // focus moves only when the login group can be seen.
    if (edtLgName_->isVisible())
        edtLgName_->setFocus();
}

// Filled means that the value is not null. A text of blanks can pass here, which is why
// checkBeforeSave tests the trimmed name and number separately.
bool TAccountManagerGDNForm::AllRequiredFilled() const
{
    for (const auto& row : frame_->Rows())
        if (row->RowKind == TPropRow::EditorRow && row->IsRequired() && frame_->RowValue(*row).isNull())
            return false;
    return true;
}

// One pass serves two callers. SaveAccount gives a real ID and no lists, so the rows go to the
// account. BuildExportText gives "-1" and two lists, so the rows become file elements and no
// property is written. Rows with a null value or an incomplete code are left out in both cases.
bool TAccountManagerGDNForm::SavePropertyRows(const QString& accountId, QStringList* infoElements,
                                              QStringList* qysdsndElements)
{
    bool any = false;
    std::vector<TAccountPropValue> values;
    for (const auto& row : frame_->Rows()) {
        if (row->RowKind != TPropRow::EditorRow)
            continue;
        const QVariant value = frame_->RowValue(*row);
        if (value.isNull())
            continue;
        // The stored form, which setRowText takes back through SetStoredValue, goes to the account
        // and to the file alike.
        const QString text = frame_->StoredText(*row);
        // The row keeps the codes it was built from: a code may hold "_".
        if (row->CategoryCode.isEmpty() || row->SubCategoryCode.isEmpty() || row->PropName.isEmpty())
            continue;
        any = true;
        if (accountId != QLatin1String("-1"))
            values.push_back({row->CategoryCode, row->SubCategoryCode, row->PropName, text});
        if (row->SubCategoryCode == kInfo && infoElements)
            infoElements->append(eitinit::Element(row->PropName, text));
        else if (row->SubCategoryCode == kQysdsnd && qysdsndElements)
            qysdsndElements->append(eitinit::Element(row->PropName, text));
    }
    // Sent in one call after the loop, and not at all when nothing was collected. SaveAccount has
    // its transaction open at this point, so a throw from here makes it roll back.
    if (!values.empty())
        context_.Accounts->SetAccountProps(accountId, values);
    return any;
}

// Stops at the first rule that fails. The search for another account with the same number comes
// last, when the number is known to be well formed and not blank. ImportFolder does not come
// through here; it has a shorter check of its own.
bool TAccountManagerGDNForm::checkBeforeSave()
{
    const TPropRow* number = Row(rowName(kInfo, "NSRSBH"));
    if (number && (frame_->RowValue(*number).isNull() || !TEitAccountPropFrame::TaxpayerNumberValid(rowText(number->Name)))) {
        ZarnMessageBox::Show(this, TEitAccountPropFrame::TaxpayerNumberMessage(rowText(number->Name)),
                             QStringLiteral("数据检查"),
                             ZarnMessageBox::Icon::Warning);
        return false;
    }
    if (!AllRequiredFilled()) {
        ZarnMessageBox::Show(this, QStringLiteral("显示为红色的输入框为必填项，请填写后再保存。"), kAccountCaption,
                             ZarnMessageBox::Icon::Warning);
        return false;
    }
    // The figures as the account window checks them: 核定税额 and 应税所得率
    // are kept and filed as typed, or refused.
    if (!frame_->FiguresValid())
        return false;
    if (rowText(rowName(kInfo, "NSRMC")).trimmed().isEmpty()) {
        ZarnMessageBox::Show(this, QStringLiteral("纳税人名称(中文)不能为空，请输入后再保存。"), kAccountCaption,
                             ZarnMessageBox::Icon::Warning);
        return false;
    }
    const QString taxpayerId = rowText(rowName(kInfo, "NSRSBH")).trimmed();
    if (taxpayerId.isEmpty()) {
        ZarnMessageBox::Show(this, QStringLiteral("纳税人识别号不能为空，请输入后再保存。"), kAccountCaption,
                             ZarnMessageBox::Icon::Warning);
        return false;
    }
    // AccountID goes along so that the account being edited is not taken for its own duplicate.
    // The answer "-1" means that no other account holds the number.
    if (context_.Accounts->GetOtherAccountIDByTaxPayerID(taxpayerId, AccountID) != QLatin1String("-1")) {
        ZarnMessageBox::Show(
            this,
            QStringLiteral("本系统已存在纳税人识别号为【%1】的企业，纳税人识别号必须唯一，请修改后再保存。").arg(taxpayerId),
            kAccountCaption, ZarnMessageBox::Icon::Warning);
        return false;
    }
    return true;
}

// The window stays open after saving. SaveAccount has by then set AccountID and cleared IsNew, so
// a second click updates the same account instead of inserting another.
void TAccountManagerGDNForm::btnOKClick()
{
    if (!checkBeforeSave())
        return;
    if (SaveAccount())
        ZarnMessageBox::Show(this, QStringLiteral("保存企业信息成功，企业信息设置将作为下次创建报表的默认值。"),
                             kAccountCaption, ZarnMessageBox::Icon::Information);
}

// Closes with reject() after a successful save too, so the dialog's result does not tell a caller
// whether anything was stored.
void TAccountManagerGDNForm::btnCancelClick()
{
    reject();
}

// Works in two stages. The Account record, the user link and the property rows are written in one
// transaction and rolled back together on failure. Only after the commit is an imported document
// encrypted and written to the account's folder, since a new account has no folder name before it
// has an ID. If that second stage fails the result is false, but the committed record stays.
bool TAccountManagerGDNForm::SaveAccount()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    tabledb::Database& database = context_.Accounts->Database();
    // AccountID takes the new ID inside the transaction. After a rollback that ID would name no
    // record, so the old value is put back.
    const QString previousId = AccountID;
    const bool wasNew = IsNew || AccountID == QLatin1String("-1");
    const QString fullName = rowText(rowName(kInfo, "NSRMC"));
    const QString taxpayerId = TZarnAccountHelper::NormalizeTaxpayerId(rowText(rowName(kInfo, "NSRSBH")));
    const QString loginName = edtLgName_->text().trimmed();
    try {
        database.startTransaction({QStringLiteral("Account"), QStringLiteral("AccountProp"), QStringLiteral("UserAccount")});
        if (!wasNew) {
            // By the account's ID: a taxpayer number changed in the grid is
            // kept, where an update by number would find no row.
            tabledb::Query q(database, QStringLiteral("update Account set FullName=:FullName, TaxpayerID=:TaxpayerID, "
                                                      "TaxpayerLoginName=:LoginName, AccountType='0' where ID=:ID"));
            q.bind(QStringLiteral("FullName"), fullName)
                .bind(QStringLiteral("TaxpayerID"), taxpayerId)
                .bind(QStringLiteral("LoginName"), loginName)
                .bind(QStringLiteral("ID"), AccountID);
            q.exec();
        } else {
            // A password goes only into a newly inserted account; the update above does not carry
            // one. The placeholder is passed on as an empty password.
            const QString password = edtPsw_->text() == kPlaceholder ? QString() : edtPsw_->text();
            const QString id = context_.Accounts->InsertAccount(fullName, taxpayerId, QStringLiteral("0"), loginName,
                                                                password);
            // The insert can also fail by its return value. AccountID and IsNew are still
            // unchanged here, so the save can be tried again as a new account.
            if (id == QLatin1String("-1") || id.isEmpty()) {
                database.rollback();
                return false;
            }
            if (context_.Globals)
                context_.Accounts->LinkUserAccount(context_.Globals->CurrentUserId, id);
            // Has to be set before SavePropertyRows, which stores no rows for "-1".
            AccountID = id;
        }
        SavePropertyRows(AccountID, nullptr, nullptr);
        // Each account is committed (durably) on its own; a batch copies the
        // log into the file once at its end rather than after every account.
        database.commit(!batchImport_);
    } catch (const std::exception&) {
        // The exception may come from startTransaction itself, in which case there is nothing to
        // roll back.
        if (database.inTransaction())
            database.rollback();
        AccountID = previousId;
        ZarnMessageBox::Show(this, QStringLiteral("保存企业信息失败，请检查企业信息是否有效。"), QStringLiteral("企业信息"),
                             ZarnMessageBox::Icon::Error);
        return false;
    }
    // The record exists from here on. If writing the file below fails, the next save therefore
    // takes the update branch and does not insert the account twice.
    IsNew = false;
    // Holds a document only after an import, so an account typed by hand gets no file. The
    // document is written as it was read, without values edited in the grid since.
    if (importedDoc_) {
        try {
            // For an account that already has its folder, mkdir below returns false and mkpath
            // then returns true, so only a folder that cannot be made ends in the exception.
            const QString folder = context_.Globals->DataFolder() + AccountID + QLatin1Char('/');
            // The data folder is there: a new account's folder is one mkdir,
            // without walking the path; anything else goes the long way.
            if (!QDir(context_.Globals->DataFolder()).mkdir(AccountID) && !QDir().mkpath(folder))
                throw TZarnException(QStringLiteral("无法创建目录“%1”").arg(folder));
            eitinit::WriteFile(folder + QLatin1String(eitinit::kStoredFileName),
                               eitinit::Encrypt(importedDoc_->SaveToBytes(), ZarnSecrets::Current().DataFileKey));
            // Released only once the file is written: a failed write keeps the document for the
            // next save, and a later save does not write it again.
            importedDoc_.reset();
        } catch (const std::exception&) {
            ZarnMessageBox::Show(this, QStringLiteral("保存企业信息失败，请检查企业信息是否有效。"),
                                 QStringLiteral("企业信息"), ZarnMessageBox::Icon::Error);
            return false;
        }
    }
    return true;
}

// Changes only the window; saving is up to the caller. importedDoc_ is replaced as the last step,
// so a refused file leaves a document from an earlier import in place. The reason of a refusal is
// shown here.
bool TAccountManagerGDNForm::ImportInitData(const QString& fileName)
{
    std::unique_ptr<TXmlDDocument> document;
    try {
        QFile file(fileName);
        // Tested before reading, so that a file over the limit is never loaded into memory. A
        // missing file has size 0, passes this test and fails at open.
        if (file.size() > eitinit::kMaxFileBytes)
            throw eitinit::TInitFileRefused(eitinit::TooLargeText(file.size()));
        if (!file.open(QIODevice::ReadOnly))
            throw TZarnException(kBadFile);
        document = eitinit::Read(file.readAll(), ZarnSecrets::Current().DataFileKey);
    } catch (const eitinit::TInitFileRefused& refused) {
        // This exception carries its own reason, which is added to the message; other failures get
        // the general text.
        ZarnMessageBox::Show(this, QStringLiteral("导入企业初始化数据失败，") + refused.Message(), kImportCaption,
                             ZarnMessageBox::Icon::Error);
        return false;
    } catch (const std::exception&) {
        ZarnMessageBox::Show(this, kBadFile, kImportCaption, ZarnMessageBox::Icon::Error);
        return false;
    }
    if (!FillFromDocument(*document)) {
        ZarnMessageBox::Show(this, kBadFile, kImportCaption, ZarnMessageBox::Icon::Error);
        return false;
    }
    importedDoc_ = std::move(document);
    return true;
}

// Expects body/TAX with both groups below the root, and checks this before it changes anything.
// Elements find their rows by name: ZSFS inside QYSDSND sets "TAX_QYSDSND_ZSFS". An element
// without a row is skipped, and a row without an element keeps its value, so ImportFolder puts a
// blank grid in place before each file.
bool TAccountManagerGDNForm::FillFromDocument(const TXmlDDocument& document)
{
    const TXmlDNode* root = document.GetDocumentElement();
    const TXmlDNode* body = root ? root->FindChild(QStringLiteral("body")) : nullptr;
    const TXmlDNode* tax = body ? body->FindChild(QStringLiteral("TAX")) : nullptr;
    const TXmlDNode* info = tax ? tax->FindChild(kInfo) : nullptr;
    const TXmlDNode* qysdsnd = tax ? tax->FindChild(kQysdsnd) : nullptr;
    if (!info || !qysdsnd)
        return false;
    const TXmlDNode* wssw = tax->FindChild(QStringLiteral("WSSW"));
    const TXmlDNode* login = wssw ? wssw->FindChild(QStringLiteral("LOGINNAME")) : nullptr;
    // The login is optional in the file. Without it the box is emptied, so that the login of the
    // account shown before is not carried over.
    edtLgName_->setText(login ? login->GetText() : QString());
    for (const TXmlDNode* group : {info, qysdsnd}) {
        const QString prefix = QStringLiteral("TAX_") + group->NodeName() + QLatin1Char('_');
        for (const TXmlDNode* child = group->GetFirstChild(); child; child = child->NextSibling()) {
            if (child->NodeType() != TXmlDNodeType::Element)
                continue;
            TPropRow* row = Row(prefix + child->NodeName());
            if (!row)
                continue;
            const QString value = child->GetText();
            // A check box takes a truth value, and only the text "1" checks it. Other rows take
            // the text in its stored form.
            if (qobject_cast<QCheckBox*>(row->Editor))
                frame_->SetRowValue(*row, value == QLatin1String("1"));
            else
                setRowText(row->Name, value);
        }
    }
    // The loop follows the order of the file, so SYKJZD may have been set while the list still
    // held the choices of the previous QYLX.
    if (const TPropRow* type = Row(rowName(kQysdsnd, "QYLX")))
        frame_->FillAccountingSystemChoices(frame_->RowText(type));
    // The file's SYKJZD is set again once the choices of its type are there.
    if (const TXmlDNode* system = qysdsnd->FindChild(QStringLiteral("SYKJZD")))
        setRowText(rowName(kQysdsnd, "SYKJZD"), system->GetText());
    // Last, so that the rules see the file's values and not a mixture of old and new ones.
    frame_->ApplyRowRules();
    return true;
}

// "-1" keeps SavePropertyRows from writing even when a stored account is open. The text thus holds
// what the grid shows now, saved or not, together with the login name but without the password.
QByteArray TAccountManagerGDNForm::BuildExportText()
{
    QStringList info;
    QStringList qysdsnd;
    SavePropertyRows(QStringLiteral("-1"), &info, &qysdsnd);
    return eitinit::BuildText(edtLgName_->text(), info, qysdsnd);
}

void TAccountManagerGDNForm::showResult(const QString& text, const QString& caption, bool error)
{
    ZarnMessageBox::Show(this, text, caption, error ? ZarnMessageBox::Icon::Error : ZarnMessageBox::Icon::Information);
}

// ImportInitData has already told the reason when it returns false, so a failed import shows two
// messages. On success the values are only in the grid until the user saves.
void TAccountManagerGDNForm::btnImportClick()
{
    try {
        const QString file = ZarnFileDialog::OpenFileName(this, QStringLiteral("导入文件"), QString(),
                                                          QStringLiteral("*.xml (*.xml);;所有文件 (*)"));
        if (file.isEmpty())
            return;
        if (ImportInitData(file))
            showResult(QStringLiteral("导入数据成功"), kImportCaption, false);
        else
            showResult(QStringLiteral("导入数据失败"), kImportCaption, true);
    } catch (const std::exception&) {
        showResult(QStringLiteral("导入数据失败"), kImportCaption, true);
    }
}

// The menu entry reads the same file format by the same path as the import button.
void TAccountManagerGDNForm::N20081Click()
{
    btnImportClick();
}

// Takes the files in name order, whatever their extension. A file that fails is counted and the
// loop goes on: three files of which one repeats a known number give {2, 1}. The window is left in
// the state of the last file.
std::pair<int, int> TAccountManagerGDNForm::ImportFolder(const QString& folder)
{
    int imported = 0;
    int failed = 0;
    batchImport_ = true;
    // Runs also when an exception ends the loop; otherwise later single saves would still be
    // treated as part of a batch. Exceptions stop inside the guard because one that left its
    // destructor would end the program.
    const auto done = qScopeGuard([this] {
        batchImport_ = false;
        // Every account is already committed; a log left uncopied is copied later.
        try {
            if (context_.Accounts)
                context_.Accounts->Database().checkpoint();
        } catch (const std::exception&) {
        }
    });
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    // The grid of a new account is built for the first file only; every
    // later file starts from that grid's state put back, which is what
    // building it again would give.
    std::optional<TPropGridState> newAccountGrid;
    for (const QFileInfo& file : files) {
        // A successful save leaves IsNew false and AccountID at the account just made. Without
        // this reset the next file would overwrite that account.
        IsNew = true;
        AccountID = QStringLiteral("-1");
        importedDoc_.reset();
        // RestoreState can answer false, and then the grid is built and captured anew. The login
        // boxes are outside the grid, so they are cleared here as LoadAccount does for a new
        // account.
        if (newAccountGrid && frame_->RestoreState(*newAccountGrid)) {
            edtLgName_->clear();
            edtPsw_->clear();
        } else {
            LoadAccount();
            // Rebuilding the grid leaves the previous editors to be deleted by
            // the event loop, which does not run during the import.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Taken before the file is imported, so the state holds no taxpayer's values.
            newAccountGrid = frame_->CaptureState();
        }
        if (!ImportInitData(file.absoluteFilePath())) {
            ++failed;
            continue;
        }
        // The save button's checks are not run here, but a file must name a
        // valid taxpayer that no account holds yet, with figures the account
        // can keep.
        const QString taxpayerId = rowText(rowName(kInfo, "NSRSBH")).trimmed();
        if (!TEitAccountPropFrame::TaxpayerNumberValid(taxpayerId) || frame_->FirstFigureProblem() ||
            context_.Accounts->GetOtherAccountIDByTaxPayerID(taxpayerId, QString()) != QLatin1String("-1")) {
            // ImportInitData has already kept the document. It is dropped so that a later save
            // from this window does not store a refused file.
            importedDoc_.reset();
            ++failed;
            continue;
        }
        if (SaveAccount())
            ++imported;
        else
            ++failed;
    }
    return {imported, failed};
}

// Three imported and one failed give a text of two lines, and an empty folder gives the text that
// nothing was imported. The error icon appears only when an exception ended the import, not for
// single failed files.
void TAccountManagerGDNForm::ImportTaxpayerFolder(const QString& folder)
{
    try {
        const auto [imported, failed] = ImportFolder(folder);
        QString text;
        if (imported > 0)
            text = QStringLiteral("已成功导入%1个纳税人的初始化数据！").arg(imported);
        if (failed > 0) {
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += QStringLiteral("导入%1个纳税人的初始化数据失败！").arg(failed);
        }
        if (text.isEmpty())
            text = QStringLiteral("没有导入初始化数据");
        showResult(text, kImportCaption, false);
    } catch (const std::exception&) {
        showResult(QStringLiteral("导入数据失败"), kImportCaption, true);
    }
}

void TAccountManagerGDNForm::N1Click()
{
    // Held as the other windows see it: in either place, in any spelling.
    TimportOldDataform dialog(
        [this](const QString& taxpayerId) {
            return context_.Accounts->GetOtherAccountIDByTaxPayerID(taxpayerId, QString());
        },
        this);
    dialog.setWindowTitle(QStringLiteral("从旧版本导入初始化数据"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Only the folder the import window made is read and then removed.
    const QString folder = TimportOldDataform::OutputFolder();
    // An empty path would make QDir stand for the working directory, and its files would then be
    // imported and removed below.
    if (folder.isEmpty())
        return;
    ImportTaxpayerFolder(folder);
    // Reached after a failed import too, because ImportTaxpayerFolder reports standard exceptions
    // itself. Files that could not be imported go with the folder.
    QDir(folder).removeRecursively();
}

// Exports the grid as it stands, without the checks made before saving, so an unfinished account
// can be written out too.
void TAccountManagerGDNForm::cxButton1Click()
{
    const QString name = rowText(rowName(kInfo, "NSRMC"));
    const QString number = rowText(rowName(kInfo, "NSRSBH"));
    // The name 甲 with the number 123 gives "甲(123).xml"; with both empty the proposal is
    // "新建纳税人.xml".
    QString proposed = name.isEmpty() ? QStringLiteral("新建纳税人") : name;
    proposed += number.isEmpty() ? QStringLiteral(".xml") : QLatin1Char('(') + number + QStringLiteral(").xml");
    const QString file = ZarnFileDialog::SaveFileName(this, QStringLiteral("导出文件"), proposed, QStringLiteral("*.xml (*.xml)"));
    if (file.trimmed().isEmpty())
        return;
    try {
        // Only a name without a suffix is completed: "a" becomes "a.xml" while "a.txt" stays as
        // typed.
        const QString target = QFileInfo(file).suffix().isEmpty() ? file + QStringLiteral(".xml") : file;
        // Uses the same key as ImportInitData, so that the exported file can be imported again.
        eitinit::WriteFile(target, eitinit::Encrypt(BuildExportText(), ZarnSecrets::Current().DataFileKey));
        showResult(QStringLiteral("导出数据成功"), QStringLiteral("导出数据"), false);
    } catch (const std::exception&) {
        showResult(QStringLiteral("导出数据失败"), QStringLiteral("导出数据"), true);
    }
}

#include "TAccountManagerGDNForm.moc"
