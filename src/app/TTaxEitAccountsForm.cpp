/*
 * Runs the window in which a user picks an enterprise card, sees that account's income-tax forms
 * and edits them in a tab kept for the account. SetContext has to come first: it makes the card
 * and form models and sets built_, without which FormShow and the focus handler do nothing. From
 * then on the focused card drives the rest, as its ID goes into the shared globals and the form
 * query, the buttons and AccountChanged follow from there. Opening a form finds or makes the
 * account's tab by its AutoID tag and loads the form through the navigator in it. Deleting is
 * refused while such a tab is open, and closing a tab or the window asks its navigator first.
 */
#include "TTaxEitAccountsForm.h"

#include "TAccountManagerForm.h"

#include "ModalResult.h"
#include "OpenFormEditors.h"
#include "OpenFormRecord.h"
#include "TAccountManagerGDNForm.h"
#include "TDIVUvoWizardNewForm.h"
#include "TEitAccountCardModel.h"
#include "TEitFormEditForm.h"
#include "TZarnAccountHelper.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnQueryModel.h"
#include "TexpDataFrame.h"
#include "ToolBarButtons.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kAccountCaption = QStringLiteral("删除企业");
const QString kFormCaption = QStringLiteral("删除报表");
// The tab property that holds the account's AutoID.
const char kTabTag[] = "eitAccountTag";

// The form list of the focused account: its income-tax forms of every
// sub-category, newest first.
std::unique_ptr<TZarnQueryModel> makeFormList(tabledb::Database& database)
{
    using Shown = TZarnQueryModel::Shown;
    // The :AccountID parameter has no value yet; ReloadForms binds it before it reads. The join
    // drops a form whose FormType has no row in the FormType table. FormStatus is a literal in the
    // select, so each row shows the same text whatever the form's state.
    return std::make_unique<TZarnQueryModel>(
        database,
        QStringLiteral("select a.ID, b.Description, a.BizDateBegin, a.BizDateEnd, a.CreateDate, a.ModifiedDate, "
                       "a.Memo, '未申报' as FormStatus, a.SBBH, a.FormType from Form a, FormType b "
                       "where a.FormType = b.ID and a.AccountID = :AccountID and b.Category = 'TAX' "
                       "order by a.ID desc"),
        std::vector<TZarnQueryModel::Column>{{QStringLiteral("ID"), QStringLiteral("流水号")},
                                             {QStringLiteral("Description"), QStringLiteral("报表类型")},
                                             {QStringLiteral("BizDateBegin"), QStringLiteral("所属时期起"), Shown::Date},
                                             {QStringLiteral("BizDateEnd"), QStringLiteral("所属时期止"), Shown::Date},
                                             {QStringLiteral("CreateDate"), QStringLiteral("创建时间"), Shown::DateTime},
                                             {QStringLiteral("ModifiedDate"), QStringLiteral("修改时间"), Shown::DateTime},
                                             {QStringLiteral("Memo"), QStringLiteral("备注")},
                                             {QStringLiteral("FormStatus"), QStringLiteral("状态")},
                                             {QStringLiteral("SBBH"), QStringLiteral("申报表号")},
                                             {QStringLiteral("FormType"), QStringLiteral("FormType")}});
}
// Positions in the column list above, counted from 0: 8 is SBBH and 9 is FormType. A column added
// or removed before them shifts both numbers.
constexpr int kHiddenFormColumns[] = {8, 9};

// A TZarnException hands over its message as a QString, so its Chinese text needs no conversion;
// another exception has only what(), read here as UTF-8. The pointer form of the cast gives null
// on a mismatch instead of throwing.
QString messageOf(const std::exception& e)
{
    if (const auto* zarn = dynamic_cast<const TZarnException*>(&e))
        return zarn->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

// Only splTop_ gets its parent here. The other widgets start without one and are owned once
// buildLayout has put them into a layout, splitter or tab, so a widget added to this list must be
// placed there too.
TTaxEitAccountsForm::TTaxEitAccountsForm(QWidget* parent)
    : TZarnCustomForm(parent), pnlTop_(new QWidget), splTop_(new QSplitter(Qt::Vertical, this)),
      pgcMain_(new QTabWidget), tabAccount_(new QWidget), editFilterAccount_(new QLineEdit),
      btnClearFilter_(new QToolButton), gridAccountDBCardView_(new QListView),
      lblNoAccount_(new QLabel(QStringLiteral("没有任何企业"))), barTools_(new QToolBar),
      gridMainDBTableViewDefault_(new QTableView), cxSplitter1_(new QSplitter(Qt::Horizontal)),
      cxSplitter2_(new QSplitter(Qt::Vertical))
{
    buildLayout();
}

TTaxEitAccountsForm::~TTaxEitAccountsForm()
{
    // The card view goes before the model it shows.
    gridAccountDBCardView_->setModel(nullptr);
    // formList_ is a member and dies before the base class deletes the child widgets, so the table
    // would outlive its model if it were not detached here.
    gridMainDBTableViewDefault_->setModel(nullptr);
}

// Builds only what needs no data. The signals of the two selection models are connected in
// SetContext, because a view gets a new selection model when its model is set.
void TTaxEitAccountsForm::buildLayout()
{
    resize(1100, 720);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splTop_);

    // The banner with the support menu.
    pnlTop_->setObjectName(QStringLiteral("pnlTop"));
    pnlTop_->setAutoFillBackground(true);
    pnlTop_->setStyleSheet(QStringLiteral("#pnlTop { background: #2f6fb5; } #pnlTop QLabel { color: white; }"));
    auto* banner = new QHBoxLayout(pnlTop_);
    auto* title = new QLabel(QStringLiteral("企业所得税汇算清缴鉴证底稿系统"));
    title->setObjectName(QStringLiteral("lblBannerTitle"));
    QFont font = title->font();
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    title->setFont(font);
    banner->addWidget(title);
    banner->addStretch(1);
    auto* support = new QToolButton;
    support->setObjectName(QStringLiteral("btnSupport"));
    support->setText(QStringLiteral("在线技术支持"));
    support->setPopupMode(QToolButton::InstantPopup);
    auto* contacts = new QMenu(support);
    contacts->addAction(QStringLiteral("技术支持热线"));
    contacts->addAction(QStringLiteral("技术支持邮箱"));
    support->setMenu(contacts);
    banner->addWidget(support);
    splTop_->setObjectName(QStringLiteral("splTop"));
    splTop_->addWidget(pnlTop_);
    splTop_->addWidget(pgcMain_);
    // Extra height goes to the tabs, not to the banner; the line below also keeps the tabs from
    // being folded away, while the banner may be.
    splTop_->setStretchFactor(1, 1);
    splTop_->setCollapsible(1, false);

    // The account page: cards under the filter on the left; tools, forms and
    // account sets on the right.
    pgcMain_->setObjectName(QStringLiteral("pgcMain"));
    tabAccount_->setObjectName(QStringLiteral("tabAccount"));
    // The account page is added first and so has index 0. CloseAccountEditors and askEachTab count
    // down to 1 and rely on this to spare it.
    pgcMain_->addTab(tabAccount_, QStringLiteral("企业管理"));
    auto* accountLayout = new QVBoxLayout(tabAccount_);
    accountLayout->setContentsMargins(2, 2, 2, 2);
    accountLayout->addWidget(cxSplitter1_);
    cxSplitter1_->setObjectName(QStringLiteral("cxSplitter1"));
    cxSplitter2_->setObjectName(QStringLiteral("cxSplitter2"));

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("查找企业")));
    editFilterAccount_->setObjectName(QStringLiteral("editFilterAccount"));
    editFilterAccount_->setToolTip(QStringLiteral("请输入纳税人识别号或企业名称"));
    editFilterAccount_->setPlaceholderText(QStringLiteral("请输入纳税人识别号或企业名称"));
    filterRow->addWidget(editFilterAccount_, 1);
    btnClearFilter_->setObjectName(QStringLiteral("btnClearFilter"));
    btnClearFilter_->setText(QStringLiteral("×"));
    btnClearFilter_->setToolTip(QStringLiteral("清空输入"));
    // Hidden while the filter is empty; editFilterAccountKeyUp shows it once there is text to
    // clear.
    btnClearFilter_->hide();
    filterRow->addWidget(btnClearFilter_);
    leftLayout->addLayout(filterRow);
    gridAccountDBCardView_->setObjectName(QStringLiteral("gridAccountDBCardView"));
    gridAccountDBCardView_->setViewMode(QListView::ListMode);
    gridAccountDBCardView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridAccountDBCardView_->setSelectionMode(QAbstractItemView::SingleSelection);
    gridAccountDBCardView_->setSpacing(4);
    gridAccountDBCardView_->setWordWrap(true);
    gridAccountDBCardView_->setMinimumWidth(230);
    gridAccountDBCardView_->setStyleSheet(
        QStringLiteral("QListView::item { border: 1px solid #9db7d8; border-radius: 3px; padding: 4px; width: 210px; }"
                       "QListView::item:selected { background: #cfe0f5; color: black; }"));
    leftLayout->addWidget(gridAccountDBCardView_, 1);
    lblNoAccount_->setObjectName(QStringLiteral("lblNoAccount"));
    lblNoAccount_->setAlignment(Qt::AlignCenter);
    leftLayout->addWidget(lblNoAccount_);
    cxSplitter1_->addWidget(left);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    barTools_->setObjectName(QStringLiteral("barTools"));
    barTools_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    rightLayout->addWidget(barTools_);
    rightLayout->addWidget(cxSplitter2_, 1);
    gridMainDBTableViewDefault_->setObjectName(QStringLiteral("gridMainDBTableViewDefault"));
    gridMainDBTableViewDefault_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridMainDBTableViewDefault_->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridMainDBTableViewDefault_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The rows stay in the order of the query, so row 0 is the form with the highest ID, which
    // ReloadForms focuses.
    gridMainDBTableViewDefault_->setSortingEnabled(false);
    gridMainDBTableViewDefault_->verticalHeader()->hide();
    gridMainDBTableViewDefault_->horizontalHeader()->setStretchLastSection(true);
    cxSplitter2_->addWidget(gridMainDBTableViewDefault_);
    cxSplitter1_->addWidget(right);
    cxSplitter1_->setStretchFactor(1, 1);
    // 240 and 860 add up to the 1100 pixels of width set at the top.
    cxSplitter1_->setSizes({240, 860});

    // textEdited fires for the user's typing only, not for clear() or setText(), so code that
    // changes the text itself must also apply the filter.
    connect(editFilterAccount_, &QLineEdit::textEdited, this, [this] { editFilterAccountKeyUp(); });
    connect(btnClearFilter_, &QToolButton::clicked, this, [this] { editFilterAccountPropertiesButtonClick(); });
    connect(gridAccountDBCardView_, &QListView::doubleClicked, this, [this] { gridAccountDBCardViewCellDblClick(); });
    connect(gridMainDBTableViewDefault_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            gridMainDBTableViewDefaultCellDblClick();
    });
    // Connected after the account page was added, so adding that page does not run pgcMainChange.
    connect(pgcMain_, &QTabWidget::currentChanged, this, [this](int index) { pgcMainChange(index); });
    // Deleting the page widget also takes its tab out of the tab widget; the other places that
    // close a tab rely on the same.
    connect(pgcMain_, &QTabWidget::tabCloseRequested, this, [this](int index) {
        if (pgcMainCanClose(index))
            delete pgcMain_->widget(index);
    });
    connect(pgcMain_->tabBar(), &QTabBar::tabBarDoubleClicked, this, [this](int index) { pgcMainMouseDown(index); });
}

// Takes effect once: a second call returns without replacing the context or connecting the signals
// again. An incomplete context throws even then, since that test comes first.
void TTaxEitAccountsForm::SetContext(const TTaxEitContext& context)
{
    if (!context.IsComplete())
        throw TZarnException(QStringLiteral("TTaxEitAccountsForm: incomplete context"));
    if (built_)
        return;
    built_ = true;
    context_ = context;
    cards_ = new TEitAccountCardModel(context_.Accounts->UserAccounts(), this);
    gridAccountDBCardView_->setModel(cards_);
    // This must follow setModel, which creates the selection model that the signal comes from.
    connect(gridAccountDBCardView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { gridAccountDBCardViewFocusedRecordChanged(); });
    // A reset of the account list (another window reloads it) moves the focus too.
    connect(cards_, &QAbstractItemModel::modelReset, this, [this] {
        lblNoAccount_->setVisible(cards_->rowCount() == 0);
    });
    formList_ = makeFormList(*context_.Edit.Database);
    gridMainDBTableViewDefault_->setModel(formList_.get());
    // A form deleted in any window leaves this list too.
    connect(&OpenFormRecord::Instance(), &OpenFormRecord::formDeleted, this,
            [this](qint32 formId) { DropDeletedForm(formId); });
    // So does a form added in any window, once its creator has written the
    // whole row (mode and memo come after the insert).
    connect(&OpenFormRecord::Instance(), &OpenFormRecord::formAdded, this,
            [this](qint32 formId, const QString& accountId) { ShowAddedForm(formId, accountId); },
            Qt::QueuedConnection);
    // Done after setModel, since the table has no columns to hide before that.
    for (int column : kHiddenFormColumns)
        gridMainDBTableViewDefault_->setColumnHidden(column, true);
    connect(gridMainDBTableViewDefault_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { gridMainDBTableViewDefaultFocusedRecordChanged(); });
    // Made without a parent; the splitter takes it over when it is added below.
    expDataFrame_ = new TexpDataFrame(nullptr, context_.Exchange, context_.Globals);
    expDataFrame_->setObjectName(QStringLiteral("expDataFrame"));
    // Both imports replace the year's books that an open return's fill
    // window and rules read.
    expDataFrame_->ImportAllowed = [this] {
        // RefuseWhileOpen returns true when it has refused and shown the warning, so the answer is
        // turned round: an import may go on only when the current account has no open tab.
        return !RefuseWhileOpen(QStringLiteral("您已经打开报表，请先关闭报表再进行导入操作"), QStringLiteral("提示"));
    };
    cxSplitter2_->addWidget(expDataFrame_);
    // Added height is shared about 3 to 2, so of 100 more pixels the form list takes some 60 and
    // the frame below it 40.
    cxSplitter2_->setStretchFactor(0, 3);
    cxSplitter2_->setStretchFactor(1, 2);
}

// The name becomes the object name by which Action() and UpdateActions find the button, so the
// spelling must match theirs. An empty hint makes the caption the tool tip but leaves the status
// tip empty. An empty handler gives an action that is connected to nothing.
QAction* TTaxEitAccountsForm::AddToolAction(const char* name, const QString& caption, const QString& hint,
                                            std::function<void()> handler)
{
    QAction* action = barTools_->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(hint.isEmpty() ? caption : hint);
    action->setStatusTip(hint);
    if (handler)
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    return action;
}

// Returns the empty menu for the caller to fill through AddMenuAction. The menu is a child of its
// button and goes with it.
QMenu* TTaxEitAccountsForm::AddToolMenu(const char* name, const QString& caption, const QString& hint)
{
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setToolTip(hint.isEmpty() ? caption : hint);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    AddToolBarButton(barTools_, button);
    return menu;
}

// Works as AddToolAction does, but for an entry of a menu. The entry is not among the tool bar's
// own actions, so it is added to the window as well, where Action() looks second.
QAction* TTaxEitAccountsForm::AddMenuAction(QMenu* menu, const char* name, const QString& caption,
                                            const QString& hint, std::function<void()> handler)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(hint.isEmpty() ? caption : hint);
    action->setStatusTip(hint);
    // Found by name with the tool bar's own actions.
    addAction(action);
    if (handler)
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    return action;
}

// UpdateActions switches these by name, except actNewAccount: that one stays enabled, so that a
// first enterprise can be created while the list is empty.
void TTaxEitAccountsForm::AddAccountAndFormActions()
{
    AddToolAction("actNewAccount", QStringLiteral("新建企业"),
                  QStringLiteral("增加新的企业资料，支持手工录入、文件导入、联网获取等方式"),
                  [this] { actNewAccountExecute(); });
    AddToolAction("actModifyAccount", QStringLiteral("修改企业"), QStringLiteral("修改选中的企业资料"),
                  [this] { actModifyAccountExecute(); });
    AddToolAction("actDelAccount", QStringLiteral("删除企业"), QStringLiteral("删除选中的企业资料及其报表数据"),
                  [this] { actDelAccountExecute(); });
    barTools_->addSeparator();
    AddToolAction("actNewForm", QStringLiteral("新建报表"), QStringLiteral("创建新的报表"),
                  [this] { actNewFormExecute(); });
    AddToolAction("actEditForm", QStringLiteral("编辑报表"), QStringLiteral("编辑选中的报表"),
                  [this] { actEditFormExecute(); });
    AddToolAction("actDeleteForm", QStringLiteral("删除报表"), QStringLiteral("删除选中的报表"),
                  [this] { actDeleteFormExecute(); });
    barTools_->addSeparator();
}

// Null until makeAccountManager has run for the first new or changed enterprise.
TAccountManagerGDNForm* TTaxEitAccountsForm::AccountManager() const
{
    return accountManager_;
}

// Null until NewForm has first run with an account in focus.
TDIVUvoWizardNewForm* TTaxEitAccountsForm::Wizard() const
{
    return wizard_;
}

// Looks through the tool bar first, then through the window's own actions, where AddMenuAction
// puts the menu entries. Null when neither has the name, so callers must test the result, as
// UpdateActions does.
QAction* TTaxEitAccountsForm::Action(const char* name) const
{
    for (QAction* action : barTools_->actions())
        if (action->objectName() == QLatin1String(name))
            return action;
    for (QAction* action : actions())
        if (action->objectName() == QLatin1String(name))
            return action;
    return nullptr;
}

// Runs for each show event, so a window that is shown again reads the accounts afresh.
void TTaxEitAccountsForm::showEvent(QShowEvent* event)
{
    TZarnCustomForm::showEvent(event);
    FormShow();
}

void TTaxEitAccountsForm::FormShow()
{
    if (!built_)
        return;
    btnClearFilter_->setVisible(false);
    try {
        // A failed read is reported and the method goes on, so the cards, the label and the form
        // list still end up matching what the account list holds.
        context_.Accounts->OpenUserAccounts(context_.Globals->CurrentUserId);
    } catch (const std::exception& e) {
        ZarnMessageBox::Show(this, messageOf(e), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
    }
    // The filter text outlives a hidden window, so it is applied again to the accounts just read.
    // The row looked up below then counts among the filtered cards.
    cards_->SetFilterText(editFilterAccount_->text());
    lblNoAccount_->setVisible(cards_->rowCount() == 0);
    // Back to the account that is current, else the first card; the focus
    // change reopens the form list and the account sets.
    const int row = cards_->RowOf(context_.Globals->CurrentAccountId);
    if (cards_->rowCount() > 0)
        gridAccountDBCardView_->setCurrentIndex(cards_->index(row >= 0 ? row : 0, 0));
    // Called directly as well, because setting an index that is already current sends no signal
    // and an empty list sets none at all. In the empty case this puts "-1" into CurrentAccountId.
    gridAccountDBCardViewFocusedRecordChanged();
}

// The tabs close before the list is read again, while the deleted account can still be matched to
// them. If it was the current one, FormShow does not find its card and takes the first.
void TTaxEitAccountsForm::AccountDeleted(const QString& accountId)
{
    if (!built_)
        return;
    CloseAccountEditors(accountId);
    FormShow();
}

// Accepts null and a navigator without an editor or frame. The order matters: the cell being
// edited is finished first, so that whatever this commits comes before the modified flag is
// cleared, and the close question that follows finds nothing to save.
void TTaxEitAccountsForm::DiscardEdits(TEitFormEditForm* navigator)
{
    TZarnEditForm* editor = navigator ? navigator->EditForm() : nullptr;
    if (TZarnEditFrame* frame = editor ? editor->EditFrame() : nullptr) {
        frame->FinishCellEdit();
        frame->SetModified(false);
    }
}

void TTaxEitAccountsForm::CloseAccountEditors(const QString& accountId)
{
    // Counts down because deleting a tab moves the later ones one place to the left; counting up
    // would skip the tab after each deleted one.
    for (int i = pgcMain_->count() - 1; i >= 1; --i) {
        QWidget* tab = pgcMain_->widget(i);
        // Matches by asking the navigator, not by the tab's tag, since the tag would need a lookup
        // of an account that has just been deleted.
        TEitFormEditForm* navigator = NavigatorOf(tab);
        if (!navigator || !navigator->ShowsAccount(accountId))
            continue;
        DiscardEdits(navigator);
        // The answer is not used: the account's data is gone, so the tab closes whatever is said.
        navigator->EditorCloseQuery();
        delete tab;
    }
}

// "-1" stands for no account, also before SetContext and when the filter hides every card. The
// same text is stored as CurrentAccountId and compared with by the actions, so it must not change
// in one place only.
QString TTaxEitAccountsForm::FocusedAccountID() const
{
    const QModelIndex current = gridAccountDBCardView_->currentIndex();
    if (!cards_ || cards_->rowCount() == 0 || !current.isValid())
        return QStringLiteral("-1");
    return cards_->AccountID(current.row());
}

// Gives -1 when no row is focused or the ID is not a number. Callers test for a value above 0, so
// an ID of 0 counts as no form too.
qint32 TTaxEitAccountsForm::FocusedFormID() const
{
    const QModelIndex current = gridMainDBTableViewDefault_->currentIndex();
    if (!formList_ || !current.isValid())
        return -1;
    bool ok = false;
    const qint32 id = formList_->Row(current.row()).value(QStringLiteral("ID")).toInt(&ok);
    return ok ? id : -1;
}

// The order is fixed: ReloadForms reads the CurrentAccountId set here, UpdateActions needs the
// form focus that ReloadForms sets, and AccountChanged comes last, when all three agree. Code that
// sets the index and then calls this method may run it twice, each time from the current state.
void TTaxEitAccountsForm::gridAccountDBCardViewFocusedRecordChanged()
{
    if (!built_)
        return;
    context_.Globals->CurrentAccountId = FocusedAccountID();
    ReloadForms();
    UpdateActions();
    AccountChanged();
}

void TTaxEitAccountsForm::ReloadForms()
{
    formList_->SetParameters({{QStringLiteral("AccountID"), context_.Globals->CurrentAccountId}});
    try {
        formList_->Reload();
    } catch (const std::exception& e) {
        ZarnMessageBox::Show(this, messageOf(e), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
    }
    // Puts the focus on the newest form: with IDs 9, 12 and 15 the rows are 15, 12, 9, and row 0
    // is 15.
    if (formList_->rowCount() > 0)
        gridMainDBTableViewDefault_->setCurrentIndex(formList_->index(0, 0));
    // An empty list says how to begin.
    gridMainDBTableViewDefault_->setToolTip(
        formList_->rowCount() == 0 ? QStringLiteral("没有任何报表，请点击“新建报表”开始创建报表") : QString());
}

// Does nothing when the form is not in the list shown, which is the case for forms of other
// accounts. Otherwise the row it held is passed on as the fallback, so that the focus moves to its
// neighbour and not back to the top.
void TTaxEitAccountsForm::DropDeletedForm(qint32 formId)
{
    int shownAt = -1;
    for (int row = 0; row < formList_->rowCount() && shownAt < 0; ++row)
        if (formList_->Row(row).value(QStringLiteral("ID")).toInt() == formId)
            shownAt = row;
    if (shownAt < 0)
        return;
    reloadFormsKeepingFocus(shownAt);
}

// Reloads only when the form belongs to the account on show and is not listed yet. The call is
// queued, so after NewForm the list may already have the row from its own ReloadForms, and a
// second read would be wasted.
void TTaxEitAccountsForm::ShowAddedForm(qint32 formId, const QString& accountId)
{
    if (!built_ || accountId.isEmpty())
        return;
    // Asks the list's own parameter, which says what the rows belong to; CurrentAccountId sits in
    // shared globals and may have moved on since the last read.
    const QVariant shown = formList_->Parameters().value(QStringLiteral("AccountID"));
    if (!shown.isValid() || shown.toString() != accountId)
        return;
    for (int row = 0; row < formList_->rowCount(); ++row)
        if (formList_->Row(row).value(QStringLiteral("ID")).toInt() == formId)
            return;
    // The first row is the fallback only; it gets the focus when no listed form had it, for
    // instance when the list was empty.
    reloadFormsKeepingFocus(0);
}

void TTaxEitAccountsForm::reloadFormsKeepingFocus(int fallbackRow)
{
    // Read again for the account the list shows (its parameters stay), the
    // focus kept on the form it was on.
    const qint32 focused = FocusedFormID();
    try {
        formList_->Reload();
    } catch (const std::exception& e) {
        ZarnMessageBox::Show(this, messageOf(e), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
    }
    // The fallback is held inside the new list. Deleting row 2 of 5 leaves 4 rows and focuses row
    // 2, the form that followed; deleting row 4 gives min(4, 3) = 3, the new last row. An empty
    // list gives -1 and no focus is set. The loop below overrides this when the earlier form is
    // still listed.
    int focus = formList_->rowCount() > 0 ? std::min(fallbackRow, formList_->rowCount() - 1) : -1;
    for (int row = 0; row < formList_->rowCount(); ++row)
        if (formList_->Row(row).value(QStringLiteral("ID")).toInt() == focused)
            focus = row;
    if (focus >= 0)
        gridMainDBTableViewDefault_->setCurrentIndex(formList_->index(focus, 0));
    gridMainDBTableViewDefault_->setToolTip(
        formList_->rowCount() == 0 ? QStringLiteral("没有任何报表，请点击“新建报表”开始创建报表") : QString());
    // Called directly because an empty list sets no index, and then no focus change would disable
    // the edit and delete buttons.
    UpdateActions();
}

// Refreshes the accounts but leaves the focus to the caller; both callers then go to the first
// card and use LocateAccountCard.
void TTaxEitAccountsForm::ReloadAccounts()
{
    try {
        context_.Accounts->RefreshUserAccounts();
    } catch (const std::exception& e) {
        ZarnMessageBox::Show(this, messageOf(e), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
    }
    lblNoAccount_->setVisible(cards_->rowCount() == 0);
}

void TTaxEitAccountsForm::gridAccountDBCardViewCellDblClick()
{
    actModifyAccountExecute();
}

void TTaxEitAccountsForm::editFilterAccountKeyUp()
{
    btnClearFilter_->setVisible(!editFilterAccount_->text().isEmpty());
    FilterAccounts(editFilterAccount_->text());
}

void TTaxEitAccountsForm::editFilterAccountPropertiesButtonClick()
{
    editFilterAccount_->clear();
    btnClearFilter_->setVisible(false);
    // clear() does not fire textEdited, so the filter has to be lifted here.
    FilterAccounts(QString());
}

void TTaxEitAccountsForm::FilterAccounts(const QString& text)
{
    if (!cards_)
        return;
    cards_->SetFilterText(text);
    lblNoAccount_->setVisible(cards_->rowCount() == 0);
    // A card that is still focused after filtering keeps the focus; the first match is taken only
    // when none is.
    if (cards_->rowCount() > 0 && !gridAccountDBCardView_->currentIndex().isValid())
        gridAccountDBCardView_->setCurrentIndex(cards_->index(0, 0));
    // Runs even when nothing matches: the current account then becomes "-1", so the form list does
    // not go on showing the forms of a hidden card.
    gridAccountDBCardViewFocusedRecordChanged();
}

void TTaxEitAccountsForm::gridMainDBTableViewDefaultFocusedRecordChanged()
{
    UpdateActions();
}

void TTaxEitAccountsForm::gridMainDBTableViewDefaultCellDblClick()
{
    EditForm();
}

// An account without forms leaves new form, modify and delete enterprise enabled and the two form
// actions disabled. A name that has no action is passed over, so a window that offers fewer
// actions can use this too.
void TTaxEitAccountsForm::UpdateActions()
{
    const bool account = FocusedAccountID() != QLatin1String("-1");
    const bool form = account && FocusedFormID() > 0;
    for (const char* name : {"actNewForm", "actModifyAccount", "actDelAccount"})
        if (QAction* action = Action(name))
            action->setEnabled(account);
    for (const char* name : {"actEditForm", "actDeleteForm"})
        if (QAction* action = Action(name))
            action->setEnabled(form);
}

// Searches forward from the focused card and does not wrap round, so callers that want the whole
// list searched focus the first card beforehand. With the focus on row 3, an account at row 1 is
// not found and the focus goes to row 0, as it does for an ID that is not listed.
void TTaxEitAccountsForm::LocateAccountCard(const QString& accountId)
{
    if (!cards_ || cards_->rowCount() == 0)
        return;
    // An invalid index has row -1, which max turns into a search from the first card.
    const int from = std::max(0, gridAccountDBCardView_->currentIndex().row());
    int found = -1;
    for (int row = from; row < cards_->rowCount() && found < 0; ++row)
        if (cards_->AccountID(row) == accountId)
            found = row;
    gridAccountDBCardView_->setCurrentIndex(cards_->index(found >= 0 ? found : 0, 0));
    gridAccountDBCardViewFocusedRecordChanged();
}

// The dialog keeps its fields between uses, so each caller sets both IsNew and AccountID before
// exec().
void TTaxEitAccountsForm::makeAccountManager()
{
    // Made once and kept for the window's life.
    if (!accountManager_) {
        accountManager_ = new TAccountManagerGDNForm(this);
        accountManager_->SetContext({context_.Globals, context_.Accounts, context_.Misc});
    }
}

void TTaxEitAccountsForm::actNewAccountExecute()
{
    // Read before the dialog and the reload, since a focus change in between overwrites
    // CurrentAccountId. The focus returns to this account afterwards, or to the first card when
    // there was none.
    const QString remembered = context_.Globals->CurrentAccountId;
    makeAccountManager();
    accountManager_->IsNew = true;
    accountManager_->AccountID = QStringLiteral("-1");
    accountManager_->exec();
    ReloadAccounts();
    // The list was reloaded from its start: look from the first card.
    gridAccountDBCardView_->setCurrentIndex(cards_->rowCount() ? cards_->index(0, 0) : QModelIndex());
    LocateAccountCard(remembered);
}

void TTaxEitAccountsForm::actModifyAccountExecute()
{
    if (!cards_ || cards_->rowCount() == 0)
        return;
    // The ID is kept in a local because the reload may move the focus; it is needed again to find
    // the card afterwards.
    const QString id = FocusedAccountID();
    if (id == QLatin1String("-1"))
        return;
    makeAccountManager();
    accountManager_->IsNew = false;
    accountManager_->AccountID = id;
    accountManager_->exec();
    ReloadAccounts();
    gridAccountDBCardView_->setCurrentIndex(cards_->rowCount() ? cards_->index(0, 0) : QModelIndex());
    LocateAccountCard(id);
}

// The refusals come before the question: an open tab of the current account, no account in focus,
// then a form that may not be deleted. The deletion follows, then the signal to the other windows,
// the reload and, where it applies, the notice that another account is now current.
void TTaxEitAccountsForm::actDelAccountExecute()
{
    if (RefuseWhileOpen(QStringLiteral("您已经打开该企业的报表，请先关闭报表再删除。"), kAccountCaption))
        return;
    const QString id = FocusedAccountID();
    if (id == QLatin1String("-1"))
        return;
    // The account's forms go with it: one the operator may not change keeps
    // the account, as 删除报表 keeps the form.
    if (Refused([&] { return context_.Forms->AccountDeleteRefusal(id); }, kAccountCaption))
        return;
    if (ZarnMessageBox::Show(this, QStringLiteral("删除选定企业以及所有相关数据（不可恢复）？"), kAccountCaption,
                             ZarnMessageBox::Icon::Warning,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Read now, because LocateAccountCard below writes the new focus into CurrentAccountId.
    const bool wasCurrent = context_.Globals->CurrentAccountId == id;
    bool deleted = false;
    try {
        // deleted turns true only when this returns normally. A TSilentAbort ends the deletion
        // without a message, any other standard exception with one; in both cases the signal and
        // the closing notice are left out, but the list is still read again.
        DeleteAccountData(id);
        deleted = true;
    } catch (const TSilentAbort&) {
    } catch (const std::exception& e) {
        ZarnMessageBox::Show(this, messageOf(e), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
    }
    // The other windows let the account's forms go (an editor of the main
    // window holding one of them closes), as after a deletion elsewhere.
    if (deleted)
        emit TAccountManagerForm::Deletions().accountDeleted(id);
    // The list again from its start, on the deleted ID when it is still there.
    try {
        context_.Accounts->OpenUserAccounts(context_.Globals->CurrentUserId);
    } catch (const std::exception& e) {
        ZarnMessageBox::Show(this, messageOf(e), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
    }
    gridAccountDBCardView_->setCurrentIndex(cards_->rowCount() ? cards_->index(0, 0) : QModelIndex());
    // After a deletion the ID is no longer found and the first card gets the focus; after a
    // failure the focus returns to the account that stayed.
    LocateAccountCard(id);
    // LocateAccountCard returns at once on an empty list, so the focus change is run here to set
    // the current account to "-1" and reload the form list.
    if (cards_->rowCount() == 0)
        gridAccountDBCardViewFocusedRecordChanged();
    // The focused account is the current one here: another one took its place.
    const QString now = context_.Globals->CurrentAccountId;
    // Told only when the current account was deleted and another has replaced it; with no account
    // left there is no name to show.
    if (deleted && wasCurrent && now != QLatin1String("-1"))
        ZarnMessageBox::Show(this,
                             TAccountManagerForm::OtherAccountCurrentAfterDeleteText(context_.Accounts->GetFullName(now)),
                             kAccountCaption, ZarnMessageBox::Icon::Information);
}

QString TTaxEitAccountsForm::AccountTabTag(const QString& accountId) const
{
    return context_.Accounts->GetAccountField(accountId, QStringLiteral("AutoID"));
}

// Looks at direct children only, so the navigator has to be parented to the tab itself, as
// GetAccountTab does. Null for the account page, whose direct children include none.
TEitFormEditForm* TTaxEitAccountsForm::NavigatorOf(QWidget* tab)
{
    if (!tab)
        return nullptr;
    return tab->findChild<TEitFormEditForm*>(QString(), Qt::FindDirectChildrenOnly);
}

TEitFormEditForm* TTaxEitAccountsForm::FindOpenNavigator(const QString& accountId) const
{
    const QString tag = AccountTabTag(accountId);
    // Without this test an empty tag would match the account page: it has no tag property, and a
    // missing property reads as an empty string.
    if (tag.isEmpty())
        return nullptr;
    for (int i = 0; i < pgcMain_->count(); ++i)
        if (pgcMain_->widget(i)->property(kTabTag).toString() == tag)
            return NavigatorOf(pgcMain_->widget(i));
    return nullptr;
}

// Returns true when it has refused. An account has one tab for all its forms, so any open form of
// the current account refuses, not just the selected one.
bool TTaxEitAccountsForm::RefuseWhileOpen(const QString& text, const QString& caption)
{
    if (!FindOpenNavigator(context_.Globals->CurrentAccountId))
        return false;
    ZarnMessageBox::Show(this, text, caption, ZarnMessageBox::Icon::Warning);
    return true;
}

// ask returns the reason for a refusal, or an empty text when the action may go on. An exception
// counts as a refusal, so a check that could not be made does not let a deletion through.
bool TTaxEitAccountsForm::Refused(const std::function<QString()>& ask, const QString& caption)
{
    QString refusal;
    try {
        refusal = ask();
    } catch (const std::exception& e) {
        ZarnMessageBox::Show(this, messageOf(e), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
        return true;
    }
    if (refusal.isEmpty())
        return false;
    ZarnMessageBox::Show(this, refusal, caption, ZarnMessageBox::Icon::Warning);
    return true;
}

// A form that is not found gives false without a message; a right of -1 is taken as no right to
// view and is told to the user.
bool TTaxEitAccountsForm::CanSeeForm(qint32 formId)
{
    const TZarnFormMD form = context_.Forms->GetFormMD(formId);
    if (form.ID <= 0)
        return false;
    if (context_.Forms->GetFormRight(form, -1) != -1)
        return true;
    ZarnMessageBox::Show(this, QStringLiteral("对不起, 您没有权限查看该报表!"), QStringLiteral("提示"),
                         ZarnMessageBox::Icon::Warning);
    return false;
}

TZarnEditFrame* TTaxEitAccountsForm::CreateEditFrame(TZarnEditForm* editor)
{
    return new TZarnEditFrame(editor, context_.Edit);
}

// Finds the account's tab or builds one, then only notes which form is wanted. Nothing is loaded
// here; that happens when OpenForm calls ShowEditor.
TTaxEitAccountsForm::AccountTab TTaxEitAccountsForm::GetAccountTab(const QString& accountId, qint32 formId)
{
    AccountTab result;
    const QString tag = AccountTabTag(accountId);
    // An empty tag matches no tab, so an account without one gets a new tab and is not given the
    // account page.
    for (int i = 0; i < pgcMain_->count() && !result.Tab; ++i)
        if (!tag.isEmpty() && pgcMain_->widget(i)->property(kTabTag).toString() == tag)
            result.Tab = pgcMain_->widget(i);
    if (result.Tab) {
        result.Navigator = NavigatorOf(result.Tab);
        result.Editor = result.Navigator ? result.Navigator->EditForm() : nullptr;
    } else {
        auto* tab = new QWidget;
        tab->setProperty(kTabTag, tag);
        auto* layout = new QVBoxLayout(tab);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* navigator = new TEitFormEditForm(tab);
        // Plain widget flags make the form sit inside the tab instead of opening as a window of
        // its own.
        navigator->setWindowFlags(Qt::Widget);
        layout->addWidget(navigator);
        navigator->AccountID = accountId;
        auto* editor = new TZarnEditForm;
        navigator->SetEditForm(editor);
        TZarnEditFrame* frame = CreateEditFrame(editor);
        frame->AccountID = accountId;
        editor->SetEditFrame(frame);
        // The navigator puts its caption on the tab once a form is loaded.
        pgcMain_->addTab(
            tab, QStringLiteral("企业所得税年度申报表(") + context_.Accounts->GetFullName(accountId) + QStringLiteral(")"));
        result = {tab, navigator, editor};
    }
    if (result.Navigator)
        result.Navigator->CurrentFormID = formId;
    // A reused editor may still carry true from a form just created; OpenForm sets the value it
    // wants afterwards.
    if (result.Editor)
        result.Editor->IsNewForm = false;
    return result;
}

// Checks for an editor elsewhere, then the right to view, and only then touches the account's tab.
// The form replaces whatever that tab held, since each account has one. Failures are thrown on to
// EditForm and NewForm, which decide what to tell the user.
void TTaxEitAccountsForm::OpenForm(qint32 formId, bool isNew)
{
    // Open in another window (or the other working-paper window): that
    // editor comes to the front, where a second one would save over it.
    if (OpenFormEditors::ShowIfOpenElsewhere(formId, this))
        return;
    if (!CanSeeForm(formId))
        return;
    const QString accountId = context_.Globals->CurrentAccountId;
    TEitFormEditForm* before = TTaxEitAccountsForm::FindOpenNavigator(accountId);
    // Noted before the tab is pointed at the new form and loads it, for the way back if the load
    // fails; -1 when there was no tab or editor.
    const qint32 held = before && before->EditForm() ? before->EditForm()->FormID : -1;
    const AccountTab tab = GetAccountTab(accountId, formId);
    if (!tab.Navigator || !tab.Editor)
        return;
    tab.Editor->IsNewForm = isNew;
    try {
        // If the tab held form 7 and form 9 fails to load, held is 7 and reopenHeld brings 7 back;
        // with no earlier tab, the new one is deleted instead. Either way the exception goes on
        // and the tab is not brought to the front.
        tab.Navigator->ShowEditor();
    } catch (...) {
        // The form did not load (its file is missing or unreadable; the
        // load said so): a tab made for it goes, a tab that was open goes
        // back to the form it held.
        if (!before)
            delete tab.Tab;
        else if (held > 0 && held != formId)
            reopenHeld(*tab.Navigator, held);
        throw;
    }
    // Queued calls can run here too, such as ShowAddedForm for a form created elsewhere, so the
    // form list may change before the next line.
    if (!isNew)
        QCoreApplication::processEvents();
    pgcMain_->setCurrentWidget(tab.Tab);
}

// Called while OpenForm is handling a failed load. The earlier form is opened as an existing one,
// even if the failed form was new.
void TTaxEitAccountsForm::reopenHeld(TEitFormEditForm& navigator, qint32 held)
{
    navigator.CurrentFormID = held;
    if (navigator.EditForm())
        navigator.EditForm()->IsNewForm = false;
    // What goes wrong here was said by the load itself.
    TZarnEditForm::RunReported(this, [&navigator] { navigator.ShowEditor(); });
}

void TTaxEitAccountsForm::NewForm()
{
    if (FocusedAccountID() == QLatin1String("-1"))
        return;
    // The wizard is made once and reused, so its settings are given again below for each run.
    if (!wizard_) {
        wizard_ = new TDIVUvoWizardNewForm(this);
        wizard_->SetContext({context_.Globals, context_.Config, context_.Accounts, context_.Misc, context_.Forms});
    }
    try {
        wizard_->SetSection(QStringLiteral("TAX"));
        wizard_->SubCategories = QStringLiteral("QYSDSND");
        wizard_->PageFlags = {0, 0, 1, 0};
        // Cleared so that an ID left from an earlier run cannot be taken for a new form after this
        // one.
        wizard_->NewFormID = -1;
        if (wizard_->Execute() != mrOk)
            return;
        // Read again before the form is opened, so the new form is already listed and, having the
        // highest ID, gets the focus.
        ReloadForms();
        if (wizard_->NewFormID > 0)
            OpenForm(wizard_->NewFormID, true);
    } catch (const TSilentAbort&) {
    } catch (const TZarnException& e) {
        if (!e.Shown())
            ZarnMessageBox::Show(this, e.Message(), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
    }
}

// The override cursors are stacked, so each way out must restore exactly once. The error paths do
// it before the message box, which would otherwise appear under the wait cursor; a TSilentAbort
// falls through to the restore at the end.
void TTaxEitAccountsForm::EditForm()
{
    const qint32 formId = FocusedFormID();
    if (formId <= 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        OpenForm(formId, false);
    } catch (const TSilentAbort&) {
    } catch (const TZarnException& e) {
        QApplication::restoreOverrideCursor();
        // A load that failed has told the user already.
        if (!e.Shown())
            ZarnMessageBox::Show(this, e.Message(), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
        return;
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        ZarnMessageBox::Show(this, messageOf(e), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
        return;
    }
    QApplication::restoreOverrideCursor();
}

void TTaxEitAccountsForm::DeleteFormData(qint32 formId, const TZarnFormMD& /*form*/)
{
    // The file goes with the row, unless an editor holds the form.
    context_.Forms->DeleteForm(formId);
}

void TTaxEitAccountsForm::DeleteForm()
{
    const qint32 formId = FocusedFormID();
    if (formId <= 0)
        return;
    if (RefuseWhileOpen(OpenFormRecord::kDeleteRefusal, kFormCaption))
        return;
    // Open in the other working-paper window or in any other editor, or
    // beyond the operator's right: refused before the question.
    if (Refused([&] { return context_.Forms->DeleteRefusal(formId); }, kFormCaption))
        return;
    if (ZarnMessageBox::Show(this, QStringLiteral("确定删除选定的报表吗（不可恢复）？"), kFormCaption,
                             ZarnMessageBox::Icon::Warning,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        // GetFormMD is evaluated before the call, while the form's row still exists.
        DeleteFormData(formId, context_.Forms->GetFormMD(formId));
    } catch (const std::exception& e) {
        ZarnMessageBox::Show(this, messageOf(e), QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
        // Read again after a failure as well, so the list shows what the database holds now and
        // not what was there before the attempt.
        ReloadForms();
        return;
    }
    ZarnMessageBox::Show(this, QStringLiteral("选定的报表已成功删除。"), kFormCaption,
                         ZarnMessageBox::Icon::Information);
    ReloadForms();
    UpdateActions();
}

// Only answers; the caller deletes the tab. The account page and an index without a page give
// false, and a tab without a navigator closes without a question.
bool TTaxEitAccountsForm::pgcMainCanClose(int index)
{
    QWidget* tab = pgcMain_->widget(index);
    if (!tab || tab == tabAccount_)
        return false;
    TEitFormEditForm* navigator = NavigatorOf(tab);
    return !navigator || navigator->EditorCloseQuery();
}

void TTaxEitAccountsForm::pgcMainChange(int index)
{
    // This switches the close buttons of all tabs at once: none while the account page is in
    // front, all while a form tab is. Switching them on gives the account page a button as well,
    // so it has to be hidden after each change.
    pgcMain_->setTabsClosable(pgcMain_->widget(index) != tabAccount_);
    // The account page has no close button of its own.
    if (QWidget* button = pgcMain_->tabBar()->tabButton(pgcMain_->indexOf(tabAccount_), QTabBar::RightSide))
        button->hide();
}

// A double click closes the tab. The index is not needed, because the first press has already made
// that tab the current one.
void TTaxEitAccountsForm::pgcMainMouseDown(int /*index*/)
{
    QWidget* tab = pgcMain_->currentWidget();
    if (!tab || tab == tabAccount_)
        return;
    TEitFormEditForm* navigator = NavigatorOf(tab);
    if (navigator && navigator->EditorCloseQuery())
        delete tab;
}

// Goes from the last tab to the first and stops at the first refusal; tabs closed until then stay
// closed. With form tabs 1, 2 and 3, a refusal by 2 leaves 1 and 2 open, 3 gone, and the window
// open.
bool TTaxEitAccountsForm::askEachTab()
{
    for (int i = pgcMain_->count() - 1; i >= 1; --i) {
        QWidget* tab = pgcMain_->widget(i);
        TEitFormEditForm* navigator = NavigatorOf(tab);
        if (!navigator)
            continue;
        try {
            if (!navigator->EditorCloseQuery())
                return false;
            delete tab;
        } catch (const std::exception&) {
            // An error while asking leaves the tab and goes on.
        }
    }
    return true;
}

bool TTaxEitAccountsForm::FormCloseQuery()
{
    return askEachTab();
}

// The event is not passed to the base class: the closeEvent of a QDialog calls reject(), which in
// this class calls close() again.
void TTaxEitAccountsForm::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// close() sends a close event, so the question to the tabs is asked in closeEvent alone, and a
// refusal there keeps the window open.
void TTaxEitAccountsForm::reject()
{
    // Escape asks like the close button does.
    close();
}
