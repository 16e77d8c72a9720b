/*
 * Runs the attestation window, either standing alone with account tabs of its own or embedded,
 * when each account's forms are edited in a frame docked into the program's main window. showEvent
 * settles which of the two applies, and OpenForm follows that choice. OpenedFrames maps an account
 * ID to its docked frame; opening, closing, account deletion and the close query work through it,
 * and its guarded pointers may have gone null. The backup, restore and server commands share one
 * path, which refuses to run while a navigator shows the current account and reads the accounts
 * again afterwards.
 */
#include "TTaxEitMainForm.h"

#include "ApplicationOwned.h"
#include "FolderRoutines.h"
#include "FormFileRoutines.h"
#include "OpenFormEditors.h"
#include "TDgZarnHelper.h"
#include "TEitFormEditForm.h"
#include "TEitFormEditFrame.h"
#include "TRegRemoteForm.h"
#include "TTaxDataTransForm.h"
#include "TUserFormRightForm.h"
#include "TZarnAccountHelper.h"
#include "TZarnDM_Exp.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnMainForm.h"
#include "TZarnSytemConfig.h"
#include "TexpDataFrame.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>

namespace {

const QString kPrompt = QStringLiteral("提示");
// Goes null by itself when the window is destroyed, so Existing() never hands out a dead window
// and Instance() can make a new one.
QPointer<TTaxEitMainForm> g_instance;

} // namespace

// DeleteFormData fills these from the taxpayer ID and the form's period when a TAX_KJBB form is
// deleted, and removes those of the resulting files that exist in the account's folder.
const QStringList TTaxEitMainForm::StatementFileNamePatterns = {
    QStringLiteral("ZCFZB_%s_%s_%s_V10"),
    QStringLiteral("LRB_%s_%s_%s_V10"),
    QStringLiteral("XJLLB_%s_%s_%s_V10"),
    QStringLiteral("taxML_2007ZCFZB_%s_%s_%s_V10"),
    QStringLiteral("taxML_2007LRB_%s_%s_%s_V10"),
    QStringLiteral("taxML_2007XJLLB_%s_%s_%s_V10"),
    QStringLiteral("taxML_2007SYZQYBDB_%s_%s_%s_V10"),
};

TTaxEitMainForm::TTaxEitMainForm(QWidget* parent) : TTaxEitAccountsForm(parent)
{
    setObjectName(QStringLiteral("TTaxEitMainForm"));
    setWindowTitle(QStringLiteral("企业所得税汇算清缴鉴证底稿系统"));
    AddAccountAndFormActions();
    QMenu* remote = AddToolMenu("btnRemote", QStringLiteral("远程数据操作"),
                                QStringLiteral("提交本地数据到服务、从服务器更新数据到本地等操作、设置服务器地址"));
    AddMenuAction(remote, "actUpdateData", QStringLiteral("服务器数据管理"), QStringLiteral("从服务器更新数据到本机"),
                  [this] { actUpdateDataExecute(); });
    AddMenuAction(remote, "actCommit", QStringLiteral("提交本机数据到服务器"), QString(),
                  [this] { actCommitExecute(); });
    remote->addSeparator();
    AddMenuAction(remote, "actSetAddr", QStringLiteral("链接服务器设置"),
                  QStringLiteral("在弹出框中修改系统服务器地址或测试连接"), [this] { actSetAddrExecute(); });
    QMenu* backup = AddToolMenu("btnBackup", QStringLiteral("本地备份恢复"), QString());
    AddMenuAction(backup, "actDataBackup", QStringLiteral("备份数据"), QString(), [this] { actDataBackupExecute(); });
    AddMenuAction(backup, "actDataRestore", QStringLiteral("恢复数据"), QString(), [this] { actDataRestoreExecute(); });
    AddToolAction("actSetRight", QStringLiteral("表单权限设置"), QString(), [this] { actSetRightExecute(); });
    barTools()->addSeparator();
    AddToolAction("btnHelp", QStringLiteral("帮助文件"), QStringLiteral("打开帮助文件"), [this] { btnHelpClick(); });
}

// Each frame's OnCloseFrame captures this window, so a frame that outlives it would otherwise call
// RemoveOpenedFrame on a destroyed object.
TTaxEitMainForm::~TTaxEitMainForm()
{
    // Docked frames live in the main window's tabs; they lose their host here.
    for (const QPointer<TEitFormEditFrame>& frame : std::as_const(OpenedFrames))
        if (frame)
            frame->OnCloseFrame = nullptr;
}

TTaxEitMainForm* TTaxEitMainForm::Instance()
{
    // The context is set as soon as the window is made, because it has to be there before the
    // first show.
    if (!g_instance) {
        ApplicationOwned(g_instance);
        g_instance->SetContext(ContextSource());
    }
    return g_instance;
}

TTaxEitMainForm* TTaxEitMainForm::Existing()
{
    return g_instance;
}

void TTaxEitMainForm::showEvent(QShowEvent* event)
{
    TaxEitMainWindow = this;
    // Decided again at each show, since the parent may have changed in between; OpenForm reads the
    // result.
    Standalone = parentWidget() == nullptr;
    if (Standalone) {
        pnlTop()->show();
        splTop()->handle(1)->show();
        // The banner's splitter starts collapsed.
        splTop()->setSizes({0, std::max(1, height())});
        pgcMain()->tabBar()->show();
    } else {
        pnlTop()->hide();
        splTop()->handle(1)->hide();
        pgcMain()->tabBar()->hide();
        // With the tab row hidden the user could not switch back from an account tab, so the
        // account page is made current here.
        pgcMain()->setCurrentWidget(tabAccount());
    }
    TTaxEitAccountsForm::showEvent(event);
}

void TTaxEitMainForm::AccountChanged()
{
    const QString account = Context().Globals->CurrentAccountId;
    try {
        Context().Globals->CurrentTaxpayerId = Context().Accounts->GetTaxPayerID(account);
    } catch (const std::exception&) {
        // A failed lookup must not stop the change of account, nor leave the previous account's
        // taxpayer ID standing beside the new account.
        Context().Globals->CurrentTaxpayerId.clear();
    }
    if (expDataFrame())
        expDataFrame()->RefreshAccountSets();
}

TEitFormEditForm* TTaxEitMainForm::FindOpenNavigator(const QString& accountId) const
{
    // Both roads are looked at: a window shown embedded once may still hold
    // docked frames when it stands alone, and the other way round.
    if (TEitFormEditForm* navigator = TTaxEitAccountsForm::FindOpenNavigator(accountId))
        return navigator;
    const auto it = OpenedFrames.constFind(accountId);
    // An entry can outlast its frame; a null pointer counts as no navigator.
    if (it == OpenedFrames.constEnd() || !it.value())
        return nullptr;
    return it.value()->EditForm();
}

void TTaxEitMainForm::DeleteAccountData(const QString& accountId)
{
    const TTaxEitContext& context = Context();
    context.Accounts->DeleteAccount(accountId, true);
    // A delete that failed left the account as it was: its forms and folder stay too.
    if (!context.Accounts->GetAccountField(accountId, QStringLiteral("ID")).isEmpty())
        throw TZarnException(QStringLiteral("企业资料删除失败，企业的报表均未删除。"));
    // The account's own record is gone by now. The steps from here on take the ID passed in rather
    // than the current account, which need not be the same one.
    context.Forms->DeleteAccountForms(accountId);
    context.WorkingPapers->DeleteLedgerData(accountId, QString());
    context.WorkingPapers->DeleteBalanceRules(accountId, -1, -1);
    context.WorkingPapers->DeleteCellEditLogs(accountId, QString());
    context.Accounts->RefreshUserAccounts();
    // The year folders' tables lie in the account's folder: their database
    // goes before the folder does. The main database is in data/ itself.
    if (context.Exchange)
        context.Exchange->CloseYearFolders();
    // An empty path must never reach the recursive delete, so the folder is checked for both a
    // name and its existence.
    const QString folder = GetAccountDataPath(*context.Globals, accountId);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        DeleteFolderTree(folder, true);
}

// Does not call the base version but deletes the form itself and then what belongs to it. `form`
// has to be filled before the call, because its URL, type and dates are still needed once the row
// is gone.
void TTaxEitMainForm::DeleteFormData(qint32 formId, const TZarnFormMD& form)
{
    const TTaxEitContext& context = Context();
    // The form itself first: it goes with its file, or (held by an editor,
    // or a file that cannot go) nothing of it goes.
    context.Forms->DeleteForm(formId);
    const QString fileName = form.URL;
    const int year = form.BizDateBegin.date().year();
    const QString typeName = context.Forms->GetFormTypeName(form.FormType);
    // A type that matches none of the names below leaves the list empty, and no exported file is
    // touched.
    QStringList patterns;
    if (typeName == QLatin1String("TAX_KJBB"))
        patterns = StatementFileNamePatterns;
    else if (typeName == QLatin1String("TAX_GLYWWLBGB"))
        patterns = {QStringLiteral("taxML_GLYWWLBGB_%s_%s_%s_V10")};
    else if (typeName == QLatin1String("TAX_TZ"))
        patterns = {QStringLiteral("taxML_TZ_%s_%s_%s_V10")};
    if (!patterns.isEmpty()) {
        const QString folder = GetCurrentAccountDataPath(*context.Globals);
        const QString taxpayerId = context.Accounts->GetTaxPayerID(context.Globals->CurrentAccountId);
        // Folder and name are joined without a separator, so the folder path has to end in one.
        for (const QString& pattern : std::as_const(patterns)) {
            const QString name =
                FormatExportFileName(pattern, taxpayerId, QStringLiteral(".xml"), form.BizDateBegin, form.BizDateEnd);
            // A taxpayer ID from outside could carry a separator.
            if (!folder.isEmpty() && IsPlainFileName(name) && QFile::exists(folder + name))
                QFile::remove(folder + name);
        }
    }
    // Rules are removed by form type and by the year the form's period begins in: a form from 1
    // January 2023 to 31 December 2023 gives 2023.
    context.WorkingPapers->DeleteBalanceRules(context.Globals->CurrentAccountId, form.FormType, year);
    if (!fileName.isEmpty())
        context.WorkingPapers->DeleteCellEditLogs(context.Globals->CurrentAccountId, fileName);
}

// Has to be asked before Context().Packages() is called, since calling an empty std::function
// throws.
bool TTaxEitMainForm::packagesAvailable()
{
    if (Context().Packages)
        return true;
    ZarnMessageBox::Show(this, QStringLiteral("底稿数据服务尚未就绪。"), kPrompt, ZarnMessageBox::Icon::Warning);
    return false;
}

void TTaxEitMainForm::runDataTransfer(int mode, const QString& refusal)
{
    // The open-form check comes first and ends the test when it refuses, so the user sees one
    // message and not two.
    if (RefuseWhileOpen(refusal, kPrompt) || !packagesAvailable())
        return;
    try {
        TTaxDataTransForm::Execute(Context().Packages(), mode, this);
    } catch (const TSilentAbort&) {
    } catch (const TZarnException& e) {
        // An exception that was already shown is not shown twice, and TSilentAbort ends the
        // transfer without a word. Both still go on to the reload below; exceptions of other types
        // leave the method before it.
        if (!e.Shown())
            ZarnMessageBox::Show(this, e.Message(), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
    }
    // A restore or import may have brought accounts and forms.
    ReloadAccounts();
    LocateAccountCard(Context().Globals->CurrentAccountId);
}

// The four transfer commands differ only in the mode and in the text shown when an open form
// stands in the way.
void TTaxEitMainForm::actDataBackupExecute()
{
    runDataTransfer(TTaxDataTransForm::Backup, QStringLiteral("您已经打开报表，请先关闭报表再进行备份操作"));
}

void TTaxEitMainForm::actDataRestoreExecute()
{
    runDataTransfer(TTaxDataTransForm::Restore, QStringLiteral("您已经打开报表，请先关闭报表再进行导入操作"));
}

void TTaxEitMainForm::actUpdateDataExecute()
{
    runDataTransfer(TTaxDataTransForm::ServerData, QStringLiteral("您已经打开报表，请先关闭报表再进行操作"));
}

void TTaxEitMainForm::actCommitExecute()
{
    runDataTransfer(TTaxDataTransForm::ServerCommit, QStringLiteral("您已经打开报表，请先关闭报表再进行操作"));
}

void TTaxEitMainForm::actSetAddrExecute()
{
    TZarnSytemConfig& config = *Context().Config;
    // The user name callback may be unset, in which case the dialog gets an empty name.
    TRegRemoteForm form(config, Context().UserName ? Context().UserName() : QString(), this);
    form.exec();
}

void TTaxEitMainForm::actSetRightExecute()
{
    if (!packagesAvailable())
        return;
    try {
        auto* form = new TUserFormRightForm(Context().Packages(), this);
        // The dialog deletes itself once closed, so `form` must not be used after exec() returns.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->Mode = 0;
        form->Operator = Context().Config->Text(ConfigKey::LoginName);
        form->exec();
    } catch (const TZarnException& e) {
        if (!e.Shown())
            ZarnMessageBox::Show(this, e.Message(), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
    }
}

void TTaxEitMainForm::btnHelpClick()
{
    const QString help = Context().Globals->BinFolder() + QStringLiteral("help.chm");
    // Without the help file the command does nothing.
    if (QFileInfo::exists(help))
        QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}

void TTaxEitMainForm::SetMainWindow(TZarnMainForm* main)
{
    mainWindow_ = main;
}

// A window given through SetMainWindow goes before the application's own. The cast yields null
// when that one is of another class, so callers have to check the result.
TZarnMainForm* TTaxEitMainForm::mainWindow() const
{
    if (mainWindow_)
        return mainWindow_;
    return qobject_cast<TZarnMainForm*>(ApplicationMainWindow());
}

// Finds the page by ancestry, because the docked control sits somewhere inside the page widget: a
// frame within the third page gives 2. The answer is -1 without a main window, for a null control
// or for one that is not docked. An index holds only until tabs are added, moved or removed.
int TTaxEitMainForm::mainTabOf(QWidget* control) const
{
    TZarnMainForm* main = mainWindow();
    if (!main || !control)
        return -1;
    for (int i = 0; i < main->pagesMain()->count(); ++i)
        if (main->pagesMain()->widget(i)->isAncestorOf(control))
            return i;
    return -1;
}

void TTaxEitMainForm::OpenForm(qint32 formId, bool isNew)
{
    // The frames it docks into the main window are not its children: one
    // of them holding the form is shown as another window's would be.
    if (OpenFormEditors::ShowIfOpenElsewhere(formId, this))
        return;
    // Embedded, this window's own tab row is hidden, so the form goes into a tab of the main
    // window instead.
    if (Standalone)
        TTaxEitAccountsForm::OpenForm(formId, isNew);
    else
        OpenFormInTab(Context().Globals->CurrentAccountId, formId, isNew);
}

// Keeps one docked frame per account. The first form builds the frame with its navigator and
// editor; later forms are loaded into that same frame.
void TTaxEitMainForm::OpenFormInTab(const QString& accountId, qint32 formId, bool isNew)
{
    if (!CanSeeForm(formId))
        return;
    TZarnMainForm* main = mainWindow();
    if (!main)
        return;
    const auto it = OpenedFrames.constFind(accountId);
    TEitFormEditFrame* frame = it != OpenedFrames.constEnd() ? it.value().data() : nullptr;
    if (!frame) {
        // Clears an entry whose frame was destroyed, so the account can get a new one.
        OpenedFrames.remove(accountId);
        frame = new TEitFormEditFrame;
        frame->OnCloseFrame = [this](TEitFormEditFrame* closing) { RemoveOpenedFrame(closing); };
        auto* navigator = new TEitFormEditForm(frame);
        frame->SetEditForm(navigator);
        // Emptied so that a title found after docking is one set during the load; only then does
        // it replace the tab's general caption.
        navigator->setWindowTitle(QString());
        navigator->AccountID = accountId;
        auto* editor = new TZarnEditForm;
        navigator->SetEditForm(editor);
        auto* edit = new TZarnEditFrame(editor, Context().Edit);
        edit->AccountID = accountId;
        editor->SetEditFrame(edit);
        // The form and the new-form flag have to be in place before docking, because the form is
        // loaded in the course of it.
        navigator->CurrentFormID = formId;
        editor->IsNewForm = isNew;
        bool docked = false;
        try {
            docked = main->DockControlAsTab(frame, QStringLiteral("编辑报表"));
        } catch (const TSilentAbort&) {
        }
        // A form that did not load (the docking said why) leaves no tab.
        if (!docked || !frame->Active()) {
            // The frame was never entered in OpenedFrames, so its closing has nothing to report.
            frame->OnCloseFrame = nullptr;
            const int tab = mainTabOf(frame);
            // removeTab does not delete the page, so its pointer is taken while the index still
            // holds. The frame is deleted before the page that contains it; the other way round
            // the page would delete its child and the frame would be freed twice.
            QWidget* sheet = tab >= 0 ? main->pagesMain()->widget(tab) : nullptr;
            if (sheet)
                main->pagesMain()->removeTab(tab);
            delete frame;
            delete sheet;
            return;
        }
        const int tab = mainTabOf(frame);
        if (tab >= 0 && !navigator->windowTitle().isEmpty())
            main->pagesMain()->setTabText(tab, navigator->windowTitle());
        // Entered only once the form has loaded, so a failed attempt does not later make
        // FormCloseQuery refuse.
        OpenedFrames.insert(accountId, frame);
        return;
    }
    TEitFormEditForm* navigator = frame->EditForm();
    if (!navigator)
        return;
    // Read before the navigator is pointed at the new form, as the way back if the load fails.
    const qint32 held = navigator->EditForm() ? navigator->EditForm()->FormID : -1;
    navigator->AccountID = accountId;
    navigator->CurrentFormID = formId;
    if (navigator->EditForm())
        navigator->EditForm()->IsNewForm = isNew;
    const int tab = mainTabOf(frame);
    if (tab >= 0)
        main->pagesMain()->setCurrentIndex(tab);
    try {
        // An active frame is told directly to show the new form; an inactive one loads it on being
        // activated.
        if (frame->Active())
            navigator->ShowEditor();
        else
            frame->SetActive(true);
    } catch (...) {
        // The form did not load (the load said why): the tab goes back to
        // the form it held.
        if (held > 0 && held != formId)
            reopenHeld(*navigator, held);
        throw;
    }
}

void TTaxEitMainForm::CloseAccountEditors(const QString& accountId)
{
    TTaxEitAccountsForm::CloseAccountEditors(accountId);
    const auto it = OpenedFrames.constFind(accountId);
    if (TEitFormEditFrame* frame = it != OpenedFrames.constEnd() ? it.value().data() : nullptr) {
        // Edits are dropped before the page closes, since the form they belong to no longer exists
        // and could not be saved.
        DiscardEdits(frame->EditForm());
        const int tab = mainTabOf(frame);
        if (tab >= 0)
            mainWindow()->CloseMainPage(tab, true, false);
    }
    // Removes by key and not through `it`: closing the page can run OnCloseFrame, whose
    // RemoveOpenedFrame may already have erased the entry. A missing key does no harm.
    OpenedFrames.remove(accountId);
}

// Also sweeps out entries whose frame is already destroyed, so a call with null does nothing but
// that sweep. erase() returns the next entry, which is why the loop steps on only when nothing was
// removed.
void TTaxEitMainForm::RemoveOpenedFrame(TEitFormEditFrame* frame)
{
    for (auto it = OpenedFrames.begin(); it != OpenedFrames.end();) {
        if (!it.value() || it.value() == frame)
            it = OpenedFrames.erase(it);
        else
            ++it;
    }
}

bool TTaxEitMainForm::FormCloseQuery()
{
    // Swept first so that destroyed frames do not block closing: of two entries with one dead, one
    // remains and the window stays open; with both dead, the base class decides.
    RemoveOpenedFrame(nullptr);
    if (!OpenedFrames.isEmpty()) {
        ZarnMessageBox::Show(this, QStringLiteral("您已打开报表，请先关闭报表。"), QStringLiteral("系统提示"),
                             ZarnMessageBox::Icon::Information);
        return false;
    }
    return TTaxEitAccountsForm::FormCloseQuery();
}
