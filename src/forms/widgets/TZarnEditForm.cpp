/*
 * Builds and drives the editor window around one edit frame: tool bar, menus, form navigation, the
 * form page with its lower tabs, and the log page. The constructor creates the actions before the
 * tool bar, which looks them up by object name. SetEditFrame ties a frame to the window, OpenForm
 * loads the form whose FormID is set, and afterLoad brings lists, tabs and buttons in line with
 * the frame. Edits come back through the frame's callbacks, and many commands run through guarded,
 * which turns exceptions into a message box. Closing first asks about unsaved changes in
 * FormCloseQuery, then frees the frame in FormClose.
 */
#include "TZarnEditForm.h"

#include "FormFileRoutines.h"
#include "ToolBarButtons.h"
#include "SheetGridView.h"
#include "SystemConfigKey.h"
#include "TFormFindDialog.h"
#include "TImportFinanceDataForm.h"
#include "TRollUp.h"
#include "TWaitForm.h"
#include "TZarnEditFrame.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kSplitterSize = 8;
// Held as UTF-8 bytes, so it has to be converted with fromUtf8; fromLatin1 would garble it.
const char* const kNone = "（无）";

} // namespace

// Returns true only when the work ran to its end. An exception already marked as shown gives false
// without a second message, and one derived from neither TZarnException nor std::exception passes
// through to the caller.
bool TZarnEditForm::RunReported(QWidget* parent, const std::function<void()>& work)
{
    // Actions and the close question are where the form's errors end: the
    // user is told (once) and the window stays usable.
    QString message;
    try {
        work();
        return true;
    } catch (const TZarnException& e) {
        if (e.Shown())
            return false;
        message = e.Message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    // The box is opened after the catch blocks have ended, which is why the text is first copied
    // into message: the exception object no longer exists while the box is open.
    ZarnMessageBox::Show(parent, message, QStringLiteral("系统错误"), ZarnMessageBox::Icon::Error);
    return false;
}

bool TZarnEditForm::guarded(const std::function<void()>& work)
{
    return RunReported(this, work);
}

TZarnEditForm::TZarnEditForm(QWidget* parent) : TZarnCustomForm(parent)
{
    setObjectName(QStringLiteral("TZarnEditForm"));
    setWindowTitle(QStringLiteral("Zarn Form Editor"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1280, 770);
    setWindowState(Qt::WindowMaximized);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The actions must exist before buildToolBar runs, since it uses the results of Action()
    // without testing for null.
    buildActions();
    buildToolBar();
    layout->addWidget(dxbarMainBar_);

    pnlTop_ = new QWidget(this);
    pnlTop_->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QHBoxLayout(pnlTop_);
    top->setContentsMargins(2, 2, 2, 2);
    cbbFormsList_ = new QComboBox(pnlTop_);
    cbbFormsList_->setObjectName(QStringLiteral("cbbFormsList"));
    cbbFormsList_->setMinimumWidth(300);
    top->addWidget(cbbFormsList_);
    const std::pair<const char*, const char*> moves[] = {
        {"btnFirst", "|<"}, {"btnPrior", "<"}, {"btnNext", ">"}, {"btnLast", ">|"}};
    for (const auto& [name, text] : moves) {
        auto* button = new QPushButton(QString::fromLatin1(text), pnlTop_);
        button->setObjectName(QString::fromLatin1(name));
        top->addWidget(button);
        const QString which = QString::fromLatin1(name);
        // One handler serves the four buttons and tells them apart by a copy of the object name.
        // The comparisons keep the index in range: with an empty list both index and last are -1,
        // so no branch is taken, and with nothing selected in a filled list btnNext goes from -1
        // to 0.
        connect(button, &QPushButton::clicked, this, [this, which] {
            const int index = cbbFormsList_->currentIndex();
            const int last = cbbFormsList_->count() - 1;
            if (which == QLatin1String("btnFirst") && index > 0)
                cbbFormsList_->setCurrentIndex(0);
            else if (which == QLatin1String("btnPrior") && index > 0)
                cbbFormsList_->setCurrentIndex(index - 1);
            else if (which == QLatin1String("btnNext") && index < last)
                cbbFormsList_->setCurrentIndex(index + 1);
            else if (which == QLatin1String("btnLast") && index < last)
                cbbFormsList_->setCurrentIndex(last);
        });
    }
    top->addStretch(1);
    // The four buttons end up here too: they only set the current index, and the combo box emits
    // this signal when the index really changes.
    connect(cbbFormsList_, &QComboBox::currentIndexChanged, this,
            [this](int index) { guarded([this, index] { comboChanged(index); }); });
    layout->addWidget(pnlTop_);

    cxPageControl1_ = new QTabWidget(this);
    cxPageControl1_->setObjectName(QStringLiteral("cxPageControl1"));
    cxPageControl1_->setTabPosition(QTabWidget::East);
    layout->addWidget(cxPageControl1_, 1);
    // The form page is added first and is therefore tab 0, the index that OpenForm, formReset and
    // formSave switch to.
    buildFormPage();
    buildLogPage();
    buildRollUp();
}

// Covers a window destroyed without a close event; after an accepted close, FormClose has already
// run once and finds no frame.
TZarnEditForm::~TZarnEditForm()
{
    FormClose();
}

// --- building ----------------------------------------------------------------

QAction* TZarnEditForm::makeAction(const char* name, const QString& caption, const QString& hint,
                                   const QKeySequence& shortcut)
{
    // The window is the parent, which lets Action() find the action by name among its direct
    // children and ties its lifetime to the window.
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        action->setToolTip(hint);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    // Shortcuts work while the window is shown, whatever the tool bar shows.
    addAction(action);
    // A tool button or a shortcut leaves the cell editor open: the entry in
    // it is taken (or refused) first, so a command never acts on the form
    // without what the user typed last. Connected first, so it runs first.
    connect(action, &QAction::triggered, this, [this] {
        // Tested at trigger time, because the actions are created before a frame is set.
        if (editFrame_)
            editFrame_->FinishCellEdit();
    });
    return action;
}

// Searches direct children only, so an object of the same name deeper in the window is never
// returned. An unknown name gives null, so the name must match one given when the action was made.
QAction* TZarnEditForm::Action(const char* name) const
{
    return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

void TZarnEditForm::buildActions()
{
    connect(makeAction("actFormReset", QStringLiteral("重置"), QStringLiteral("放弃报表未保存的修改，重新加载报表"),
                       QKeySequence(Qt::CTRL | Qt::Key_U)),
            &QAction::triggered, this, [this] { guarded([this] { formReset(); }); });
    connect(makeAction("actFormValidate", QStringLiteral("审核"), QStringLiteral("对输入的报表数据进行审核"),
                       QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_V)),
            &QAction::triggered, this, [this] { guarded([this] { formValidate(); }); });
    connect(makeAction("actFormSave", QStringLiteral("保存"), QStringLiteral("保存报表修改的数据"),
                       QKeySequence(Qt::CTRL | Qt::Key_S)),
            &QAction::triggered, this, [this] { guarded([this] { formSave(); }); });
    connect(makeAction("actFormSubmit", QStringLiteral("联网申报"),
                       QStringLiteral("直接连接网报系统提交报表数据进行申报")),
            &QAction::triggered, this, [this] { guarded([this] { formSubmit(); }); });
    makeAction("actFormExport", QStringLiteral("导出"));

    // Printing, exports, imports, search and the finance-data wizard come
    // with their own windows; until then their actions stay disabled.
    const struct {
        const char* name;
        const char* caption;
        const char* hint;
        QKeySequence shortcut;
    } later[] = {
        {"actFormPrint", "打印", "", {}},
        {"actPrintCurrentForm", "当前表单", "打印当前编辑的表单", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"actFormPrintPreview", "预览当前表单", "", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_P)},
        {"actPrintMultiForms", "多张表单", "", {}},
        {"actPrintAllForms", "全部表单", "", {}},
        {"actPrintValidations", "打印审核疑点", "", {}},
        {"actExportAsXML", "申报报盘文件", "将报表数据导出为申报的报盘文件", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"actExporttMapping", "导出映射文件", "", {}},
        {"actExportCurrentFormAsExcel", "当前表单（Excel文件）", "", {}},
        {"actExportMultiFormsAsExcel", "多张表单（Excel文件）", "", {}},
        {"actExportAllFormsAsExcel", "全部表单（Excel文件）", "", {}},
        {"actExptoWord", "导出鉴证报告", "", {}},
        {"actImportXMLData", "申报报盘文件", "导入报盘文件里面的数据", QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"actImportData", "导入财务数据", "", {}},
        {"actImportRule", "导入标准规则", "", {}},
    };
    // The captions and hints are UTF-8 literals, hence fromUtf8. All of these start disabled;
    // actImportData is switched on right below, and afterLoad enables actImportXMLData for a form
    // that can be submitted.
    for (const auto& a : later)
        makeAction(a.name, QString::fromUtf8(a.caption), QString::fromUtf8(a.hint), a.shortcut)->setEnabled(false);
    // The finance-data wizard is offered for the statements of the open form.
    Action("actImportData")->setEnabled(true);
    connect(Action("actImportData"), &QAction::triggered, this, [this] {
        // The names are collected at the click, so they are the entries the forms list has at that
        // moment.
        QStringList statements;
        for (int i = 0; i < cbbFormsList_->count(); ++i)
            statements << cbbFormsList_->itemText(i);
        TImportFinanceDataForm::Execute(statements, this);
    });
    connectExportActions();
    connectPrintActions();
    connect(makeAction("actFindInForm", QStringLiteral("查找"), QStringLiteral("查找报表内容"),
                       QKeySequence(Qt::CTRL | Qt::Key_F)),
            &QAction::triggered, this, [this] { guarded([this] { ShowFindDialog(); }); });
    // Hiding the action also hides its entry in the export menu, because buildToolBar puts this
    // same action there.
    Action("actExporttMapping")->setVisible(false);
    Action("actExptoWord")->setVisible(false);

    QAction* hintShow = makeAction("actFormHintShow", QString());
    // The lambda reads ruCellHint_ when it is triggered, so the widget need not exist yet while
    // the actions are built.
    connect(hintShow, &QAction::triggered, this, [this] { ruCellHint_->setVisible(!ruCellHint_->isVisible()); });
    connect(makeAction("actFormExit", QStringLiteral("退出")), &QAction::triggered, this, [this] { close(); });

    QAction* select = makeAction("actFormSelect", QStringLiteral("选择表单"),
                                 QStringLiteral("按Ctrl+N切换到下一个表单，按Ctrl+M切换到第一个或最后一个表单"));
    connect(select, &QAction::triggered, this, [this] { guarded([this] { SelectSheet(barIndex_); }); });
    connect(makeAction("actFormSelectNext", QString(), {}, QKeySequence(Qt::CTRL | Qt::Key_N)), &QAction::triggered,
            this, [this] { guarded([this] { SelectNextSheet(); }); });
    connect(makeAction("actFormSelectFirst", QString(), {}, QKeySequence(Qt::CTRL | Qt::Key_M)), &QAction::triggered,
            this, [this] { guarded([this] { SelectFirstSheet(); }); });
    connect(makeAction("actFormSelectPrev", QString(), {}, QKeySequence(Qt::CTRL | Qt::Key_B)), &QAction::triggered,
            this, [this] { guarded([this] { SelectPreviousSheet(); }); });
    connect(makeAction("actBackMainForm", QStringLiteral("返回主表")), &QAction::triggered, this,
            [this] { guarded([this] { BackToMainSheet(); }); });
    connect(makeAction("actEditLogData", QStringLiteral("查看修改日志")), &QAction::triggered, this, [this] {
        // The action's own text decides the direction: while it reads 查看修改日志 the log page is asked
        // for, with any other text ShowEditLogPage gets false.
        guarded([this] { ShowEditLogPage(Action("actEditLogData")->text() == QStringLiteral("查看修改日志")); });
    });
    makeAction("actRevData", QStringLiteral("查看数据"))->setVisible(false);
}

// A widget on a QToolBar is shown and hidden through the QAction that stands for it, not through
// the widget. That link is named after the button, btnFormSave giving btnFormSaveLink, and callers
// that need it take it as the tool bar's last action.
QToolButton* TZarnEditForm::addButton(QAction* action, const char* linkName)
{
    auto* button = new QToolButton(dxbarMainBar_);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setObjectName(QString::fromLatin1(linkName));
    QAction* link = AddToolBarButton(dxbarMainBar_, button);
    link->setObjectName(QString::fromLatin1(linkName) + QStringLiteral("Link"));
    // The visibility is copied at this moment only. Buttons shown or hidden later are switched
    // through their link, as setSaveButtonShown does.
    link->setVisible(action->isVisible());
    return button;
}

// The button has no command of its own, so InstantPopup opens the menu on a plain click.
QToolButton* TZarnEditForm::addSubmenu(QMenu* menu, const QString& caption, const QString& hint, const char* name)
{
    auto* button = new QToolButton(dxbarMainBar_);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setToolTip(hint);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    menu->setTitle(caption);
    QAction* link = AddToolBarButton(dxbarMainBar_, button);
    link->setObjectName(QString::fromLatin1(name) + QStringLiteral("Link"));
    // mnuOperate_ has to be assigned before its own call to addSubmenu; otherwise the link is not
    // kept, and buildToolBar hides the button through that link right afterwards.
    if (menu == mnuOperate_)
        lnkOperate_ = link;
    return button;
}

// The order of the calls is the order on the bar. Links kept as members or hidden are read with
// actions().last() directly after the button is added, so nothing may be inserted between the two
// lines.
void TZarnEditForm::buildToolBar()
{
    dxbarMainBar_ = new QToolBar(this);
    dxbarMainBar_->setObjectName(QStringLiteral("dxbarMainBar"));
    dxbarMainBar_->setMovable(false);
    dxbarMainBar_->setFloatable(false);
    dxbarMainBar_->setIconSize(QSize(24, 24));

    // Made directly instead of by makeAction, as are the header, layout and full-screen actions
    // below, so triggering it does not first finish an open cell edit.
    auto* properties = new QAction(QStringLiteral("设置"), this);
    properties->setObjectName(QStringLiteral("dxBarButtonProperties"));
    properties->setToolTip(QStringLiteral("查看企业与报表属性"));
    connect(properties, &QAction::triggered, this, [this] { guarded([this] { ShowFormProperties(); }); });
    addButton(properties, "btnProperties");

    mnuImport_ = new QMenu(this);
    mnuImport_->setObjectName(QStringLiteral("mnuImport"));
    // A separate action that forwards to actImportXMLData, which lets the menu entry be hidden on
    // its own. Its enabled state is separate as well, so afterLoad and formSubmit set both.
    lnkImportXml_ = mnuImport_->addAction(Action("actImportXMLData")->text());
    lnkImportXml_->setObjectName(QStringLiteral("itmImportXMLData"));
    connect(lnkImportXml_, &QAction::triggered, Action("actImportXMLData"), &QAction::trigger);
    lnkImportXml_->setEnabled(false);
    mnuImport_->addSeparator();
    QAction* finance = mnuImport_->addAction(QStringLiteral("财务系统数据"));
    finance->setObjectName(QStringLiteral("itmImportFinance"));
    connect(finance, &QAction::triggered, Action("actImportData"), &QAction::trigger);
    QAction* financeFile = mnuImport_->addAction(QStringLiteral("财务数据导出文件"));
    financeFile->setObjectName(QStringLiteral("itmImportFinanceFile"));
    connect(financeFile, &QAction::triggered, this, [this] {
        ZarnMessageBox::Show(this, QStringLiteral("抱歉，该版本不支持该功能"), QStringLiteral("提示信息"),
                             ZarnMessageBox::Icon::Information);
    });
    // Decided each time the menu opens, because the frame can change while the window lives.
    // Without a frame the entry is shown.
    connect(mnuImport_, &QMenu::aboutToShow, this,
            [this] { lnkImportXml_->setVisible(!(editFrame_ && editFrame_->IsXfs2008Template())); });
    addSubmenu(mnuImport_, QStringLiteral("导入"), QStringLiteral("导出报表数据"), "btnImport")
        ->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));

    mnuExport_ = new QMenu(this);
    mnuExport_->setObjectName(QStringLiteral("mnuExport"));
    // Unlike the import menu, this one holds the shared actions themselves, so enabling or hiding
    // an action shows here without further code.
    mnuExport_->addAction(Action("actExportAsXML"));
    mnuExport_->addAction(Action("actExporttMapping"));
    mnuExport_->addSeparator();
    mnuExport_->addAction(Action("actExportCurrentFormAsExcel"));
    mnuExport_->addAction(Action("actExportMultiFormsAsExcel"));
    mnuExport_->addAction(Action("actExportAllFormsAsExcel"));
    mnuExport_->addSeparator();
    mnuExport_->addAction(Action("actExptoWord"));
    addSubmenu(mnuExport_, QStringLiteral("导出"), QStringLiteral("导出报表数据"), "btnExport")
        ->setIcon(style()->standardIcon(QStyle::SP_DriveFDIcon));
    connectReportAction();

    mnuPrint_ = new QMenu(this);
    mnuPrint_->setObjectName(QStringLiteral("mnuPrint"));
    mnuPrint_->addAction(Action("actPrintCurrentForm"));
    mnuPrint_->addAction(Action("actFormPrintPreview"));
    mnuPrint_->addSeparator();
    mnuPrint_->addAction(Action("actPrintMultiForms"));
    mnuPrint_->addAction(Action("actPrintAllForms"));
    mnuPrint_->addSeparator();
    mnuPrint_->addAction(Action("actPrintValidations"));
    addSubmenu(mnuPrint_, QStringLiteral("打印"), QStringLiteral("打印报表"), "btnPrint")
        ->setIcon(style()->standardIcon(QStyle::SP_FileIcon));

    mnuOperate_ = new QMenu(this);
    mnuOperate_->setObjectName(QStringLiteral("mnuOperate"));
    addSubmenu(mnuOperate_, QStringLiteral("操作"), QString(), "btnOperate")
        ->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    lnkOperate_->setVisible(false);

    const std::pair<const char*, QStyle::StandardPixmap> icons[] = {
        {"actFormReset", QStyle::SP_BrowserReload},       {"actFormSave", QStyle::SP_DialogSaveButton},
        {"actFormValidate", QStyle::SP_DialogApplyButton}, {"actFormSubmit", QStyle::SP_ArrowUp},
        {"actFindInForm", QStyle::SP_FileDialogContentsView}, {"actEditLogData", QStyle::SP_FileDialogDetailedView},
        {"actImportRule", QStyle::SP_DialogOpenButton},    {"actBackMainForm", QStyle::SP_ArrowBack}};
    for (const auto& [name, icon] : icons)
        Action(name)->setIcon(style()->standardIcon(icon));
    btnReset_ = addButton(Action("actFormReset"), "btnFormReset");
    btnSave_ = addButton(Action("actFormSave"), "btnFormSave");
    lnkSave_ = dxbarMainBar_->actions().last();
    addButton(Action("actFormValidate"), "btnFormValidate");
    lnkValidate_ = dxbarMainBar_->actions().last();
    addButton(Action("actFormSubmit"), "btnFormSubmit");
    // Nothing to save or reset before the first change.
    btnReset_->setEnabled(false);
    btnSave_->setEnabled(false);

    dxbarMainBar_->addSeparator();
    auto* headers = new QAction(QStringLiteral("显示表单的行号与列标区域"), this);
    headers->setObjectName(QStringLiteral("actShowHeaders"));
    headers->setCheckable(true);
    headers->setChecked(true);
    // Changes the sheet held now. A form loaded later gets the same state from afterLoad, which
    // reads the checked flag of this action through btnHeaders_.
    connect(headers, &QAction::toggled, this, [this](bool on) {
        if (editFrame_ && editFrame_->ssMain()) {
            editFrame_->ssMain()->horizontalHeader()->setVisible(on);
            editFrame_->ssMain()->verticalHeader()->setVisible(on);
        }
    });
    btnHeaders_ = addButton(headers, "btnShowHeaders");
    auto* layoutAction = new QAction(QStringLiteral("改变窗口布局"), this);
    layoutAction->setObjectName(QStringLiteral("actChangeLayout"));
    connect(layoutAction, &QAction::triggered, this, [this] { ChangeLayout(); });
    btnLayout_ = addButton(layoutAction, "btnChangeLayout");
    // A hosting forms list gives full screen its own handler.
    auto* fullScreen = new QAction(QStringLiteral("全屏"), this);
    fullScreen->setObjectName(QStringLiteral("actFullScreen"));
    addButton(fullScreen, "btnFullScreen");
    dxbarMainBar_->actions().last()->setVisible(false);
    addButton(Action("actFindInForm"), "btnFindInForm");
    addButton(Action("actBackMainForm"), "btnBackMainForm")->setProperty("tag", 0);
    lnkBackMain_ = dxbarMainBar_->actions().last();
    lnkBackMain_->setVisible(false);

    dxbarMainBar_->addSeparator();
    mnuFormList_ = new QMenu(this);
    mnuFormList_->setObjectName(QStringLiteral("mnuFormList"));
    // Only the text and the hint come from actFormSelect; a click opens mnuFormList_ and does not
    // trigger that action.
    bliFormList_ = new QToolButton(dxbarMainBar_);
    bliFormList_->setObjectName(QStringLiteral("bliFormList"));
    bliFormList_->setText(Action("actFormSelect")->text());
    bliFormList_->setToolTip(Action("actFormSelect")->toolTip());
    bliFormList_->setMenu(mnuFormList_);
    bliFormList_->setPopupMode(QToolButton::InstantPopup);
    bliFormList_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    lnkFormList_ = AddToolBarButton(dxbarMainBar_, bliFormList_);
    lnkFormList_->setVisible(false);
    // These buttons carry the same object names as their actions. Action() is not misled by that,
    // as it looks for QAction objects directly under the window.
    for (const char* name : {"actFormSelectNext", "actFormSelectPrev", "actFormSelectFirst"}) {
        addButton(Action(name), name);
        dxbarMainBar_->actions().last()->setVisible(false);
    }
    addButton(Action("actImportRule"), "btnImportRule");
    addButton(Action("actEditLogData"), "btnEditLogData");
    addButton(Action("actRevData"), "btnRevData");
    dxbarMainBar_->actions().last()->setVisible(false);
}

// The page is split twice: the sheet list stands beside the client area, and inside that area the
// panel that takes the frame in LoadForm stands above the lower tabs.
void TZarnEditForm::buildFormPage()
{
    auto* page = new QWidget(cxPageControl1_);
    page->setObjectName(QStringLiteral("cxTabSheet1"));
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    splList_ = new QSplitter(Qt::Horizontal, page);
    splList_->setObjectName(QStringLiteral("splList"));
    pageLayout->addWidget(splList_);

    nbFormList_ = new QTreeWidget(splList_);
    nbFormList_->setObjectName(QStringLiteral("nbFormList"));
    nbFormList_->setHeaderHidden(true);
    nbFormList_->setRootIsDecorated(false);
    // The one top-level item serves as a heading. With ItemIsEnabled as its only flag it cannot be
    // selected, yet a click on it still reaches sheetItemClick.
    nbGroup_ = new QTreeWidgetItem(nbFormList_, QStringList{QStringLiteral("报表列表")});
    nbGroup_->setFlags(Qt::ItemIsEnabled);
    QFont groupFont = nbGroup_->font(0);
    groupFont.setBold(true);
    nbGroup_->setFont(0, groupFont);
    nbGroup_->setExpanded(true);
    connect(nbFormList_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { guarded([this, item] { sheetItemClick(item); }); });

    pnlClient_ = new QWidget(splList_);
    pnlClient_->setObjectName(QStringLiteral("pnlClient"));
    pnlClient_->installEventFilter(this);
    auto* clientLayout = new QVBoxLayout(pnlClient_);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    splForm_ = new QSplitter(Qt::Vertical, pnlClient_);
    splForm_->setObjectName(QStringLiteral("splForm"));
    splForm_->setHandleWidth(kSplitterSize);
    clientLayout->addWidget(splForm_);

    pnlFormData_ = new QWidget(splForm_);
    pnlFormData_->setObjectName(QStringLiteral("pnlFormData"));
    auto* dataLayout = new QVBoxLayout(pnlFormData_);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    splForm_->addWidget(pnlFormData_);
    buildLowerPages();
    splForm_->addWidget(pgcForm_);
    // Index 0 is the data panel and index 1 the lower tabs, following the addWidget calls. Extra
    // height goes to the panel, and the tabs keep theirs.
    splForm_->setStretchFactor(0, 1);
    splForm_->setStretchFactor(1, 0);
    // The lower area never closes by its splitter; it keeps its tabs.
    splForm_->setCollapsible(0, false);
    splForm_->setCollapsible(1, false);

    splList_->addWidget(nbFormList_);
    splList_->addWidget(pnlClient_);
    splList_->setStretchFactor(1, 1);
    // A starting proportion that the splitter scales to its real width; later growth goes to the
    // client area through the stretch factor.
    splList_->setSizes({180, 1100});
    cxPageControl1_->addTab(page, QStringLiteral("表单"));
}

// The order of the tabs is fixed, since other methods use their numbers: 0 is the hidden data tab,
// 1 the guide, 2 the description and 3 the findings. afterLoad, for example, selects 1 or 3.
void TZarnEditForm::buildLowerPages()
{
    pgcForm_ = new QTabWidget(splForm_);
    pgcForm_->setObjectName(QStringLiteral("pgcForm"));
    pgcForm_->setTabPosition(QTabWidget::South);
    pgcForm_->setDocumentMode(true);

    tabFormData_ = new QWidget(pgcForm_);
    tabFormData_->setObjectName(QStringLiteral("tabFormData"));
    // The constructor argument installs the layout on the page, which then owns it; the next line
    // gets it back through layout().
    new QVBoxLayout(tabFormData_);
    tabFormData_->layout()->setContentsMargins(0, 0, 0, 0);
    pgcForm_->addTab(tabFormData_, QStringLiteral("表单数据"));
    // A hidden tab keeps its index, so the guide remains number 1.
    pgcForm_->setTabVisible(0, false);

    auto* guide = new QWidget(pgcForm_);
    guide->setObjectName(QStringLiteral("tabFormGuide"));
    auto* guideLayout = new QVBoxLayout(guide);
    guideLayout->setContentsMargins(0, 0, 0, 0);
    mmFormHint_ = new QPlainTextEdit(guide);
    mmFormHint_->setObjectName(QStringLiteral("mmFormHint"));
    mmFormHint_->setReadOnly(true);
    mmFormHint_->setPlainText(QString::fromUtf8(kNone));
    guideLayout->addWidget(mmFormHint_);
    // A child of the text box outside any layout, so the link lies over the text and takes its
    // size from adjustSize.
    lblFormGuide_ = new QLabel(QStringLiteral("<a href=\"guide\">查看更多填表指南</a>"), mmFormHint_);
    lblFormGuide_->setObjectName(QStringLiteral("lblFormGuide"));
    lblFormGuide_->adjustSize();
    lblFormGuide_->hide();
    connect(lblFormGuide_, &QLabel::linkActivated, this, [this] { guarded([this] { ShowFormGuide(); }); });
    mmFormHint_->installEventFilter(this);
    pgcForm_->addTab(guide, QStringLiteral("填表指南"));

    rtfDescription_ = new QTextBrowser(pgcForm_);
    rtfDescription_->setObjectName(QStringLiteral("tabFormDescription"));
    rtfDescription_->setPlainText(QString::fromUtf8(kNone));
    pgcForm_->addTab(rtfDescription_, QStringLiteral("填表说明"));

    auto* validations = new QWidget(pgcForm_);
    validations->setObjectName(QStringLiteral("tabFormValidations"));
    auto* validationsLayout = new QVBoxLayout(validations);
    validationsLayout->setContentsMargins(0, 0, 0, 0);
    validationsLayout->setSpacing(0);
    validationsLayout->addWidget(
        new QLabel(QStringLiteral("以下审核信息仅供参考，详细事宜以主管税务机关解释为准。"), validations));
    lvValidations_ = new QTreeWidget(validations);
    lvValidations_->setObjectName(QStringLiteral("lvValidations"));
    lvValidations_->setRootIsDecorated(false);
    lvValidations_->setHeaderLabels({QStringLiteral("！"), QStringLiteral("报表"), QStringLiteral("位置"),
                                     QStringLiteral("疑点说明（双击可查看详细说明）"), QStringLiteral("疑点序号")});
    lvValidations_->setColumnWidth(0, 48);
    lvValidations_->setColumnWidth(1, 180);
    lvValidations_->setColumnWidth(2, 180);
    // The explanation column takes the spare width. Stretching of the last section is turned off
    // so that it does not compete for that width.
    lvValidations_->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    lvValidations_->header()->setStretchLastSection(false);
    lvValidations_->setColumnHidden(4, true);
    // A double click also delivers a single click first, so GoToFinding has run before
    // ShowValidationDetail.
    connect(lvValidations_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { guarded([this, item] { GoToFinding(lvValidations_->indexOfTopLevelItem(item)); }); });
    connect(lvValidations_, &QTreeWidget::itemDoubleClicked, this,
            [this] { guarded([this] { ShowValidationDetail(); }); });
    validationsLayout->addWidget(lvValidations_);
    pgcForm_->addTab(validations, QStringLiteral("报表审核(无问题)"));
    pgcForm_->setCurrentIndex(1);

    // tabBarClicked also fires for the tab that is already current and does not fire for
    // setCurrentIndex, so LowerTabClicked reacts to the user alone. The index is -1 for a click
    // beside the tabs.
    connect(pgcForm_->tabBar(), &QTabBar::tabBarClicked, this, [this](int index) { LowerTabClicked(index); });
}

// --- frame and form ----------------------------------------------------------

void TZarnEditForm::SetEditFrame(TZarnEditFrame* frame)
{
    // Setting the frame already held changes nothing, so a repeated call does not connect
    // heldFormChanged a second time.
    if (!frame || frame == editFrame_)
        return;
    editFrame_ = frame;
    frame->SetOwnerForm(this);
    frame->OnModified = [this](TZarnEditFrame* f, bool modified) { FrameModified(f, modified); };
    // The search results are cells of the form held before: a search of
    // another form starts afresh.
    connect(frame, &TZarnEditFrame::heldFormChanged, this, [this] { TFormFindDialog::CloseFor(this); });
}

QString TZarnEditForm::GetAccountID() const
{
    if (editFrame_)
        return editFrame_->GetAccountID();
    return TZarnGlobals::Instance().CurrentAccountId;
}

// The flag is asked for at each call, not kept in this window. Without a frame the answer is
// false.
bool TZarnEditForm::realTimeValidation() const
{
    return editFrame_ && editFrame_->Context().Config->Flag(ConfigKey::RealtimeValidateData);
}

// A hint made of blanks counts as no hint and is replaced by （无）; any other hint is shown
// untrimmed.
void TZarnEditForm::ShowFormHint()
{
    const QString hint = editFrame_ ? editFrame_->CellHint() : QString();
    mmFormHint_->setPlainText(hint.trimmed().isEmpty() ? QString::fromUtf8(kNone) : hint);
}

// Returns quietly when there is no frame, when FormID is 0 or less, or when the record found has
// no positive ID. The new record is held in a local pointer until then, so in these cases the form
// held before stays untouched.
void TZarnEditForm::LoadForm()
{
    if (!editFrame_ || FormID <= 0)
        return;
    TZarnFormHelper& forms = *editFrame_->Context().Forms;
    auto form = std::make_unique<TZarnFormMD>(forms.GetFormMD(FormID));
    if (form->ID <= 0)
        return;
    // The frame still points to the old record through FormMD, and the assignment below frees that
    // record, so the frame is deactivated first.
    if (editFrame_->Active())
        editFrame_->SetActive(false);
    formMD_ = std::move(form);
    formType_ = std::make_unique<TZarnFormType>(forms.GetFormType(formMD_->FormType));
    setWindowTitle(forms.GetFormTypeDescription(formMD_->FormType));
    editFrame_->FormID = FormID;
    // The frame receives plain pointers to objects owned by this window. They must live as long as
    // the frame uses them, which is why FormClose deletes the frame before resetting them.
    editFrame_->FormMD = formMD_.get();
    editFrame_->FormType = formType_.get();
    editFrame_->FileName = forms.GetFormFilePath(formMD_->AccountID, FormID);
    editFrame_->SavePath = editFrame_->FileName;
    editFrame_->IsNewForm = IsNewForm;
    // The edit log and balance rules are kept per account: a frame a host
    // gave no account works for the form's own.
    if (editFrame_->AccountID.isEmpty())
        editFrame_->AccountID = formMD_->AccountID;
    editFrame_->OnHintChange = [this](TZarnEditFrame*) { ShowFormHint(); };
    // Going through the action keeps one path for tool bar and frame: the open cell edit is
    // finished first, and the action's text decides which way to switch.
    editFrame_->OnShowEditLog = [this](TZarnEditFrame*) { Action("actEditLogData")->trigger(); };
    editFrame_->SetOwnerForm(this);
    // A frame that is already in the panel, as when another form is loaded into it, is not added
    // to the layout again.
    if (editFrame_->parentWidget() != pnlFormData_) {
        editFrame_->setParent(pnlFormData_);
        pnlFormData_->layout()->addWidget(editFrame_);
    }
    // setParent leaves a widget hidden, so the frame has to be shown explicitly.
    editFrame_->show();
    editFrame_->SetActive(true);
    QCoreApplication::processEvents();
    afterLoad();
}

// Brings what lies outside the frame in line with the form it now holds. LoadForm and ReloadForm
// both end with it, so state that depends on the loaded form belongs here and not in either of
// them.
void TZarnEditForm::afterLoad()
{
    // LoadForm lets pending events run just before this call, so the frame is tested again.
    if (!editFrame_)
        return;
    formReadOnly_ = editFrame_->IsReadOnly();
    if (editFrame_->ssMain()) {
        // The header setting belongs to the window and is applied to the sheet after every load.
        const bool headers = btnHeaders_->defaultAction()->isChecked();
        editFrame_->ssMain()->horizontalHeader()->setVisible(headers);
        editFrame_->ssMain()->verticalHeader()->setVisible(headers);
    }
    FillSheetLists(editFrame_->SheetCaptions());
    pgcForm_->setCurrentIndex(1);
    if (editFrame_->Active() && editFrame_->Loaded())
        ShowValidationList(editFrame_->Findings());
    // Relies on ShowValidationList having filled the list above: no findings select the guide, tab
    // 1, and one or more select the findings, tab 3.
    if (pgcForm_->currentIndex() >= 0)
        pgcForm_->setCurrentIndex(lvValidations_->topLevelItemCount() == 0 ? 1 : 3);
    // Filing and the XML import share one condition. The import has two switches, the action and
    // its separate menu entry.
    const bool canSubmit = editFrame_->CanSubmit();
    Action("actFormSubmit")->setEnabled(canSubmit);
    Action("actImportXMLData")->setEnabled(canSubmit);
    lnkImportXml_->setEnabled(canSubmit);
    // Hiding the button for a read-only form has a second effect: FormCloseQuery tests
    // SaveButtonShown and then does not offer to save.
    setSaveButtonShown(!editFrame_->IsReadOnly());
    btnSave_->setEnabled(editFrame_->Modified());
    btnReset_->setEnabled(editFrame_->Modified());
}

// The wait window is taken down on both paths, and an exception from LoadForm goes on to the
// caller. The result is true whenever loading does not throw.
bool TZarnEditForm::OpenForm()
{
    SetWaitText(QStringLiteral("正在加载报表，请稍候..."));
    ShowWaitForm(this);
    try {
        LoadForm();
    } catch (...) {
        HideWaitForm();
        throw;
    }
    // The editor is shown before the wait window goes. If loading throws, this line is not reached
    // and the editor is not shown by this call.
    show();
    cxPageControl1_->setCurrentIndex(0);
    HideWaitForm();
    return true;
}

// When the frame does not save, nothing else happens: no message, no new modified date and no
// OnSaved. The silent flag leaves out the success message alone.
void TZarnEditForm::SaveForm(bool silent)
{
    if (!editFrame_ || !editFrame_->SaveForm())
        return;
    if (!silent)
        ZarnMessageBox::Show(this, QStringLiteral("报表数据保存成功！"), QStringLiteral("报表保存"),
                             ZarnMessageBox::Icon::Information);
    if (formMD_) {
        // One time value is used for the stored date and for the record held here, so the two
        // agree without reading the form again.
        const QDateTime now = QDateTime::currentDateTime();
        editFrame_->Context().Forms->SetModifiedDate(formMD_->ID, now);
        formMD_->ModifiedDate = now;
    }
    if (OnSaved)
        OnSaved(this);
}

// With saveFirst, unsaved changes are saved silently before the reload; formReset passes false to
// drop them. Exceptions take down the wait window and go on to the caller.
void TZarnEditForm::ReloadForm(bool saveFirst)
{
    if (!editFrame_)
        return;
    QCoreApplication::processEvents();
    SetWaitText(QStringLiteral("正在重新加载报表，请稍候..."));
    ShowWaitForm(this);
    try {
        if (saveFirst && editFrame_->Modified())
            SaveForm(true);
        editFrame_->EnableSheetEvents(false);
        if (editFrame_->ssMain())
            editFrame_->ssMain()->setFocus();
        // Findings of the old content are dropped before the reload; afterLoad then lists what the
        // frame reports for the reloaded form.
        editFrame_->ClearFindings();
        editFrame_->ReloadForm();
        editFrame_->EnableSheetEvents(true);
        afterLoad();
        if (OnReloaded)
            OnReloaded(this);
    } catch (...) {
        HideWaitForm();
        throw;
    }
    HideWaitForm();
}

// Reached through the frame's OnModified. The two buttons follow the flag at every call, while the
// findings are refreshed only for an active, loaded form with real-time validation on. Without it,
// formValidate and formSave refresh the list.
void TZarnEditForm::FrameModified(TZarnEditFrame* frame, bool modified)
{
    btnSave_->setEnabled(modified);
    btnReset_->setEnabled(modified);
    if (frame && frame->Active() && frame->Loaded() && realTimeValidation()) {
        ApplyCorrections(frame->Findings());
        // Findings() is asked again instead of reusing the first result, so the list shows the
        // state after ApplyCorrections.
        ShowValidationList(frame->Findings());
    }
}

void TZarnEditForm::setSaveButtonShown(bool shown)
{
    lnkSave_->setVisible(shown);
}

// QAction::isVisible returns the flag set on the link, not whether the button is on screen, so the
// answer also holds while the window is hidden or minimised.
bool TZarnEditForm::SaveButtonShown() const
{
    return lnkSave_->isVisible();
}

// --- actions -----------------------------------------------------------------

void TZarnEditForm::formReset()
{
    // The form page is brought to the front before the question, so the user sees the form whose
    // changes are at stake.
    cxPageControl1_->setCurrentIndex(0);
    if (ZarnMessageBox::Show(this, QStringLiteral("确定放弃该报表未保存的修改吗？"), QStringLiteral("报表重置"),
                             ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        ReloadForm(false);
}

void TZarnEditForm::formValidate()
{
    if (!editFrame_)
        return;
    if (!editFrame_->HasNoValidationProblems())
        ZarnMessageBox::Show(this, QStringLiteral("报表审核发生问题，可能存在数据错误！"), QStringLiteral("报表审核"),
                             ZarnMessageBox::Icon::Information);
    // Refreshed whether or not there were problems, so entries from an earlier check disappear
    // once they no longer apply.
    ShowValidationList(editFrame_->Findings());
}

void TZarnEditForm::formSave()
{
    cxPageControl1_->setCurrentIndex(0);
    SaveForm(false);
    // With real-time validation FrameModified already keeps the list current; without it, saving
    // is a point where the list is brought up to date.
    if (editFrame_ && !realTimeValidation())
        ShowValidationList(editFrame_->Findings());
}

// The steps run in a fixed order: values that cannot be filed, support for online filing, the
// frame's own check, the user's consent, saving, and then the filing itself. Each refusal returns
// at once, so the later steps are not started.
void TZarnEditForm::formSubmit()
{
    if (!editFrame_ || !formType_)
        return;
    const QString caption = QStringLiteral("报表提交");
    // Whatever refuses the filing is said before anything is asked or saved,
    // as the export does: a question answered 是 must lead somewhere.
    editFrame_->FinishCellEdit();
    // An empty text means that there is nothing to refuse; otherwise the text is shown to the user
    // as it is.
    if (const QString refusal = editFrame_->UnfileableValues(); !refusal.isEmpty()) {
        ZarnMessageBox::Show(this, refusal, caption, ZarnMessageBox::Icon::Error);
        return;
    }
    if (!formType_->HasOnlineSubmit()) {
        ZarnMessageBox::Show(this, QStringLiteral("该报表不支持联网申报！"), QStringLiteral("提示信息"),
                             ZarnMessageBox::Icon::Information);
        return;
    }
    if (!editFrame_->CheckSubmitBeforeAsking()) {
        // The frame pointer is tested again after the check, so findings are read only from a
        // frame that is still there.
        if (editFrame_)
            ShowValidationList(editFrame_->Findings());
        return;
    }
    if (ZarnMessageBox::Show(this, QStringLiteral("您确定对该报表进行联网申报吗？"), caption,
                             ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // If confirmSaved returns false the filing ends here, before anything is submitted.
    if (!confirmSaved(caption))
        return;
    // The package carries the form-data XML alone: the workbook, with the
    // template's own sheets, is not the back end's to keep.
    editFrame_->SubmitForm(false);
    // A frame that can no longer submit loses the same three switches that afterLoad sets: filing,
    // the import action and the import menu entry.
    if (editFrame_ && !editFrame_->CanSubmit()) {
        Action("actFormSubmit")->setEnabled(false);
        Action("actImportXMLData")->setEnabled(false);
        lnkImportXml_->setEnabled(false);
    }
}

// --- closing -----------------------------------------------------------------

bool TZarnEditForm::FormCloseQuery()
{
    // The open cell editor is finished before Modified() is read; otherwise an entry typed last
    // could be lost without a question.
    if (editFrame_)
        editFrame_->FinishCellEdit();
    if (editFrame_ && editFrame_->Modified() && SaveButtonShown()) {
        const auto answer = ZarnMessageBox::Show(this, QStringLiteral("报表已修改，是否需要保存？"),
                                                 QStringLiteral("报表关闭"), ZarnMessageBox::Icon::Question,
                                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // A save that fails keeps the window and its changes.
        if (answer == QMessageBox::Yes) {
            if (!guarded([this] { SaveForm(false); }))
                return false;
        } else if (answer != QMessageBox::No) {
            // Cancel, like any answer other than 是 or 否, keeps the window open with its changes.
            return false;
        }
    }
    // Deactivated only when closing is settled, so a cancelled close leaves the frame working.
    if (editFrame_ && editFrame_->Active())
        editFrame_->SetActive(false);
    TFormFindDialog::CloseFor(this);
    return true;
}

// Called from closeEvent and again from the destructor, so each step has to cope with a missing
// frame and with objects already reset.
void TZarnEditForm::FormClose()
{
    if (editFrame_) {
        if (editFrame_->Active())
            editFrame_->SetActive(false);
        editFrame_->setParent(nullptr);
        // Deleted here and not left to a parent widget, because the frame points to formMD_ and
        // formType_, which are reset right after.
        delete editFrame_.data();
    }
    formMD_.reset();
    formType_.reset();
    if (lvValidations_)
        lvValidations_->clear();
    PrintFormats.clear();
    ClearPrintQueue();
}

// Goes through close() so that closeEvent can ask about unsaved changes. closeEvent does not call
// reject, so the two do not loop.
void TZarnEditForm::reject()
{
    close();
}

void TZarnEditForm::keyPressEvent(QKeyEvent* event)
{
    // Escape belongs to the cell editors; it never closes the form.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepting the event keeps it from travelling on to the base class or a parent. Escape
        // together with a modifier key is passed to the base class below.
        event->accept();
        return;
    }
    TZarnCustomForm::keyPressEvent(event);
}

void TZarnEditForm::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Runs only after FormCloseQuery has agreed, since it destroys the frame. A window closed this
    // way needs a new frame from SetEditFrame before it can load a form again.
    FormClose();
    event->accept();
}
