/*
 * Shows the forms of one account and module in a grid and runs their creation, editing and
 * deletion. rowsAccount_ records the account the rows were read for, which can differ from the
 * current account until the next activation, so editing and deleting compare the two before they
 * trust the selected row. Forms open in a process-wide docked editor frame that holds one form at
 * a time, hence CloseOpenEditor runs before OpenEditor. Signals from OpenFormRecord and callbacks
 * from the editor make the list read its rows again after changes made elsewhere.
 */
#include "TZarnListFrame.h"

#include "AppWebFilingStep.h"
#include "ApplicationOwned.h"
#include "FormFileRoutines.h"
#include "ModalResult.h"
#include "OpenFormEditors.h"
#include "OpenFormRecord.h"
#include "TFormDataDM.h"
#include "TWizardNewForm.h"
#include "TZarnEditForm.h"
#include "TZarnEditFormFrame.h"
#include "TZarnEditFrame.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnListModel.h"
#include "TZarnMainForm.h"
#include "TZarnModule.h"
#include "TZarnQueryModel.h"
#include "TSwitchAccountDialog.h"
#include "TZarnAccountHelper.h"
#include "ZarnClassRegistry.h"
#include "ZarnMessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

namespace {

const QString kDeleteCaption = QStringLiteral("报表删除");

// A button that the frame does not have is skipped silently, so a variant with fewer buttons can
// share the constructor.
void setButtonText(QWidget* frame, const char* name, const QString& text)
{
    if (auto* button = frame->findChild<QToolButton*>(QLatin1String(name)))
        button->setText(text);
}

// The editor window of every list whose module names no window class of its
// own: made once, owned by the application.
TZarnEditForm* sharedEditForm()
{
    static QPointer<TZarnEditForm> form;
    return ApplicationOwned(form);
}

// A widget of the class the module's extended property `prop` names, if it
// is registered, made without error and of kind T; else null, and the list
// falls back to its own kind.
template <typename T>
T* createNamed(const TZarnModule* module, int prop)
{
    // The callers fix what the index means: property 1 names the edit frame class and property 2
    // the editor window class. A null module gives an empty name and therefore the fallback.
    const QString name = module ? module->GetExtProp(prop).trimmed() : QString();
    if (name.isEmpty() || !ZarnClassRegistry::Instance().IsRegistered(name))
        return nullptr;
    QWidget* made = nullptr;
    try {
        made = ZarnClassRegistry::Instance().Create(name, nullptr);
    } catch (const std::exception&) {
        return nullptr;  // falls back like an unknown name
    }
    if (auto* typed = qobject_cast<T*>(made))
        return typed;
    // The widget was created without a parent, so one of the wrong kind would have no owner if it
    // were not deleted here.
    delete made;
    return nullptr;
}

QString messageOf(const std::exception& e)
{
    // A TZarnException carries its text as a QString, which is used directly. Other exceptions
    // offer only bytes from what(), read here as UTF-8.
    if (const auto* zarn = dynamic_cast<const TZarnException*>(&e))
        return zarn->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

TZarnListFrame::TZarnListFrame(QWidget* parent, const TZarnListFrameContext& context)
    : TZarnCustomListFrame(parent), context_(context), model_(nullptr)
{
    // Later methods use the context's helpers without null checks, so an incomplete context is
    // refused before anything is built on it.
    if (!context_.IsComplete())
        throw TZarnException(QStringLiteral("TZarnListFrame: incomplete context"));
    setObjectName(QStringLiteral("TZarnListFrame"));
    setButtonText(this, "sbtnAddItem", QStringLiteral("新建报表"));
    setButtonText(this, "sbtnEditItem", QStringLiteral("编辑报表"));
    setButtonText(this, "sbtnDeleteItem", QStringLiteral("删除报表"));

    // The query bar and the submission strip belong to variants that show them.
    if (auto* pnlTop = findChild<QWidget*>(QStringLiteral("pnlTop")))
        pnlTop->hide();
    auto* submitted = new QLabel(QStringLiteral("表单提交明细信息"), this);
    submitted->setObjectName(QStringLiteral("lblSubmitDetail"));
    submitted->hide();

    rows_ = context_.Forms->CreateFormList();
    // The model holds a raw pointer to the list in rows_. readRows therefore passes this same
    // object to be filled again; replacing it would leave the model pointing at freed memory.
    model_ = new TZarnListModel(rows_.get(), this);
    QTableView* grid = gridMain();
    grid->setModel(model_);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSortingEnabled(false);
    // Every column as wide as its widest text, so that dates and times read
    // in full at any window size; the form type takes what is left.
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setStretchLastSection(true);
    connect(grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            EditItem();
    });
    // A form deleted in any window leaves this list too.
    connect(&OpenFormRecord::Instance(), &OpenFormRecord::formDeleted, this, [this](qint32 formId) {
        if (rowOfForm(formId) >= 0)
            reloadKeepingFocus();
    });
    // A form added in any window joins this list too, once its creator has
    // written the whole row.
    connect(&OpenFormRecord::Instance(), &OpenFormRecord::formAdded, this,
            [this](qint32 formId, const QString& accountId) { ShowAddedForm(formId, accountId); },
            Qt::QueuedConnection);
}

TZarnListFrame::~TZarnListFrame()
{
    // The wizard has no parent window: it is the frame's to free; so is an
    // editor window of the module's own class.
    delete wizard_.data();
    // The flag separates the two kinds of editor window: the shared one belongs to the application
    // and may serve other lists, so it must not be deleted here.
    if (ownsEditForm_)
        delete editForm_.data();
}

QString TZarnListFrame::EditorTabCaption(const QString& moduleDisplayName)
{
    return QStringLiteral("编辑报表: ") + moduleDisplayName;
}

TZarnMainForm* TZarnListFrame::mainForm() const
{
    return qobject_cast<TZarnMainForm*>(GetMainWindow());
}

void TZarnListFrame::Activated()
{
    TZarnCustomListFrame::Activated();
    TZarnModule* module = Module();
    lblListTitle()->setText(module ? module->DisplayName : QString());
    // rowsAccount_ moves on only after a successful read. After a failed one it keeps the old
    // account, so a changed account is still noticed by rowsOfCurrentAccount.
    if (readRows(context_.Globals->CurrentAccountId))
        rowsAccount_ = context_.Globals->CurrentAccountId;
    // Selects the first row only when nothing is current, so an existing selection survives a
    // repeated activation.
    if (model_->rowCount() > 0 && !gridMain()->currentIndex().isValid())
        gridMain()->selectRow(0);
}

void TZarnListFrame::Refresh()
{
    Activated();
}

void TZarnListFrame::RefreshForm(qint32 formId)
{
    // Reading the rows can move the form, so its row is looked up afterwards. If the form is no
    // longer listed, the selection stays as Activated left it.
    Activated();
    if (const int row = rowOfForm(formId); row >= 0)
        gridMain()->selectRow(row);
}

int TZarnListFrame::rowOfForm(qint32 formId) const
{
    for (int row = 0; row < model_->rowCount(); ++row)
        if (model_->FormID(row) == formId)
            return row;
    return -1;
}

// Passes the account in explicitly, because Activated wants the current one and reloadKeepingFocus
// the one already shown. Without a module, category and module name are empty. An error is shown
// to the user and reported as false, so callers need no message of their own.
bool TZarnListFrame::readRows(const QString& account)
{
    TZarnModule* module = Module();
    try {
        context_.Forms->OpenFormsByCategory(*rows_, account, module ? module->BizCategory : QString(),
                                            module ? module->ModuleName : QString());
        return true;
    } catch (const std::exception& e) {
        ZarnMessageBox::Show(this, messageOf(e), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
        return false;
    }
}

void TZarnListFrame::reloadKeepingFocus()
{
    // The account the rows show, not whichever is current now.
    const qint32 focused = FocusedFormID();
    if (!readRows(rowsAccount_))
        return;
    int focus = focused > 0 ? rowOfForm(focused) : -1;
    if (focus < 0)
        focus = model_->rowCount() > 0 ? 0 : -1;
    if (focus >= 0)
        gridMain()->selectRow(focus);
}

void TZarnListFrame::ShowAddedForm(qint32 formId, const QString& accountId)
{
    // An empty rowsAccount_ means no rows have been read yet, and the first activation will pick
    // the form up anyway. The call is queued, so the list may already contain the form by the time
    // it runs; then no reload is needed.
    if (rowsAccount_.isEmpty() || accountId != rowsAccount_)
        return;
    if (rowOfForm(formId) < 0)
        reloadKeepingFocus();
}

bool TZarnListFrame::rowsOfCurrentAccount(const QString& caption)
{
    // On a mismatch the result is false even though the list has just been refreshed: the row the
    // user picked belonged to the old account, and the row selected now may be a different form.
    // The user has to choose again.
    if (rowsAccount_ == context_.Globals->CurrentAccountId)
        return true;
    Activated();
    ZarnMessageBox::Show(this, QStringLiteral("当前企业帐号已经改变，报表列表已刷新，请重新选择报表。"), caption,
                         ZarnMessageBox::Icon::Information);
    return false;
}

qint32 TZarnListFrame::FocusedFormID() const
{
    const QModelIndex current = gridMain()->currentIndex();
    // Zero stands for no selection. Callers treat ids of zero or less as no form.
    return current.isValid() ? model_->FormID(current.row()) : 0;
}

std::vector<int> TZarnListFrame::GetWizardPageFlags() const
{
    // Each character of extended property 0 becomes one flag: "102" gives 1, 0, 2, and empty text
    // gives no flags. A separator or space, as in "1,2", throws, and AddItem shows that message.
    std::vector<int> flags;
    const QString entry = Module() ? Module()->GetExtProp(0) : QString();
    for (const QChar c : entry) {
        if (!c.isDigit() || c.digitValue() < 0)
            throw TZarnException(QStringLiteral("'%1' is not a valid integer value").arg(entry));
        flags.push_back(c.digitValue());
    }
    return flags;
}

TWizardNewForm* TZarnListFrame::CreateNewFormWizard()
{
    // The previous wizard is freed here and not when it finishes, because AddItem still reads
    // NewFormID from it after Execute. At most one wizard exists per list.
    delete wizard_.data();
    const QString name = QStringLiteral("TWizardNewForm");
    QWidget* made = ZarnClassRegistry::Instance().Create(name, nullptr);
    auto* wizard = qobject_cast<TWizardNewForm*>(made);
    if (!wizard) {
        delete made;
        ZarnMessageBox::Show(this, QStringLiteral("新建报表向导（%1）未安装，不能新建报表。").arg(name),
                             QStringLiteral("系统提示"), ZarnMessageBox::Icon::Warning);
        return nullptr;
    }
    wizard_ = wizard;
    return wizard;
}

bool TZarnListFrame::EnsureCurrentAccount()
{
    const QString account = context_.Globals->CurrentAccountId;
    // An account is usable when its id is not "-1" and it has a taxpayer id. The same test is
    // repeated after the chooser, since the user may pick an account without a taxpayer id.
    if (account != QLatin1String("-1") && !context_.Accounts->GetTaxPayerID(account).isEmpty())
        return true;
    // The wizard would stop on an account card nobody can fill: say why, and
    // let the user choose the account the form is for.
    if (ZarnMessageBox::Show(this, NoCurrentAccountText(), QStringLiteral("新建报表"), ZarnMessageBox::Icon::Question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    bool chosen = false;
    try {
        TSwitchAccountDialog& chooser = TSwitchAccountDialog::Instance();
        chooser.SetAccounts(context_.Accounts);
        chosen = chooser.SelectAccount();
    } catch (const std::exception& e) {
        ZarnMessageBox::Show(this, messageOf(e), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
        return false;
    }
    // Read again because the chooser may have changed the current account; the earlier copy would
    // be out of date.
    const QString current = context_.Globals->CurrentAccountId;
    if (!chosen || current == QLatin1String("-1") || context_.Accounts->GetTaxPayerID(current).isEmpty())
        return false;
    // The list shows the chosen account's forms before its new one is made.
    Activated();
    return true;
}

QString TZarnListFrame::NoCurrentAccountText()
{
    return QStringLiteral("现在没有当前企业帐号，不能新建报表。\n是否现在选择一个企业帐号？");
}

void TZarnListFrame::AddItem()
{
    // The open editor is dealt with first, so a user who declines to close it is not led through
    // the account choice and the wizard. The page flags are parsed before the wizard is created,
    // so a bad entry ends the action early.
    if (!CloseOpenEditor())
        return;
    if (!EnsureCurrentAccount())
        return;
    try {
        const std::vector<int> flags = GetWizardPageFlags();
        TWizardNewForm* wizard = CreateNewFormWizard();
        if (!wizard)
            return;
        wizard->SetContext({context_.Globals, context_.Config, context_.Accounts, context_.Misc, context_.Forms});
        if (Module()) {
            wizard->SetSection(Module()->BizCategory);
            wizard->SubCategories = Module()->ModuleName;
        }
        wizard->OnBeforeCreate = [this](QObject* w) { return WizardBeforeCreate(qobject_cast<TWizardNewForm*>(w)); };
        wizard->OnRowCheck = [this](QObject* w, const TPropRow* row) {
            return WizardCheck(qobject_cast<TWizardNewForm*>(w), row);
        };
        wizard->OnFormTypeChosen = [this](QObject* w) { WizardFormTypeChosen(qobject_cast<TWizardNewForm*>(w)); };
        wizard->OnPageEntering = [this](int page) { WizardPageEntering(page); };
        wizard->OnPeriodChosen = [this](QObject* w) { WizardPeriodChosen(qobject_cast<TWizardNewForm*>(w)); };
        wizard->PageFlags = flags;
        if (wizard->Execute() != mrOk)
            return;
        QCoreApplication::processEvents();
        // Pending events have just been processed and could have destroyed the wizard, so the
        // QPointer is tested again. The list is refreshed whether or not the editor opens, because
        // the form may exist either way.
        if (wizard_ && wizard_->NewFormID > 0 && CanOpenEditor())
            OpenEditor(wizard_->NewFormID, true);
        Activated();
    } catch (const TZarnException& e) {
        // Shown() tells that the user has already seen this error, which avoids a second message
        // box for it.
        if (!e.Shown())
            ZarnMessageBox::Show(this, e.Message(), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
    }
}

qint32 TZarnListFrame::chosenFormId(const QString& caption)
{
    const qint32 formId = FocusedFormID();
    if (formId <= 0)
        ZarnMessageBox::Show(this, kNoFormChosen, caption, ZarnMessageBox::Icon::Information);
    return formId;
}

void TZarnListFrame::EditItem()
{
    const qint32 formId = chosenFormId(QStringLiteral("编辑报表"));
    if (formId <= 0 || !rowsOfCurrentAccount(QStringLiteral("编辑报表")))
        return;
    // Open in another window: that editor comes to the front, where a
    // second one would save over it.
    if (OpenFormEditors::ShowIfOpenElsewhere(formId, TZarnEditFormFrame::Instance()))
        return;
    // CanOpenEditor is asked first, so a refusal leaves the currently docked editor untouched.
    // CloseOpenEditor may ask the user and closes that editor.
    if (!CanOpenEditor() || !CloseOpenEditor())
        return;
    // A row whose form has gone (deleted with its account elsewhere) says so
    // and leaves the list.
    bool exists = false;
    try {
        // A record whose ID is zero or less means the form does not exist. An exception is a
        // different case: it is reported and the list stays as it is.
        exists = context_.Forms->GetFormMD(formId).ID > 0;
    } catch (const std::exception& e) {
        ZarnMessageBox::Show(this, messageOf(e), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
        return;
    }
    if (!exists) {
        ZarnMessageBox::Show(this, QStringLiteral("该报表已不存在（可能已随企业帐号一起删除），报表列表已刷新。"),
                             QStringLiteral("编辑报表"), ZarnMessageBox::Icon::Warning);
        Activated();
        return;
    }
    OpenEditor(formId, false);
}

TZarnEditFrame* TZarnListFrame::CreateEditFrame()
{
    // A frame class named by the module is created through the registry without arguments from
    // here. The standard frame receives the list's edit context instead.
    if (TZarnEditFrame* frame = createNamed<TZarnEditFrame>(Module(), 1))
        return frame;
    return new TZarnEditFrame(nullptr, context_.EditContext());
}

TZarnEditForm* TZarnListFrame::EditForm() const
{
    return editForm_;
}

TZarnEditForm* TZarnListFrame::CreateEditForm()
{
    // An existing window is reused for later forms. The QPointer becomes null if the window is
    // destroyed elsewhere, and then a new one is obtained and its ownership decided anew.
    if (editForm_)
        return editForm_;
    if (TZarnEditForm* form = createNamed<TZarnEditForm>(Module(), 2)) {
        editForm_ = form;
        ownsEditForm_ = true;
        return form;
    }
    editForm_ = sharedEditForm();
    ownsEditForm_ = false;
    return editForm_;
}

// Assembles window, edit frame and filing step for one form and docks them as a tab. False means
// no editor opened. The form is looked up before anything is created, so a form that has gone
// leaves nothing to undo.
bool TZarnListFrame::OpenEditor(qint32 formId, bool isNewForm)
{
    TZarnMainForm* main = mainForm();
    if (!main)
        return false;
    TZarnEditFormFrame* dock = TZarnEditFormFrame::Instance();
    // One form at a time: the caller closes the docked one first.
    if (dock->IsDocked())
        return false;
    const QString account = context_.Globals->CurrentAccountId;
    TZarnEditForm* form = nullptr;
    try {
        if (context_.Forms->GetFormMD(formId).ID <= 0)
            return false;
        form = CreateEditForm();
        TZarnEditFrame* edit = CreateEditFrame();
        edit->AccountID = account;
        form->SetEditFrame(edit);
        form->FormID = formId;
        form->IsNewForm = isNewForm;
        // The row shows the modification time of each save, as after filing.
        form->OnSaved = [list = QPointer<TZarnListFrame>(this), formId](TZarnEditForm*) {
            if (list)
                list->RefreshForm(formId);
        };
        edit->SetModule(Module());
        std::unique_ptr<AppWebFilingStep> step;
        if (context_.WebFiling) {
            step = std::make_unique<AppWebFilingStep>(*edit, context_.WebFiling());
            step->OnFormRecordChanged = [list = QPointer<TZarnListFrame>(this), formId] {
                if (list)
                    list->RefreshForm(formId);
            };
            // The edit frame gets a plain pointer while ownership moves to the dock below, so
            // get() must come before the move. Without web filing the dock receives an empty step,
            // and one from an earlier form does not stay behind.
            edit->SetWebFilingStep(step.get());
        }
        dock->SetWebFilingStep(std::move(step));
        dock->SetEditForm(form);
        dock->SetMainWindow(main);
        dock->SetModule(Module());
    } catch (const TZarnException& e) {
        // form is still null if the failure came before CreateEditForm returned, and then there is
        // no window to close.
        if (form)
            form->FormClose();
        if (!e.Shown())
            ZarnMessageBox::Show(this, e.Message(), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
        return false;
    }
    if (!main->DockControlAsTab(dock, EditorTabCaption(Module() ? Module()->DisplayName : QString()))) {
        // The form did not open: release its frame and take the window back.
        FrameCloseAction action = fcaFree;
        dock->QueryClose(this, action, true);
        return false;
    }
    return true;
}

bool TZarnListFrame::CloseOpenEditor()
{
    TZarnEditFormFrame* dock = TZarnEditFormFrame::Instance();
    TZarnMainForm* main = mainForm();
    // True means the way is free: nothing docked, no main window, or no page holding the dock.
    // False comes from the user answering No or from CloseMainPage failing.
    if (!dock->IsDocked() || !main)
        return true;
    int page = -1;
    for (int i = 0; i < main->pagesMain()->count(); ++i)
        if (main->pagesMain()->widget(i)->isAncestorOf(dock))
            page = i;
    if (page < 0)
        return true;
    const auto answer = ZarnMessageBox::Show(
        this, QStringLiteral("不能同时打开多个报表,如果打开新的报表将会关闭当前编辑的报表,是否要继续?"),
        QStringLiteral("系统提示"), ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return false;
    return main->CloseMainPage(page, true, false);
}

// The form's file as the row names it, in the current account's folder; a
// row naming the folder itself or anything outside it gives no file.
QString TZarnListFrame::formFileInAccountFolder(qint32 formId) const
{
    const QString account = context_.Globals->CurrentAccountId;
    if (context_.Forms->GetFormMD(formId).AccountID != account)
        return {};
    const QString folder = GetAccountDataPath(*context_.Globals, account);
    const QFileInfo file(context_.Forms->GetFormFilePath(account, formId));
    const QString name = file.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    // Both paths are made absolute and cleaned, so ".." parts are resolved before comparing. With
    // folder /data/A, the file /data/A/x passes, while /data/A/../B/x becomes /data/B and gives an
    // empty result. A file in a subfolder is refused too, since the folder must match exactly.
    if (QDir::cleanPath(file.absolutePath()) != QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
        return {};
    return file.absoluteFilePath();
}

void TZarnListFrame::DeleteItem()
{
    const qint32 formId = chosenFormId(kDeleteCaption);
    if (formId <= 0 || !rowsOfCurrentAccount(kDeleteCaption))
        return;
    // The editor window keeps its last FormID, so a matching number alone proves nothing; the form
    // counts as open only while the window also has an edit frame.
    if (editForm_ && editForm_->EditFrame() && editForm_->FormID == formId) {
        ZarnMessageBox::Show(this, QStringLiteral("该报表已经打开，不能删除！"), kDeleteCaption,
                             ZarnMessageBox::Icon::Warning);
        return;
    }
    try {
        // Open in another window's editor (that editor keeps it), or beyond
        // the operator's right: refused before the question.
        const QString refusal = context_.Forms->DeleteRefusal(formId);
        if (!refusal.isEmpty()) {
            ZarnMessageBox::Show(this, refusal, kDeleteCaption, ZarnMessageBox::Icon::Warning);
            return;
        }
        // The path serves as a check that the row names a file directly in the account's folder.
        // DeleteForm itself is given just the id. Both refusals come before the confirmation, so
        // the user is not asked about a form that cannot be deleted.
        const QString path = formFileInAccountFolder(formId);
        if (path.isEmpty()) {
            ZarnMessageBox::Show(this, QStringLiteral("该报表的文件不在当前账户的目录中，不能删除！"), kDeleteCaption,
                                 ZarnMessageBox::Icon::Warning);
            return;
        }
        if (ZarnMessageBox::Show(this, QStringLiteral("确定删除选定的报表吗？删除的报表不可恢复！"), kDeleteCaption,
                                 ZarnMessageBox::Icon::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        // The file goes with the row; a file that cannot be removed keeps both.
        context_.Forms->DeleteForm(formId);
    } catch (const TZarnException& e) {
        ZarnMessageBox::Show(this, e.Message(), kDeleteCaption, ZarnMessageBox::Icon::Error);
        return;
    } catch (const std::exception& e) {
        ZarnMessageBox::Show(this, messageOf(e), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
        return;
    }
    ZarnMessageBox::Show(this, QStringLiteral("选定的报表已成功删除。"), kDeleteCaption,
                         ZarnMessageBox::Icon::Information);
    // Reads the rows again for the current account and selects the first one if the deletion left
    // no current row.
    Activated();
}
