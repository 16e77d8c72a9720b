/*
 * Lets the user create, edit, delete and query online the company accounts listed in a grid.
 * accountId_ and newMode_ decide what the fields mean: selecting a row sets them and LoadAccount
 * fills the editors from them. Saving and deleting write inside one transaction, then refresh the
 * helper's list and refill the grid from it. An online query has two halves: btnQueryClick checks
 * and starts an asynchronous call, and ImportQueryResult takes the reply later, with
 * formsToRemove_ carrying the user's consent between them. The id "-1" stands for no account.
 */
#include "TAccountManagerForm.h"

#include "ErrorReasonText.h"
#include "ModalResult.h"
#include "SystemConfigKey.h"
#include "TAccountPropFrame.h"
#include "TableDatabase.h"
#include "TXmlDDocument.h"
#include "TZarnAccountHelper.h"
#include "TZarnAccountImporter.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnPrincipal.h"
#include "TZarnQueryModel.h"
#include "TZarnSytemConfig.h"
#include "TZarnUserHelper.h"
#include "TZarnXMLBeanParser.h"
#include "TZarnXMLBeanServiceInvoker.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>
#include <utility>

namespace {

// Falls back to null when the owner widget destroys the window, so Instance then makes a new one
// instead of handing out a dead reference.
QPointer<TAccountManagerForm> g_instance;
// Kept apart from the window, so that services set before it exists reach its constructor.
TAccountManagerForm::Services g_services;

const QString kManagerCaption = QStringLiteral("企业帐号管理");
const QString kSaveCaption = QStringLiteral("表单数据保存");
const QString kEditCaption = QStringLiteral("修改企业帐户");
const QString kNewCaption = QStringLiteral("新建企业帐号");
// The property row that holds the taxpayer number beside the account's column.
const QString kTaxpayerNumberRow = QStringLiteral("TAX_INFO_NSRSBH");

// colCount is no column: it follows the last one and so equals the number of columns, 3, that the
// grid is made with. A new column goes before it.
enum Column { colId, colTaxpayerId, colFullName, colCount };

const TZarnSytemConfig* config()
{
    return TZarnSytemConfig::Instance();
}

// The hourglass for the duration of a scope.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so this push needs exactly one pop; the destructor
    // makes it on an early return or an exception too.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would pop the cursor a second time.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Runs `work` in a transaction of its own over `tables`: all of it or nothing.
template <typename Work>
void runTransaction(tabledb::Database& database, const QStringList& tables, Work&& work)
{
    // Stands outside the try block: when the start itself throws, no rollback is made for a
    // transaction that never began.
    database.startTransaction(tables);
    try {
        work();
        database.commit(true);
    } catch (...) {
        // Reached when commit throws as well. The exception goes on to the caller, which words the
        // message.
        database.rollback();
        throw;
    }
}

} // namespace

void TAccountManagerForm::SetServices(const Services& services)
{
    // Serves both orders of start-up: a window made later takes g_services in its constructor, and
    // one that exists already gets the new set here.
    g_services = services;
    if (g_instance) {
        g_instance->services_ = services;
        // The window may have been made before the program had its facades.
        if (services.Accounts)
            g_instance->propFrame_->SetHelpers(services.Accounts, services.Misc);
    }
}

TAccountManagerForm& TAccountManagerForm::Instance(QWidget* owner)
{
    // The owner counts only for the call that makes the window; later calls return the existing
    // one under its first parent. The deletion signal is joined to the long-lived relay here, once
    // for each window made.
    if (!g_instance) {
        g_instance = new TAccountManagerForm(owner);
        connect(g_instance, &TAccountManagerForm::accountDeleted, &Deletions(), &TAccountDeletions::accountDeleted);
    }
    return *g_instance;
}

TAccountDeletions& TAccountManagerForm::Deletions()
{
    // Outlives the windows, so a listener connected to it once goes on hearing of deletions after
    // the window was freed and made again.
    static TAccountDeletions deletions;
    return deletions;
}

void TAccountManagerForm::ReleaseInstance()
{
    // Deleting null does nothing, so a release without a window is allowed; the QPointer clears
    // itself.
    delete g_instance.data();
}

TAccountManagerForm::TAccountManagerForm(QWidget* parent)
    : TZarnCustomForm(parent), services_(g_services), grid_(new QTableWidget(0, colCount, this)),
      btnNew_(new QPushButton(QStringLiteral("新建"), this)), btnDelete_(new QPushButton(QStringLiteral("删除"), this)),
      edtTPLN_(new QLineEdit(this)), edtTPPWD_(new QLineEdit(this)), rgUserType_(new QButtonGroup(this)),
      rgUserTypeBox_(new QGroupBox(QStringLiteral("用户类型*"), this)), edtTPID_(new QLineEdit(this)),
      edtFullName_(new QLineEdit(this)), btnQuery_(new QPushButton(QStringLiteral("在线查询"), this)),
      pnlAccountProp_(new QGroupBox(QStringLiteral("属性"), this)),
      btnSave_(new QPushButton(QStringLiteral("保存"), this)), btnClose_(new QPushButton(QStringLiteral("关闭"), this))
{
    setObjectName(QStringLiteral("TAccountManagerForm"));
    if (config())
        setWindowTitle(config()->Text(ConfigKey::AccountTitle));
    resize(760, 560);

    grid_->setObjectName(QStringLiteral("gridAccountDBCardView"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("税务登记证号"), QStringLiteral("全称")});
    // Hidden but needed: rowId reads the account id from this column.
    grid_->setColumnHidden(colId, true);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setMinimumWidth(260);
    btnNew_->setObjectName(QStringLiteral("btnNew"));
    btnDelete_->setObjectName(QStringLiteral("btnDelete"));

    edtTPLN_->setObjectName(QStringLiteral("edtTPLN"));
    edtTPPWD_->setObjectName(QStringLiteral("edtTPPWD"));
    edtTPPWD_->setEchoMode(QLineEdit::Password);
    edtTPID_->setObjectName(QStringLiteral("edtTPID"));
    edtTPID_->setReadOnly(true);
    edtFullName_->setObjectName(QStringLiteral("edtFullName"));
    edtFullName_->setReadOnly(true);
    rgUserTypeBox_->setObjectName(QStringLiteral("rgUserType"));
    auto* typeLayout = new QHBoxLayout(rgUserTypeBox_);
    for (const auto& [caption, value] : {std::pair{QStringLiteral("普通用户"), 1}, std::pair{QStringLiteral("个税用户"), 2}}) {
        auto* button = new QRadioButton(caption, rgUserTypeBox_);
        // The button id is the user type itself, 1 or 2, so SelectedUserType and SetUserType
        // convert by id and need no table.
        rgUserType_->addButton(button, value);
        typeLayout->addWidget(button);
    }
    btnQuery_->setObjectName(QStringLiteral("btnQuery"));
    pnlAccountProp_->setObjectName(QStringLiteral("pnlAccountProp"));
    btnSave_->setObjectName(QStringLiteral("btnSave"));
    btnClose_->setObjectName(QStringLiteral("btnClose"));

    // A registered variant of the property frame replaces the base one.
    QWidget* frame = CreateFrameByClassName(QStringLiteral("TAccountPropFrame"), pnlAccountProp_, QString());
    // The class made under this name may turn out not to be a TAccountPropFrame. The cast then
    // gives null, the stray widget is deleted and the base frame takes its place, so propFrame_ is
    // set in either case.
    propFrame_ = qobject_cast<TAccountPropFrame*>(frame);
    if (!propFrame_) {
        delete frame;
        propFrame_ = new TAccountPropFrame(pnlAccountProp_);
    }
    auto* propLayout = new QVBoxLayout(pnlAccountProp_);
    propLayout->setContentsMargins(2, 2, 2, 2);
    propLayout->addWidget(propFrame_);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("选择要管理的企业帐号"), this));
    auto* leftButtons = new QHBoxLayout;
    leftButtons->addWidget(btnNew_);
    leftButtons->addWidget(btnDelete_);
    leftButtons->addStretch();
    left->addLayout(leftButtons);
    left->addWidget(grid_, 1);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("纳税编码*"), edtTPLN_);
    fields->addRow(QStringLiteral("网上办税密码*"), edtTPPWD_);
    fields->addRow(rgUserTypeBox_);
    fields->addRow(QStringLiteral("税务登记证号"), edtTPID_);
    fields->addRow(QStringLiteral("全称*"), edtFullName_);
    auto* queryRow = new QHBoxLayout;
    auto* note = new QLabel(QStringLiteral("您可以根据上面的网上办税登陆名以及密码连接税务机关的服务在线查询下面的数据，"
                                           "然后根据您的需要进行修改。这个操作需要可用的Internet连接。"),
                            this);
    note->setWordWrap(true);
    queryRow->addWidget(note, 1);
    queryRow->addWidget(btnQuery_, 0, Qt::AlignTop);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnSave_);
    bottom->addWidget(btnClose_);

    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addLayout(queryRow);
    right->addWidget(pnlAccountProp_, 1);
    right->addLayout(bottom);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);

    // Without facades the frame stays without helpers until SetServices hands them over.
    if (services_.Accounts)
        propFrame_->SetHelpers(services_.Accounts, services_.Misc);

    connect(btnNew_, &QPushButton::clicked, this, &TAccountManagerForm::btnNewClick);
    connect(btnDelete_, &QPushButton::clicked, this, &TAccountManagerForm::btnDeleteClick);
    connect(btnSave_, &QPushButton::clicked, this, &TAccountManagerForm::btnSaveClick);
    connect(btnQuery_, &QPushButton::clicked, this, &TAccountManagerForm::btnQueryClick);
    connect(btnClose_, &QPushButton::clicked, this, &TAccountManagerForm::btnCloseClick);
    connect(grid_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previous, int) {
                // Moving along one row changes only the column and must not reload the account.
                if (row != previous)
                    gridAccountDBCardViewFocusedRecordChanged(row);
            });
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { gridAccountDBCardViewCellClick(row); });
}

TAccountManagerForm::~TAccountManagerForm() = default;

bool TAccountManagerForm::onlineAllowed() const
{
    // Without a configuration online filing counts as allowed.
    return !config() || config()->Flag(ConfigKey::AllowOnlineTxn);
}

void TAccountManagerForm::warnBox(const QString& text, const QString& caption)
{
    ZarnMessageBox::Show(this, text, caption, ZarnMessageBox::Icon::Warning);
}

void TAccountManagerForm::errorBox(const QString& text, const QString& caption)
{
    ZarnMessageBox::Show(this, text, caption, ZarnMessageBox::Icon::Error);
}

void TAccountManagerForm::showEvent(QShowEvent* event)
{
    TZarnCustomForm::showEvent(event);
    // Runs at each show because the window is kept and reused: the list is read again and changed_
    // starts over.
    FormShow();
}

void TAccountManagerForm::keyPressEvent(QKeyEvent* event)
{
    // Enter is swallowed because a Qt dialog would otherwise press its default button, and Enter
    // in a field could set off one of the form's actions.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    TZarnCustomForm::keyPressEvent(event);
}

int TAccountManagerForm::rowCount() const
{
    return grid_->rowCount();
}

QString TAccountManagerForm::rowId(int row) const
{
    // Row -1, the grid's value for no current row, gives an empty text and not "-1".
    const QTableWidgetItem* item = row >= 0 ? grid_->item(row, colId) : nullptr;
    return item ? item->text() : QString();
}

void TAccountManagerForm::fillGrid()
{
    // Without the blocker, clearing and filling would fire currentCellChanged and load accounts
    // half way. The grid ends with no current cell, so a caller that wants a row selected must do
    // so afterwards.
    const QSignalBlocker blocker(grid_);
    grid_->setRowCount(0);
    if (!services_.Accounts)
        return;
    const TZarnQueryModel& list = services_.Accounts->UserAccounts();
    grid_->setRowCount(list.rowCount());
    for (int i = 0; i < list.rowCount(); ++i) {
        const QVariantMap account = list.Row(i);
        grid_->setItem(i, colId, new QTableWidgetItem(account.value(QStringLiteral("ID")).toString()));
        grid_->setItem(i, colTaxpayerId, new QTableWidgetItem(account.value(QStringLiteral("TaxpayerID")).toString()));
        grid_->setItem(i, colFullName, new QTableWidgetItem(account.value(QStringLiteral("FullName")).toString()));
    }
    grid_->resizeColumnToContents(colTaxpayerId);
    grid_->setCurrentCell(-1, -1);
}

void TAccountManagerForm::focusRow(const QString& accountId)
{
    // Searches by id because a refilled list may hold the account at another row. With signals
    // blocked this moves only the highlight and loads nothing; an unknown id leaves no row
    // selected.
    const QSignalBlocker blocker(grid_);
    for (int row = 0; row < rowCount(); ++row) {
        if (rowId(row) == accountId) {
            grid_->setCurrentCell(row, colFullName);
            return;
        }
    }
    grid_->setCurrentCell(-1, -1);
}

void TAccountManagerForm::FormShow()
{
    changed_ = false;
    // Goes before fillGrid, which copies the list that the helper holds.
    const int count = services_.Accounts ? services_.Accounts->OpenUserAccounts(TZarnGlobals::Instance().CurrentUserId)
                                         : 0;
    fillGrid();
    EnableEditing(false);
    if (count == 0) {
        for (QLineEdit* edit : {edtTPLN_, edtTPPWD_, edtTPID_, edtFullName_})
            edit->clear();
        // An empty list leaves nothing to edit, so the window goes straight to entering a first
        // account.
        newMode_ = true;
    } else {
        setWindowTitle(kEditCaption);
    }
    if (newMode_) {
        btnNewClick();
        return;
    }
    // The card view focuses its first card when it opens, and the account is
    // read afresh even when it is the one shown last time: other windows (the
    // new-form wizard) write its properties, and a save here must not put
    // back what the window showed before.
    {
        const QSignalBlocker blocker(grid_);
        grid_->setCurrentCell(0, colFullName);
    }
    // Called directly, because the focus handler skips a row whose id equals accountId_, as it
    // does when the same account was shown last.
    selectRecord(0);
}

void TAccountManagerForm::EnableEditing(bool on)
{
    // Passing false does not switch editing off while accounts are listed: with rows present the
    // result is true either way, and only with an empty list does it follow the argument.
    const bool editable = on || rowCount() > 0;
    for (QWidget* w : {static_cast<QWidget*>(edtTPPWD_), static_cast<QWidget*>(edtTPLN_),
                       static_cast<QWidget*>(btnQuery_), static_cast<QWidget*>(btnSave_), pnlAccountProp_,
                       rgUserTypeBox_})
        w->setEnabled(editable);
    btnDelete_->setEnabled(rowCount() > 0);
    // Without online filing the login fields stay off whatever else enables them.
    if (!onlineAllowed())
        for (QWidget* w : {static_cast<QWidget*>(edtTPLN_), static_cast<QWidget*>(edtTPPWD_),
                           static_cast<QWidget*>(btnQuery_)})
            w->setEnabled(false);
}

QString TAccountManagerForm::SelectedUserType() const
{
    // checkedId is -1 while no button is chosen, which is read as type 1.
    const int id = rgUserType_->checkedId();
    return QString::number(id > 0 ? id : 1);
}

void TAccountManagerForm::SetUserType(const QString& value)
{
    // Text that is no number becomes 0, for which there is no button, so "", "x" and "7" all
    // select type 1, while " 2 " is trimmed and selects type 2.
    QAbstractButton* button = rgUserType_->button(value.trimmed().toInt());
    (button ? button : rgUserType_->button(1))->setChecked(true);
}

void TAccountManagerForm::LoadAccount()
{
    const WaitCursor wait;
    TZarnAccountHelper* accounts = services_.Accounts;
    // newMode_ is tested besides the id because btnNewClick leaves accountId_ on the account shown
    // before.
    if (newMode_ || accountId_ == QLatin1String("-1") || !accounts) {
        for (QLineEdit* edit : {edtTPLN_, edtTPPWD_, edtTPID_, edtFullName_})
            edit->clear();
        storedPassword_.clear();
        SetUserType(QStringLiteral("1"));
        if (accounts)
            propFrame_->LoadProperties(QStringLiteral("-1"), QString(), true, false, nullptr, QString());
    } else {
        edtTPID_->setText(accounts->GetTaxPayerID(accountId_));
        edtTPLN_->setText(accounts->GetTaxPayerLoginName(accountId_));
        edtFullName_->setText(accounts->GetFullName(accountId_));
        storedPassword_ = accounts->GetTaxPayerPassword(accountId_);
        // The field shows a placeholder instead of the stored value, and GetStoredPassword
        // compares with it to tell an untouched password from a typed one. storedPassword_ must
        // therefore be loaded together with it.
        edtTPPWD_->setText(kPlaceholder);
        SetUserType(accounts->GetUserType(accountId_));
        propFrame_->LoadProperties(accountId_, QString(), true, false, nullptr, QString());
    }
    if (edtTPLN_->isEnabled())
        edtTPLN_->setFocus();
}

void TAccountManagerForm::selectRecord(int row)
{
    accountId_ = rowId(row);
    // Cleared before LoadAccount, which would otherwise empty the fields instead of reading the
    // account.
    newMode_ = false;
    LoadAccount();
}

void TAccountManagerForm::gridAccountDBCardViewFocusedRecordChanged(int row)
{
    // Until the window is visible the loading is left to FormShow. Focusing the account already
    // shown is ignored, so it does not overwrite what was typed.
    if (!isVisible() || row < 0 || rowId(row) == accountId_)
        return;
    selectRecord(row);
}

void TAccountManagerForm::gridAccountDBCardViewCellClick(int row)
{
    // Completes the focus handler. With account 5 shown, then 新建, then a click on 5, accountId_ is
    // still 5 and the focus handler ignores the row; only this call loads it and leaves new mode.
    // For another row the focus handler has already cleared newMode_, and nothing is loaded twice.
    if (!newMode_ || row < 0)
        return;
    selectRecord(row);
}

QString TAccountManagerForm::GetStoredPassword()
{
    const QString typed = edtTPPWD_->text().trimmed();
    if (typed.isEmpty())
        return {};
    // Returned as it stands, since it was encrypted before.
    if (typed == kPlaceholder)
        return storedPassword_;
    // Encrypts once and then shows the placeholder, so a second call during the same save or query
    // takes the branch above and does not encrypt the encrypted text again.
    storedPassword_ = services_.Accounts ? services_.Accounts->EncryptPassword(typed) : typed;
    edtTPPWD_->setText(kPlaceholder);
    return storedPassword_;
}

void TAccountManagerForm::btnNewClick()
{
    setWindowTitle(kNewCaption);
    newMode_ = true;
    {
        // The new account is none of the listed ones.
        const QSignalBlocker blocker(grid_);
        grid_->setCurrentCell(-1, -1);
        grid_->clearSelection();
    }
    // Goes before LoadAccount, which puts the focus into the login field only if that is enabled
    // by then.
    EnableEditing(true);
    LoadAccount();
}

void TAccountManagerForm::btnDeleteClick()
{
    // Only a listed account can go: a new one shown, or none chosen after a
    // deletion, names none.
    if (newMode_ || accountId_ == QLatin1String("-1")) {
        ZarnMessageBox::Show(this, QStringLiteral("在删除之前请先从左边列表中选择一个企业帐号。"), kManagerCaption,
                             ZarnMessageBox::Icon::Information);
        return;
    }
    const auto answer = ZarnMessageBox::Show(this, QStringLiteral("删除选定帐号以及所有相关数据（不可恢复）？"),
                                             kManagerCaption, ZarnMessageBox::Icon::Warning,
                                             QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes || !services_.Accounts)
        return;
    // The account and its form rows go together, the files once that holds:
    // an account that cannot be deleted keeps its forms.
    QStringList files;
    try {
        runTransaction(services_.Accounts->Database(),
                       {QStringLiteral("Account"), QStringLiteral("AccountProp"), QStringLiteral("UserAccount"),
                        QStringLiteral("Form")},
                       [&] {
                           services_.Accounts->DeleteAccount(accountId_, false);
                           if (services_.Users)
                               files = services_.Users->RemoveAccountFormRows(accountId_);
                       });
    } catch (const std::exception& error) {
        errorBox(QStringLiteral("帐号删除失败，帐号及其表单保持不变：%1").arg(ErrorReasonText(error)),
                 kManagerCaption);
        return;
    }
    // Files have no rollback: removed any earlier, they would be gone although a failed commit had
    // kept the rows that name them.
    TZarnUserHelper::RemoveFormFiles(files);
    changed_ = true;
    // Copied before accountId_ is overwritten: LoadAccount needs "-1" there to clear the fields,
    // while the signal and the test for the current account need the deleted id.
    const QString deleted = accountId_;
    accountId_ = QStringLiteral("-1");
    // Another account that is current stays current: the user deleted this
    // one, not his choice of the one to work with.
    TZarnGlobals& globals = TZarnGlobals::Instance();
    const bool wasCurrent = globals.CurrentAccountId == deleted;
    if (wasCurrent) {
        globals.CurrentAccountId = QStringLiteral("-1");
        globals.CurrentTaxpayerId.clear();
    }
    // fillGrid copies the helper's list, so the list is refreshed first or the deleted account
    // could show up again.
    services_.Accounts->RefreshUserAccounts();
    fillGrid();
    LoadAccount();
    EnableEditing(false);
    if (rowCount() == 0)
        setWindowTitle(kManagerCaption);
    // The windows that list or edit the account's forms let them go (a
    // window whose focused account is the current one may take another).
    emit accountDeleted(deleted);
    if (!wasCurrent)
        return;
    // A window may have made another account current: the user is told which.
    const QString now = globals.CurrentAccountId;
    const QString text = now == QLatin1String("-1")
                             ? NoCurrentAccountAfterDeleteText()
                             : OtherAccountCurrentAfterDeleteText(services_.Accounts->GetFullName(now));
    ZarnMessageBox::Show(this, text, kManagerCaption, ZarnMessageBox::Icon::Information);
}

QString TAccountManagerForm::OtherAccountCurrentAfterDeleteText(const QString& fullName)
{
    return QStringLiteral("删除的是当前企业帐号，企业“%1”现为当前企业帐号。").arg(fullName);
}

QString TAccountManagerForm::NoCurrentAccountAfterDeleteText()
{
    return QStringLiteral("删除的是当前企业帐号，现在没有当前企业帐号。\n"
                          "新建报表或进行网上办税操作之前，请先选择一个企业帐号。");
}

void TAccountManagerForm::btnSaveClick()
{
    if (!services_.Accounts)
        return;
    // An empty code matches no account either: name the empty field, not a
    // changed code.
    if (edtTPLN_->text().trimmed().isEmpty()) {
        warnBox(QStringLiteral("纳税编码不能为空，记录未保存。"), kSaveCaption);
        edtTPLN_->setFocus();
        return;
    }
    // The lookup answers "-1" for a login name that no account has. While account 7 is edited, the
    // answer 7 lets the save go on, whereas "-1" or 9 is refused before anything is written.
    const QString found =
        services_.Accounts->GetAccountIDByLoginName(edtTPLN_->text().trimmed(), QStringLiteral("0"));
    // A login name of another account would leave two accounts under one
    // login: it needs a query as much as a new one does.
    if (found == QLatin1String("-1") || (!newMode_ && accountId_ != QLatin1String("-1") && found != accountId_)) {
        warnBox(QStringLiteral("纳税编码已经修改;如需要保存数据，请先用新的纳税编码在线查询纳税人的信息"), kSaveCaption);
        return;
    }
    if (newMode_ || accountId_ != QLatin1String("-1")) {
        SaveAccount();
        EnableEditing(true);
        if (windowTitle() == kNewCaption)
            setWindowTitle(kEditCaption);
        return;
    }
    // Reached when no account is selected, as after a deletion: accountId_ is "-1", new mode is
    // off, and the typed login name belongs to an existing account.
    ZarnMessageBox::Show(this, QStringLiteral("在保存之前请先从左边列表中选择一个企业帐号。"), kSaveCaption,
                         ZarnMessageBox::Icon::Information);
}

QString TAccountManagerForm::TaxpayerIdToSave() const
{
    // Where the build lets the property be edited, the number typed there is
    // the account's number.
    if (const TPropRow* row = propFrame_->RowByName(kTaxpayerNumberRow)) {
        // Normalised like the field below, so that the duplicate check and the saved column see
        // one form of the number. An empty property falls through to the field.
        const QString typed = TZarnAccountHelper::NormalizeTaxpayerId(
            TAccountPropFrame::ValueText(propFrame_->RowValue(*row)));
        if (!typed.isEmpty())
            return typed;
    }
    return TZarnAccountHelper::NormalizeTaxpayerId(edtTPID_->text());
}

void TAccountManagerForm::SaveAccount()
{
    TZarnAccountHelper& accounts = *services_.Accounts;
    const QString fullName = edtFullName_->text();
    const QString taxpayerId = TaxpayerIdToSave();
    const QString loginName = edtTPLN_->text().trimmed();
    // Taken before the checks: a refusal over another field leaves the placeholder showing and the
    // encrypted password in storedPassword_ for the next try.
    const QString stored = GetStoredPassword();
    const auto refuse = [this](const QString& text, QLineEdit* editor) {
        ZarnMessageBox::Show(this, text, kSaveCaption, ZarnMessageBox::Icon::Error);
        editor->setFocus();
    };
    if (onlineAllowed()) {
        if (loginName.isEmpty())
            return refuse(QStringLiteral("网上办税登录名不能为空，记录未保存。"), edtTPLN_);
        if (stored.isEmpty())
            return refuse(QStringLiteral("网上办税密码不能为空，记录未保存。"), edtTPPWD_);
    }
    if (fullName.isEmpty())
        return refuse(QStringLiteral("全称不能为空，记录未保存。"), edtFullName_);
    if (taxpayerId.isEmpty())
        return refuse(QStringLiteral("税务登记证号不能为空，记录未保存。"), edtTPID_);
    if (const QString problem = TZarnAccountHelper::TaxpayerIdProblem(taxpayerId); !problem.isEmpty())
        return refuse(problem, edtTPID_);

    const WaitCursor wait;
    // While editing, the account's own id is passed so that its unchanged number is no duplicate;
    // a new account has no id to leave out. The check precedes the transaction, so a refusal has
    // nothing to undo.
    if (accounts.GetOtherAccountIDByTaxPayerID(taxpayerId, newMode_ ? QString() : accountId_) !=
        QLatin1String("-1")) {
        refuse(TZarnAccountHelper::DuplicateTaxpayerIdText(), edtTPID_);
        // If the number came from the property row and not from the read-only field, that row is
        // selected, so the user lands where the number can be changed.
        if (const TPropRow* row = propFrame_->RowByName(kTaxpayerNumberRow); row && taxpayerId != edtTPID_->text())
            propFrame_->vgProps()->setCurrentItem(row->Item);
        return;
    }
    // The account row and its properties are saved together or not at all:
    // a refused property leaves no half-saved account behind.
    QString savedId = accountId_;
    try {
        // Stands ahead of the transaction, so a property refused here has caused no write and no
        // rollback.
        propFrame_->CheckBeforeSave();
        runTransaction(accounts.Database(),
                       {QStringLiteral("Account"), QStringLiteral("AccountProp"), QStringLiteral("UserAccount")}, [&] {
                           if (!newMode_) {
                               accounts.UpdateAccount(accountId_, fullName, QStringLiteral("0"), loginName, stored,
                                                      taxpayerId);
                               // The update leaves the password alone; a re-typed one is kept here.
                               accounts.UpdateAccountPassword(accountId_, stored);
                           } else {
                               savedId = accounts.InsertAccount(fullName, taxpayerId, QStringLiteral("0"), loginName,
                                                                stored);
                               accounts.LinkUserAccount(TZarnGlobals::Instance().CurrentUserId, savedId);
                           }
                           // Takes savedId, because a new account has its id only once
                           // InsertAccount has returned it.
                           propFrame_->SaveProperties(savedId, nullptr);
                       });
    } catch (const TSilentAbort&) {
        // Ends without a message box, unlike the failures below. If the transaction had begun,
        // runTransaction has already rolled it back.
        return;
    } catch (const std::exception& error) {
        errorBox(QStringLiteral("帐号信息保存失败，帐号保持不变：%1").arg(ErrorReasonText(error)), kSaveCaption);
        return;
    }
    // Taken over only after the commit, so a failed insert leaves accountId_ and newMode_ as they
    // were and the user can try again.
    accountId_ = savedId;
    edtTPID_->setText(taxpayerId);
    takeAsCurrentIfNone(accountId_);
    newMode_ = false;
    accounts.RefreshUserAccounts();
    fillGrid();
    focusRow(accountId_);
    ZarnMessageBox::Show(this, QStringLiteral("帐号信息保存成功。"), kSaveCaption, ZarnMessageBox::Icon::None);
}

bool TAccountManagerForm::ValidateOnlineLogin()
{
    const auto refuse = [this](const QString& text, QLineEdit* editor) {
        warnBox(text, kManagerCaption);
        editor->setFocus();
        return false;
    };
    if (edtTPLN_->text().trimmed().isEmpty())
        return refuse(QStringLiteral("纳税编码不能为空，请填写。"), edtTPLN_);
    // The placeholder counts as filled, so a stored password passes without being typed again.
    if (edtTPPWD_->text().trimmed().isEmpty())
        return refuse(QStringLiteral("网上办税密码不能为空，请填写。"), edtTPPWD_);
    return true;
}

void TAccountManagerForm::btnQueryClick()
{
    // Arises when the import of a first account has failed: ImportQueryResult has cleared newMode_
    // while the list is still empty, so the user has to start over with 新建.
    if (!newMode_ && rowCount() == 0) {
        warnBox(QStringLiteral("新建账户失败后必须重新点击新建按钮"), kManagerCaption);
        return;
    }
    if (!ValidateOnlineLogin() || !services_.Accounts)
        return;
    TZarnAccountHelper& accounts = *services_.Accounts;
    const QString found = accounts.GetAccountIDByLoginName(edtTPLN_->text().trimmed(), QStringLiteral("0"));
    const bool exists = found != QLatin1String("-1");
    // Emptied first, so that consent given for an earlier query cannot remove forms in this one.
    formsToRemove_.clear();
    if (rowCount() > 0) {
        // With account 3 focused, a login name found as 3 queries that account afresh, and one
        // found as 5 is refused. In new mode any login name already known is refused, since it
        // would lead to a second account for it.
        if (exists && (newMode_ || found != rowId(grid_->currentRow()))) {
            warnBox(QStringLiteral("该纳税人信息已经存在！"), kManagerCaption);
            return;
        }
        // An unknown login name while editing means that the selected account is to be overwritten
        // with another taxpayer's data, so the user must first agree to lose its forms.
        if (!exists && !newMode_) {
            const auto answer = ZarnMessageBox::Show(
                this, QStringLiteral("下载其他纳税人信息必须删除当前帐户的表单信息，确定？"), kManagerCaption,
                ZarnMessageBox::Icon::Error, QMessageBox::Yes | QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return;
            // Deleted with the import, so a failed query keeps them.
            formsToRemove_ = rowId(grid_->currentRow());
        }
    } else if (exists) {
        warnBox(QStringLiteral("该纳税人信息已经存在！"), kManagerCaption);
        return;
    }
    const QString taxpayerId = edtTPID_->text();
    if (newMode_ && !taxpayerId.isEmpty() && accounts.GetAccountIDByTaxPayerID(taxpayerId) != QLatin1String("-1")) {
        warnBox(QStringLiteral("您输入的税务登记证号已经存在于另外的企业帐号中，而这个号码必须是唯一的。请修改后再查询。"),
                kManagerCaption);
        edtTPID_->setFocus();
        return;
    }
    QueryOnline();
}

std::unique_ptr<TZarnCommonXmlBean> TAccountManagerForm::BuildAccountBean(const QString& serviceName)
{
    auto bean = std::make_unique<TZarnCommonXmlBean>();
    bean->Service.Handler = serviceName;
    bean->Service.Action.clear();
    bean->Service.Synchronize = true;
    bean->User.LoginName = edtTPLN_->text().trimmed();
    // Sends the password in its stored form. A newly typed one also moves into storedPassword_ by
    // this call, from where importDocument takes it to save.
    bean->User.Password = GetStoredPassword();
    bean->User.UserType = SelectedUserType();
    TZarnPrincipal::Instance().SignBean(*bean);
    return bean;
}

bool TAccountManagerForm::QueryOnline()
{
    try {
        const std::unique_ptr<TZarnCommonXmlBean> bean =
            BuildAccountBean(QStringLiteral("Zarn.TaxpayerAccountService"));
        // Freeing the former invoker cuts off an exchange still running and drops its connection,
        // so a late reply cannot reach ImportQueryResult and be taken for this query's.
        delete invoker_;
        invoker_ = new TZarnXMLBeanServiceInvoker(this);
        if (config()) {
            invoker_->SetBaseURL(config()->Text(ConfigKey::TaxServiceURL));
            invoker_->EncryptKey = config()->Text(ConfigKey::TaxEncryptPsw).toLatin1();
        }
        invoker_->ShowProgress = true;
        invoker_->AllowCancel = true;
        // Connected before the call starts, so that even the quickest end is heard.
        connect(invoker_, &TZarnXMLBeanServiceInvoker::OnDone, this, &TAccountManagerForm::ImportQueryResult);
        invoker_->Call(*bean, true);
    } catch (const std::exception&) {
        return false;
    }
    // Says only that no exception stopped the start; how the query went is known in
    // ImportQueryResult.
    return true;
}

bool TAccountManagerForm::importDocument()
{
    // Needs the account helper and a reply held by invoker_: btnQueryClick checks the first before
    // it starts the query, ImportQueryResult the second before it comes here.
    TZarnAccountHelper& accounts = *services_.Accounts;
    QStringList files;
    QString importedId;
    try {
        // Read as the reply bean was: in the encoding the reply declares.
        const std::optional<QString> text = TZarnXMLBeanParser::DecodeText(invoker_->GetResponseText());
        if (!text)
            throw TZarnException(QStringLiteral("The account reply cannot be decoded"));
        TXmlDDocument document;
        document.LoadXML(*text);
        const QString loginName = edtTPLN_->text().trimmed();
        const QString stored = GetStoredPassword();
        QStringList tables{QStringLiteral("Account"), QStringLiteral("AccountProp"), QStringLiteral("UserAccount")};
        // Form is named only when the user agreed to give up the old forms; otherwise the import
        // leaves that table alone.
        if (!formsToRemove_.isEmpty())
            tables.append(QStringLiteral("Form"));
        runTransaction(accounts.Database(), tables, [&] {
            // Shares the transaction with the import: if the import fails, the old form rows come
            // back together with the old account data.
            if (!formsToRemove_.isEmpty() && services_.Users)
                files = services_.Users->RemoveAccountFormRows(formsToRemove_);
            // The steps after this use the returned id, because in new mode accountId_ still names
            // the account shown before.
            importedId = TZarnAccountImporter(accounts).ImportAccount(accountId_, stored, newMode_, document, loginName);
            // The login that the back end has just accepted is the one to keep.
            if (!newMode_)
                accounts.UpdateAccountPassword(importedId, stored);
            accounts.SetAccountProp(importedId, QStringLiteral("TAX"), QStringLiteral("INFO"),
                                    QStringLiteral("USER_TYPE"), SelectedUserType());
            if (newMode_)
                accounts.LinkUserAccount(TZarnGlobals::Instance().CurrentUserId, importedId);
            accounts.RefreshUserAccounts();
        });
    } catch (const std::exception& error) {
        // The list may have been refreshed inside the undone transaction.
        accounts.RefreshUserAccounts();
        // Only a TAccountRefused brings its own text for the user; another error, such as a reply
        // that cannot be decoded, gets the general message.
        const auto* refused = dynamic_cast<const TAccountRefused*>(&error);
        errorBox(refused ? refused->Message() : QStringLiteral("下载的号信息存在错误，清咨询税务机构！！"),
                 kManagerCaption);
        return false;
    }
    // Reached only after the commit; the list is empty when no forms were given up.
    TZarnUserHelper::RemoveFormFiles(files);
    changed_ = true;
    accountId_ = importedId;
    // The imported account becomes current, also for a user who had none
    // (its first account): see takeAsCurrentIfNone.
    TZarnGlobals::Instance().CurrentAccountId = importedId;
    return true;
}

void TAccountManagerForm::takeAsCurrentIfNone(const QString& accountId)
{
    // A user's first account is the one to work with, as the switch dialog
    // would choose it; without this the forms lists would go on without an
    // account until the next login.
    TZarnGlobals& globals = TZarnGlobals::Instance();
    if (globals.CurrentAccountId == QLatin1String("-1"))
        globals.CurrentAccountId = accountId;
}

// Takes the end of the query in a fixed order: given up, no readable bean, refused by its code,
// and last the import. Each way out empties formsToRemove_, so the consent holds for one query,
// and emits queryFinished.
void TAccountManagerForm::ImportQueryResult()
{
    // The user gave the query up: whatever came back is not imported.
    if (invoker_ && invoker_->Cancelled()) {
        formsToRemove_.clear();
        emit queryFinished();
        return;
    }
    const TZarnCommonXmlBean* reply = invoker_ ? invoker_->GetResponseBean() : nullptr;
    if (!reply) {
        formsToRemove_.clear();
        // A reply that came but could not be read is no network fault.
        errorBox(invoker_ && invoker_->Status == bcsDecodingFailure
                     ? TZarnAccountImporter::UnreadableReplyText()
                     : QStringLiteral("账号信息下载失败，检查网络设置或咨询税务机关！"),
                 kManagerCaption);
        emit queryFinished();
        return;
    }
    // A bean that could be read may still carry a refusal; only the code "0" goes on to the
    // import.
    if (reply->Service.ReplyCode != QLatin1String("0")) {
        formsToRemove_.clear();
        errorBox(TZarnXMLBeanServiceInvoker::ReplyErrorMessage(*reply), kManagerCaption);
        emit queryFinished();
        return;
    }
    const bool imported = importDocument();
    formsToRemove_.clear();
    // Cleared after importDocument, which reads it to choose between a new and an existing
    // account, and before LoadAccount, which would otherwise empty the fields. It is cleared after
    // a failed import too.
    newMode_ = false;
    fillGrid();
    if (imported) {
        focusRow(accountId_);
        EnableEditing(true);
        ZarnMessageBox::Show(this, QStringLiteral("账号信息下载成功！您可以继续填写或修改帐号信息。"),
                             kManagerCaption, ZarnMessageBox::Icon::Information);
        // Reads the account back, because the import wrote to the database and not to the editors.
        LoadAccount();
    }
    emit queryFinished();
}

void TAccountManagerForm::btnCloseClick()
{
    // The window object is kept, so a flag left on would make the next FormShow open in new mode
    // although accounts are listed.
    newMode_ = false;
    // changed_ starts false in FormShow and is set by a deletion or an online import; it picks the
    // result that the opener of the dialog gets.
    done(changed_ ? mrOk : mrCancel);
}

void TAccountManagerForm::reject()
{
    // Escape reaches a Qt dialog as reject. Going through the close button's code gives it the
    // same reset of newMode_ and the same result.
    btnCloseClick();
}
