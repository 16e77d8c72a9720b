/*
 * Shows an account's income-tax forms as a year box and a bar of groups beside one embedded
 * editor. FillYearList reads the forms by year, BuildNavigator lays one year out in the groups,
 * and a click goes to LoadForm or switchEditorForm, which save and close the old form before
 * opening the next. CurrentFormID, the editor's FormID and the group tags have to agree; a tag
 * names the form a sheet group stands for, -1 meaning none. While busy_ is up, news from other
 * windows waits; yearHooked_ mutes the year box, and refused_ tells that another editor holds the
 * form.
 */
#include "TEitFormEditForm.h"

#include "OpenFormEditors.h"
#include "OpenFormRecord.h"
#include "TZarnAccountHelper.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnFormHelper.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <map>
#include <set>

using eitnav::NavGroup;

namespace {

// Item data: the form ID ("tag"), whether a click switches forms, the
// small image (1 plain, 2 highlighted).
constexpr int kTagRole = Qt::UserRole;
constexpr int kFormItemRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
// Tree nodes: the stored position (sheet nodes only) and the image index.
constexpr int kNodeDataRole = Qt::UserRole;
constexpr int kNodeImageRole = Qt::UserRole + 1;

// The highlight style's font colour (red 88, green 138, blue 223).
const QColor kHighlightColor(88, 138, 223);

// The full-screen button's images: 9 full screen, 16 restore.
constexpr int kImageFullScreen = 9;
constexpr int kImageRestore = 16;

QIcon makeNavIcon(const QStyle* style, int index)
{
    // 1/2 folder and plain item, 3/5 sheet, 4/6 sheet that reads "0".
    switch (index) {
    case 1:
        return style->standardIcon(QStyle::SP_DirClosedIcon);
    case 2:
        return style->standardIcon(QStyle::SP_DirOpenIcon);
    case 3:
    case 5:
        return style->standardIcon(QStyle::SP_FileIcon);
    case 4:
    case 6:
        return style->standardIcon(QStyle::SP_FileDialogInfoView);
    default:
        return {};
    }
}

} // namespace

TEitFormEditForm::TEitFormEditForm(QWidget* parent) : TZarnCustomForm(parent)
{
    setObjectName(QStringLiteral("TEitFormEditForm"));
    setWindowTitle(QStringLiteral("表单编辑"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1280, 770);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splLeft_ = new QSplitter(Qt::Horizontal, this);
    splLeft_->setObjectName(QStringLiteral("splLeft"));
    layout->addWidget(splLeft_);

    pnlLeft_ = new QWidget(splLeft_);
    pnlLeft_->setObjectName(QStringLiteral("pnlLeft"));
    auto* left = new QVBoxLayout(pnlLeft_);
    left->setContentsMargins(2, 2, 2, 2);
    cbbFormItems_ = new QComboBox(pnlLeft_);
    cbbFormItems_->setObjectName(QStringLiteral("cbbFormItems"));
    left->addWidget(cbbFormItems_);
    // The signal also comes while the box is cleared and refilled. With yearHooked_ off those
    // changes are ignored, and the refilling code builds the bar once itself.
    connect(cbbFormItems_, &QComboBox::currentIndexChanged, this, [this] {
        if (yearHooked_)
            guarded([this] { cbbFormItemsPropertiesChange(); });
    });
    buildBar();
    auto* scroll = new QScrollArea(pnlLeft_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(nbMain_);
    left->addWidget(scroll, 1);

    pnlClient_ = new QWidget(splLeft_);
    pnlClient_->setObjectName(QStringLiteral("pnlClient"));
    auto* client = new QVBoxLayout(pnlClient_);
    client->setContentsMargins(0, 0, 0, 0);
    splLeft_->addWidget(pnlLeft_);
    splLeft_->addWidget(pnlClient_);
    splLeft_->setStretchFactor(1, 1);
    splLeft_->setSizes({220, 1060});
    // Has to follow buildBar, which makes the tree this menu works on.
    buildTreeMenu();
    // A form deleted in another window leaves the year box and the bar.
    connect(&OpenFormRecord::Instance(), &OpenFormRecord::formDeleted, this,
            [this](qint32 formId) { guarded([this, formId] { FormDeletedElsewhere(formId); }); });
    // A form added in another window joins them, once its creator has
    // written the whole row.
    connect(
        &OpenFormRecord::Instance(), &OpenFormRecord::formAdded, this,
        [this](qint32 formId, const QString& accountId) {
            guarded([this, formId, accountId] { FormAddedElsewhere(formId, accountId); });
        },
        Qt::QueuedConnection);
}

TEitFormEditForm::~TEitFormEditForm() = default;

// --- building ----------------------------------------------------------------

void TEitFormEditForm::buildBar()
{
    // Made without a parent; the scroll area takes ownership when the constructor hands the bar to
    // it.
    nbMain_ = new QWidget;
    nbMain_->setObjectName(QStringLiteral("nbMain"));
    auto* bar = new QVBoxLayout(nbMain_);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(1);
    for (int i = 0; i < eitnav::kGroupCount; ++i) {
        // A group sits at the index of its NavGroup value. group() and findGroup() find it by that
        // number, so the order must not change.
        Group& g = groups_[std::size_t(i)];
        g.Kind = NavGroup(i);
        g.Header = new QToolButton(nbMain_);
        g.Header->setObjectName(eitnav::GroupObjectName(g.Kind));
        g.Header->setText(eitnav::GroupCaption(g.Kind));
        g.Header->setToolButtonStyle(Qt::ToolButtonTextOnly);
        g.Header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont font = g.Header->font();
        font.setBold(true);
        g.Header->setFont(font);
        bar->addWidget(g.Header);
        // A tree group leaves its List null, and later code tells tree from list by that. The tree
        // itself is the single member tvSheets_, so there is room for one tree group.
        if (eitnav::IsTreeGroup(g.Kind)) {
            tvSheets_ = new QTreeWidget(nbMain_);
            tvSheets_->setObjectName(QStringLiteral("tvSheets"));
            tvSheets_->setHeaderHidden(true);
            tvSheets_->setContextMenuPolicy(Qt::CustomContextMenu);
            tvSheets_->setMinimumHeight(380);
            connect(tvSheets_, &QTreeWidget::itemClicked, this,
                    [this](QTreeWidgetItem* node) { guarded([this, node] { SheetTreeClick(node); }); });
            g.Page = tvSheets_;
        } else {
            g.List = new QListWidget(nbMain_);
            g.List->setObjectName(eitnav::GroupObjectName(g.Kind) + QStringLiteral("Items"));
            g.List->setFrameShape(QFrame::NoFrame);
            g.List->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
            connect(g.List, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
                guarded([this, item] {
                    // The item carries the meaning of its click: true switches the editor to
                    // another form, false selects a sheet of the form its group stands for.
                    if (item->data(kFormItemRole).toBool())
                        FormItemClick(item);
                    else
                        SheetItemClick(item);
                });
            });
            g.Page = g.List;
        }
        bar->addWidget(g.Page);
        g.Page->hide();
        const NavGroup kind = g.Kind;
        connect(g.Header, &QToolButton::clicked, this, [this, kind] { guarded([this, kind] { headerClicked(group(kind)); }); });
    }
    bar->addStretch(1);
}

void TEitFormEditForm::buildTreeMenu()
{
    pmTvNode_ = new QMenu(this);
    pmTvNode_->setObjectName(QStringLiteral("pmTvNode"));
    auto add = [this](const char* name, const QString& caption, const std::function<void()>& work) {
        QAction* action = pmTvNode_->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, work);
    };
    add("pmItemExp", QStringLiteral("全部展开"), [this] { tvSheets_->expandAll(); });
    add("pmItemCollapse", QStringLiteral("全部收缩"), [this] { tvSheets_->collapseAll(); });
    add("pmItemExpNode", QStringLiteral("展开当前节点"), [this] {
        if (QTreeWidgetItem* node = tvSheets_->currentItem())
            tvSheets_->expandRecursively(tvSheets_->indexFromItem(node));
    });
    add("pmItemColNode", QStringLiteral("收缩当前节点"), [this] {
        if (QTreeWidgetItem* node = tvSheets_->currentItem())
            node->setExpanded(false);
    });
    connect(tvSheets_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu belongs to the tree of the active group only.
        if (ActiveGroup() != NavGroup::ND)
            return;
        pmTvNode_->popup(tvSheets_->viewport()->mapToGlobal(at));
    });
}

bool TEitFormEditForm::guarded(const std::function<void()>& work)
{
    // Work started by a signal runs in here because an exception must not travel out of a slot
    // into Qt's event loop.
    return TZarnEditForm::RunReported(this, work);
}

const QIcon& TEitFormEditForm::navIcon(int index)
{
    // A style's icon is read from its image files each time it is asked for;
    // a tree of a dozen sheets would read them a dozen times.
    static const QIcon none;
    if (index < 0 || std::size_t(index) >= icons_.size())
        return none;
    QIcon& icon = icons_[std::size_t(index)];
    // Filled on first use. An index makeNavIcon has no picture for stays null and is simply asked
    // for again.
    if (icon.isNull())
        icon = makeNavIcon(style(), index);
    return icon;
}

// --- groups ------------------------------------------------------------------

TEitFormEditForm::Group& TEitFormEditForm::group(NavGroup kind)
{
    // Checks no range, unlike findGroup, so the kind must be a real group; BuildNavigator skips
    // NavGroup::None before it calls this.
    return groups_[std::size_t(kind)];
}

const TEitFormEditForm::Group* TEitFormEditForm::findGroup(NavGroup kind) const
{
    const int i = int(kind);
    return i >= 0 && i < eitnav::kGroupCount ? &groups_[std::size_t(i)] : nullptr;
}

QListWidget* TEitFormEditForm::GroupList(NavGroup kind) const
{
    const Group* g = findGroup(kind);
    return g ? g->List : nullptr;
}

qint32 TEitFormEditForm::GroupTag(NavGroup kind) const
{
    const Group* g = findGroup(kind);
    return g ? g->Tag : -1;
}

bool TEitFormEditForm::GroupShown(NavGroup kind) const
{
    const Group* g = findGroup(kind);
    // Asks isHidden rather than isVisible, so that the answer does not depend on the window itself
    // being on screen.
    return g && !g->Header->isHidden();
}

bool TEitFormEditForm::GroupExpanded(NavGroup kind) const
{
    const Group* g = findGroup(kind);
    return g && !g->Header->isHidden() && !g->Page->isHidden();
}

NavGroup TEitFormEditForm::ActiveGroup() const
{
    return activeGroup_;
}

// Hiding a group folds its page as well. Showing it brings back the header alone; the page needs
// setExpanded.
void TEitFormEditForm::setGroupShown(Group& g, bool shown)
{
    g.Header->setVisible(shown);
    if (!shown)
        g.Page->hide();
}

void TEitFormEditForm::setExpanded(Group& g, bool expanded)
{
    // A page is not opened under a hidden header, so setGroupShown has to come before this call,
    // as it does in ExpandFormGroup.
    g.Page->setVisible(expanded && !g.Header->isHidden());
}

void TEitFormEditForm::activateGroup(Group& g)
{
    activeGroup_ = g.Kind;
    setExpanded(g, true);
}

void TEitFormEditForm::headerClicked(Group& g)
{
    const bool expand = g.Page->isHidden();
    setExpanded(g, expand);
    // Folding a group changes neither the active group nor the form in the editor. Opening a sheet
    // group may switch the editor to that group's form.
    if (!expand)
        return;
    activeGroup_ = g.Kind;
    if (!eitnav::IsListGroup(g.Kind))
        nbgNDExpanded(g);
}

TEitFormEditForm::Group* TEitFormEditForm::FindGroupByTag(qint32 formId)
{
    // List groups are passed over, since their items stand for forms of their own and the group
    // has no single one. The result is null when the form sits in a list group. Pass a real ID: -1
    // would match the first sheet group that stands for nothing.
    for (Group& g : groups_)
        if (!eitnav::IsListGroup(g.Kind) && g.Tag == formId)
            return &g;
    return nullptr;
}

void TEitFormEditForm::ResetGroupTags()
{
    for (Group& g : groups_) {
        // The group of the current form keeps its tags. The test for above zero matters when
        // CurrentFormID is itself -1, which would otherwise match the groups that stand for
        // nothing.
        if (g.Tag == CurrentFormID && g.Tag > 0)
            continue;
        g.Tag = -1;
        // SheetItemClick ignores a tag below 1, so the items left in the list stop reacting until
        // they are built again.
        if (g.List)
            for (int i = 0; i < g.List->count(); ++i)
                g.List->item(i)->setData(kTagRole, -1);
    }
}

void TEitFormEditForm::ClearOtherGroups(bool keepCurrent)
{
    for (Group& g : groups_) {
        // With keepCurrent the current form's group keeps its tag, and PrepareFormGroup then will
        // not give it to another form of the same kind. Without it every group is emptied.
        if (keepCurrent && g.Tag == CurrentFormID && g.Tag > 0)
            continue;
        if (g.List)
            g.List->clear();
        else
            tvSheets_->clear();
        g.Tag = -1;
    }
}

// --- host side ---------------------------------------------------------------

void TEitFormEditForm::SetEditForm(TZarnEditForm* editor)
{
    if (!editor || editor == editForm_)
        return;
    editForm_ = editor;
    // Another editor brings its own actions, so the once-only work starts over: hookEditor takes
    // its export action and showEvent sets up its full-screen button.
    exportHooked_ = false;
    shownOnce_ = false;
    // A child without frame or caption, filling the client panel.
    editor->setParent(pnlClient_, Qt::Widget);
    editor->setWindowState(Qt::WindowMaximized);
    editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pnlClient_->layout()->addWidget(editor);
}

TZarnEditForm* TEitFormEditForm::EditForm() const
{
    return editForm_;
}

bool TEitFormEditForm::ShowsAccount(const QString& accountId) const
{
    // An empty account matches nothing, not even a navigator that has no account yet.
    return !accountId.isEmpty() && AccountID == accountId;
}

TZarnEditFrame* TEitFormEditForm::editFrame() const
{
    return editForm_ ? editForm_->EditFrame() : nullptr;
}

bool TEitFormEditForm::editorShowsCurrentForm() const
{
    return editorShowsForm(CurrentFormID);
}

bool TEitFormEditForm::editorShowsForm(qint32 formId) const
{
    TZarnEditFrame* frame = editFrame();
    // The ID alone proves nothing, since it is set before OpenForm has loaded the form; the frame
    // has to report itself loaded too.
    return editForm_ && frame && frame->Loaded() && editForm_->FormID == formId;
}

bool TEitFormEditForm::EditorCloseQuery()
{
    // Without an editor there is nothing to ask, and closing is allowed.
    return !editForm_ || editForm_->FormCloseQuery();
}

void TEitFormEditForm::ShowEditor()
{
    const Busy busy(busy_);
    // Loaded first, so that BuildNavigator finds the editor already showing the current form and
    // does not load it again. With no form chosen this call does nothing; FillYearList then picks
    // the first form and BuildNavigator loads it.
    LoadForm(CurrentFormID);
    show();
    ResetGroupTags();
    yearHooked_ = false;
    try {
        FillYearList();
        cbbFormItemsPropertiesChange();
    } catch (...) {
        // Switched on again on both ways out; left off, the year box would no longer react to the
        // user.
        yearHooked_ = true;
        throw;
    }
    yearHooked_ = true;
}

void TEitFormEditForm::showEvent(QShowEvent* event)
{
    TZarnCustomForm::showEvent(event);
    if (!editForm_)
        return;
    if (!shownOnce_) {
        shownOnce_ = true;
        if (QAction* fullScreen = editForm_->findChild<QAction*>(QStringLiteral("actFullScreen"))) {
            fullScreen->setProperty("imageIndex", kImageFullScreen);
            fullScreen->setText(QStringLiteral("全屏"));
            connect(fullScreen, &QAction::triggered, this, [this] { ToggleFullScreen(); });
            if (QAction* link = editForm_->findChild<QAction*>(QStringLiteral("btnFullScreenLink")))
                link->setVisible(true);
        }
    }
    if (QAction* headers = editForm_->findChild<QAction*>(QStringLiteral("actShowHeaders")))
        headers->setChecked(true);
    // After the editor's own first sizing of its lower pages.
    QTimer::singleShot(0, this, [editor = editForm_] {
        if (editor)
            editor->splFormBeforeClose();
    });
}

void TEitFormEditForm::ToggleFullScreen()
{
    if (!editForm_)
        return;
    QAction* button = editForm_->findChild<QAction*>(QStringLiteral("actFullScreen"));
    if (!button)
        return;
    // The main window may be missing or have no such splitter; collapse then skips the null
    // pointer and the navigator's own splitter still folds.
    QSplitter* top = TaxEitMainWindow ? TaxEitMainWindow->findChild<QSplitter*>(QStringLiteral("splTop")) : nullptr;
    const auto collapse = [](QSplitter* splitter, bool closed) {
        if (!splitter)
            return;
        // The first pane is the one that folds away; its size comes back.
        QList<int> sizes = splitter->sizes();
        if (sizes.size() < 2)
            return;
        // Panes of 220 and 1060 become 0 and 1280, with 220 kept in the openSize property;
        // restoring gives 220 and 1060 again. Without a kept size 220 is used, and the lower limit
        // of 0 covers a window that has become narrower than the first pane.
        const int total = sizes[0] + sizes[1];
        if (closed) {
            splitter->setProperty("openSize", sizes[0]);
            splitter->setSizes({0, total});
        } else {
            const int open = splitter->property("openSize").isValid() ? splitter->property("openSize").toInt() : 220;
            splitter->setSizes({open, std::max(0, total - open)});
        }
    };
    // The image number on the button is the only record of the state: 9 means that the next click
    // goes to full screen, anything else that it restores.
    const bool goFull = button->property("imageIndex").toInt() == kImageFullScreen;
    button->setText(goFull ? QStringLiteral("还原") : QStringLiteral("全屏"));
    button->setProperty("imageIndex", goFull ? kImageRestore : kImageFullScreen);
    button->setIcon(style()->standardIcon(goFull ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton));
    collapse(top, goFull);
    collapse(splLeft_, goFull);
}

// --- loading -----------------------------------------------------------------

bool TEitFormEditForm::heldElsewhere(qint32 formId)
{
    // Another editor (the other working-paper window's, the docked one's)
    // holds the form: that editor comes to the front and this one keeps its
    // own form, so the form never has two writers.
    TZarnEditFrame* other = OpenFormEditors::FindOpenEditor(formId, editFrame());
    if (!other)
        return false;
    // The loading methods return nothing, so this flag carries the refusal up to BuildNavigator
    // and cbbFormItemsPropertiesChange. Click handlers compare the editor's FormID instead.
    refused_ = true;
    OpenFormEditors::BringToFront(other);
    return true;
}

// Searches the list as it was last read; 0 means the form is not in it. The notices from other
// windows rely on this: a deleted form must still be known here, an added one must not be.
int TEitFormEditForm::yearOf(qint32 formId) const
{
    for (const auto& [year, forms] : yearForms_)
        for (const TZarnFormListEntry& form : forms)
            if (form.ID == formId)
                return year;
    return 0;
}

bool TEitFormEditForm::deferredWhileBusy(const std::function<void()>& news)
{
    // News of another window arrives through the event loop, which a load
    // runs too: acted on there, it would rebuild the bar around the form
    // being left and load that one again. It waits until the load is done.
    if (busy_ == 0)
        return false;
    // The retry calls the same method, which comes back here and waits once more if a load is
    // still running. A caller that gets true must return at once.
    QTimer::singleShot(0, this, [this, news] { guarded(news); });
    return true;
}

void TEitFormEditForm::FormDeletedElsewhere(qint32 formId)
{
    if (deferredWhileBusy([this, formId] { FormDeletedElsewhere(formId); }))
        return;
    if (!editForm_ || !yearOf(formId))
        return;
    const Busy busy(busy_);
    // The year box and the bar are read again around the form shown now.
    const bool hooked = yearHooked_;
    // The state found is put back afterwards instead of plain true, so that a box muted by an
    // outer call stays muted. The bar is built by the explicit call at the end.
    yearHooked_ = false;
    ResetGroupTags();
    try {
        FillYearList();
    } catch (...) {
        yearHooked_ = hooked;
        throw;
    }
    yearHooked_ = hooked;
    cbbFormItemsPropertiesChange();
}

void TEitFormEditForm::FormAddedElsewhere(qint32 formId, const QString& accountId)
{
    if (deferredWhileBusy([this, formId, accountId] { FormAddedElsewhere(formId, accountId); }))
        return;
    TZarnEditFrame* frame = editFrame();
    if (!editForm_ || !frame || !ShowsAccount(accountId) || yearOf(formId))
        return;
    const Busy busy(busy_);
    // Only a form the bar would list (the account's income-tax forms).
    bool listed = false;
    for (const TZarnFormListEntry& form :
         frame->Context().Forms->GetFormListByCategory(AccountID, QStringLiteral("TAX"), QString()))
        listed = listed || form.ID == formId;
    if (!listed)
        return;
    // Noted before FillYearList, which empties the box and selects the current form's year.
    const QVariant shownYear = cbbFormItems_->currentData();
    const bool hooked = yearHooked_;
    yearHooked_ = false;
    ResetGroupTags();
    try {
        FillYearList();
        // The year the user looks at stays chosen.
        const int index = shownYear.isValid() ? cbbFormItems_->findData(shownYear) : -1;
        if (index >= 0)
            cbbFormItems_->setCurrentIndex(index);
    } catch (...) {
        yearHooked_ = hooked;
        throw;
    }
    yearHooked_ = hooked;
    cbbFormItemsPropertiesChange();
}

// Does nothing without an editor, for an ID of 0 or below, or for the form the editor already has.
// It reports no failure when another editor holds the form, so callers compare the editor's FormID
// with the ID they asked for.
void TEitFormEditForm::LoadForm(qint32 formId)
{
    if (!editForm_ || formId <= 0 || formId == editForm_->FormID)
        return;
    if (heldElsewhere(formId))
        return;
    const Busy busy(busy_);
    TZarnEditFrame* frame = editFrame();
    // Saved while the editor still carries the old ID. If the save throws, the editor's FormID has
    // not been touched and backToHeldYear can return to that form.
    if (frame && frame->Active() && frame->Modified())
        editForm_->SaveForm(true);
    if (QAction* submit = editForm_->findChild<QAction*>(QStringLiteral("btnFormSubmitLink")))
        submit->setVisible(false);
    editForm_->splFormBeforeClose();
    // The navigator lists the sheets; the editor's own list steps aside.
    if (QWidget* list = editForm_->findChild<QWidget*>(QStringLiteral("nbFormList")))
        list->hide();
    if (frame && frame->Active())
        frame->SetActive(false);
    // Must run before the IDs change and before IsNewForm is tested, or the new-form mark of the
    // previous form would count for this one.
    forgetNewFlagUnlessFor(formId);
    CurrentFormID = formId;
    editForm_->FormID = formId;
    if (!editForm_->IsNewForm && frame) {
        try {
            const TZarnFormMD form = frame->Context().Forms->GetFormMD(formId);
            // Equal creation and modification times are taken as the sign of a form not changed
            // since it was made, so it gets the initial data even without the wizard's flag.
            if (form.ID > 0 && form.CreateDate == form.ModifiedDate)
                editForm_->IsNewForm = true;
        } catch (const std::exception&) {
            // The form's records are read again by the editor, which reports.
        }
    }
    editForm_->OpenForm();
    hookEditor();
    if (editForm_->IsNewForm) {
        newFormId_ = formId;
        frame = editFrame();
        // The form is marked as modified and saved only if the initial data filled something in.
        if (applyInitialData() > 0 && frame) {
            frame->SetModified(true);
            editForm_->SaveForm(true);
        }
    }
    UpdateCaption();
}

void TEitFormEditForm::forgetNewFlagUnlessFor(qint32 formId)
{
    // The flag describes the form the wizard has just made; carried over to
    // another form it would fill that form with the initial data again.
    if (editForm_ && editForm_->IsNewForm && newFormId_ > 0 && newFormId_ != formId)
        editForm_->IsNewForm = false;
}

void TEitFormEditForm::hookEditor()
{
    editForm_->OnSheetChanged = [this](QObject*) { guarded([this] { OnEditorSheetChanged(); }); };
    editForm_->OnSheetCopyAdded = [this](QObject*, int position, const QString& caption) {
        guarded([this, position, caption] { OnEditorSheetAdded(position, caption); });
    };
    editForm_->OnReloaded = [this](QObject*) { guarded([this] { OnEditorFormReloaded(); }); };
    // The handlers above are plain assignments and may be repeated after each load. A connection
    // would add up and export once per load, so it is made once per editor.
    if (exportHooked_)
        return;
    if (QAction* exportXml = editForm_->Action("actExportAsXML")) {
        // The navigator's export replaces the editor's own.
        disconnect(exportXml, &QAction::triggered, nullptr, nullptr);
        // Comes after the disconnect, which drops every receiver of the signal and would take this
        // one with it.
        connect(exportXml, &QAction::triggered, this, [this] { guarded([this] { ExportDeclarationFiles(); }); });
        exportHooked_ = true;
    }
}

// The shorter way between forms, for clicks on a form item or a group header. It saves and closes
// as LoadForm does, but fills in no initial data, sets no handlers and leaves the caption to the
// caller. Callers also make sure that the form is not the current one.
void TEitFormEditForm::switchEditorForm(qint32 formId)
{
    if (heldElsewhere(formId))
        return;
    const Busy busy(busy_);
    TZarnEditFrame* frame = editFrame();
    if (frame && frame->Active() && frame->Modified())
        editForm_->SaveForm(true);
    if (frame && frame->Active())
        frame->SetActive(false);
    forgetNewFlagUnlessFor(formId);
    editForm_->FormID = formId;
    CurrentFormID = formId;
    editForm_->OpenForm();
}

void TEitFormEditForm::FillYearList()
{
    for (Group& g : groups_) {
        if (g.List) {
            if (g.Kind != NavGroup::ND)
                g.List->clear();
        } else if (g.Tag != CurrentFormID || g.Tag <= 0) {
            tvSheets_->clear();
        }
    }
    cbbFormItems_->clear();
    yearForms_.clear();
    TZarnEditFrame* frame = editFrame();
    if (!frame)
        return;
    // What the bar shows of each form, with its type's name, in one read.
    std::vector<TZarnFormListEntry> forms =
        frame->Context().Forms->GetFormListByCategory(AccountID, QStringLiteral("TAX"), QString());
    // With no form chosen yet the first one listed is taken, so that the year box has a year to
    // open on.
    if (CurrentFormID < 1 && !forms.empty())
        CurrentFormID = forms.front().ID;
    std::set<int> years;
    int currentYear = 0;
    for (TZarnFormListEntry& form : forms) {
        // The start of the period decides the year: a form for January to December 2023 stands
        // under 2023, whenever it was filled in.
        const int year = form.BizDateBegin.year();
        years.insert(year);
        if (form.ID == CurrentFormID)
            currentYear = year;
        // The move empties the entry, so its year and ID are read before this.
        yearForms_[year].push_back(std::move(form));
    }
    // The years sort as the texts they are shown as; four digits sort alike.
    for (int year : years)
        cbbFormItems_->addItem(eitnav::YearItemText(year), year);
    // If the current form is not in the list, no year is selected, and
    // cbbFormItemsPropertiesChange then leaves at once.
    cbbFormItems_->setCurrentIndex(currentYear ? cbbFormItems_->findData(currentYear) : -1);
}

void TEitFormEditForm::cbbFormItemsPropertiesChange()
{
    if (cbbFormItems_->currentIndex() < 0)
        return;
    // Cleared before the build, so that a refusal seen afterwards belongs to this change of year
    // and not to an earlier click.
    refused_ = false;
    try {
        // Relies on the item's text starting with the four digits of the year: a text that begins
        // with 2023 builds that year.
        BuildNavigator(cbbFormItems_->currentText().left(4).toInt());
    } catch (...) {
        // The form held could not be left (a save refused): the box and
        // the bar go back to it, and the reason is told.
        refused_ = false;
        backToHeldYear();
        throw;
    }
    if (!refused_)
        return;
    // The year's return is held by another editor, now in front: this
    // navigator goes back to the year of the return it still shows.
    refused_ = false;
    backToHeldYear();
}

void TEitFormEditForm::backToHeldYear()
{
    // BuildNavigator may have left CurrentFormID at -1 when it failed, so the ID is taken back
    // from the editor, provided the form is really loaded there.
    if (editForm_ && editForm_->FormID > 0 && editorShowsForm(editForm_->FormID))
        CurrentFormID = editForm_->FormID;
    // A form missing from the list gives year 0; the box is then left without a choice and the bar
    // is not built again.
    const int own = yearOf(CurrentFormID);
    const int index = own ? cbbFormItems_->findData(own) : -1;
    const bool hooked = yearHooked_;
    yearHooked_ = false;
    cbbFormItems_->setCurrentIndex(index);
    yearHooked_ = hooked;
    if (index >= 0)
        BuildNavigator(own);
}

// Lays the year's forms out in the groups and then sees to it that the editor shows one of them.
// If the current form belongs to the year it stays; otherwise a fallback is loaded, which is the
// last tree-group form of the year or, without one, the first form listed. With a list form 11, a
// tree form 12 and a list form 13, the fallback goes from 11 to 12 and form 12 is loaded.
void TEitFormEditForm::BuildNavigator(int year)
{
    const auto yearIt = yearForms_.find(year);
    bool currentInYear = false;
    if (yearIt != yearForms_.end())
        for (const TZarnFormListEntry& form : yearIt->second)
            currentInYear = currentInYear || form.ID == CurrentFormID;
    // A group keeps standing for the current form only in the current
    // form's year; in another year every group starts afresh, so that the
    // annual-return group stands for that year's last return.
    ClearOtherGroups(currentInYear);
    TZarnEditFrame* frame = editFrame();
    if (!frame)
        return;
    bool found = false;
    qint32 fallback = -1;
    if (yearIt != yearForms_.end()) {
        for (const TZarnFormListEntry& form : yearIt->second) {
            if (form.ID == CurrentFormID)
                found = true;
            if (fallback == -1)
                fallback = form.ID;
            const NavGroup kind = eitnav::GroupForTypeName(form.TypeName);
            if (kind == NavGroup::None)
                continue;
            Group& g = group(kind);
            if (eitnav::IsListGroup(kind)) {
                setGroupShown(g, true);
                // A list is its own content: it opens with its first item.
                if (g.List->count() == 0)
                    setExpanded(g, true);
                // List groups carry the form's ID in each item and leave their own tag unset,
                // which AddNavItem uses to tell the two sorts of group apart.
                AddNavItem(eitnav::ItemCaption(form.TypeName, form.BizDateBegin), form.ID, true, g);
            } else {
                if (PrepareFormGroup(g, form.ID))
                    found = true;
                if (eitnav::IsTreeGroup(kind))
                    fallback = form.ID;
            }
        }
    }
    const qint32 shown = CurrentFormID;
    // The form belongs to the year but is not loaded. Setting CurrentFormID to -1 makes it differ
    // from the fallback, so the load below goes ahead: with form 7 the fallback is 7 and 7 is
    // compared with -1.
    if (found && !editorShowsCurrentForm()) {
        found = false;
        fallback = CurrentFormID;
        CurrentFormID = -1;
    } else if (found) {
        if (Group* g = FindGroupByTag(CurrentFormID))
            ExpandFormGroup(*g);
    }
    if (!found && fallback > 0 && fallback != CurrentFormID) {
        LoadForm(fallback);
        if (refused_) {
            // Held by another editor: this one still shows its own form.
            CurrentFormID = shown;
            return;
        }
        // There is no such group when the loaded form is an item of a list group; its entry has
        // already been added above.
        if (Group* g = FindGroupByTag(fallback))
            ExpandFormGroup(*g);
    }
}

bool TEitFormEditForm::PrepareFormGroup(Group& g, qint32 formId)
{
    setGroupShown(g, true);
    // One group stands for one form even if the year has several of its kind. The last one wins
    // unless the current form is among them: for forms 5, 6 and 7 the tag ends at 7, but with 6 as
    // the current form it stays at 6.
    if (g.Tag != CurrentFormID)
        g.Tag = formId;
    // Folded for each form, even after the current one has opened it; ExpandFormGroup opens the
    // right group at the end.
    setExpanded(g, false);
    if (formId == CurrentFormID) {
        setExpanded(g, true);
        return true;
    }
    return false;
}

void TEitFormEditForm::ExpandFormGroup(Group& g)
{
    if (eitnav::IsTreeGroup(g.Kind)) {
        BuildSheetTree(g);
        // A form without sheets has its group hidden here, and activateGroup then keeps the page
        // closed because the header is hidden.
        setGroupShown(g, tvSheets_->topLevelItemCount() > 0);
        activateGroup(g);
        return;
    }
    BuildSheetItems(g);
    setGroupShown(g, g.List->count() > 0);
    activateGroup(g);
}

void TEitFormEditForm::BuildSheetItems(Group& g)
{
    g.List->clear();
    TZarnEditFrame* frame = editFrame();
    if (!frame)
        return;
    const QStringList& captions = frame->SheetCaptions();
    // The row of an item equals the sheet's position among the visible sheets, which
    // SheetItemClick and HighlightActiveSheetItem rely on. The shorter of the two lists sets the
    // end.
    for (std::size_t p = 0; p < frame->VisibleSheets().size() && qsizetype(p) < captions.size(); ++p)
        AddNavItem(captions[qsizetype(p)], g.Tag, false, g);
}

void TEitFormEditForm::BuildSheetTree(Group& g)
{
    // SheetTreeClick reads from here which form the nodes belong to.
    tvSheets_->setProperty("tag", g.Tag);
    tvSheets_->clear();
    TZarnEditFrame* frame = editFrame();
    if (!frame || !frame->Template())
        return;
    const auto& controls = frame->Template()->SheetControls();
    const std::vector<int>& visible = frame->VisibleSheets();
    const QStringList& captions = frame->SheetCaptions();
    std::vector<eitnav::SheetTreeInput> inputs;
    std::vector<int> pages;
    // A position counts the visible sheets, while pages holds the sheet's number in the template:
    // with sheets 0, 2 and 5 visible, position 1 is sheet 2. A sheet without a control keeps an
    // empty path.
    for (std::size_t p = 0; p < visible.size(); ++p) {
        eitnav::SheetTreeInput input;
        input.Position = int(p);
        input.Caption = qsizetype(p) < captions.size() ? captions[qsizetype(p)] : QString();
        const int s = visible[p];
        if (s >= 0 && std::size_t(s) < controls.size() && controls[std::size_t(s)])
            input.Path = controls[std::size_t(s)]->L;
        inputs.push_back(input);
        pages.push_back(s);
    }
    // Repainting is off while the nodes are added, and both ways out switch it on again; otherwise
    // the tree would stay frozen.
    tvSheets_->setUpdatesEnabled(false);
    QTreeWidgetItem* first = nullptr;
    try {
        const std::vector<eitnav::SheetTreeNode> nodes = eitnav::BuildSheetTree(inputs);
        std::vector<QTreeWidgetItem*> items;
        items.reserve(nodes.size());
        const workbook::Workbook& book = frame->Book();
        for (const eitnav::SheetTreeNode& node : nodes) {
            // The nodes must come with parents ahead of their children, because the parent's item
            // is looked up among those already made.
            QTreeWidgetItem* item = node.Parent >= 0 ? new QTreeWidgetItem(items[std::size_t(node.Parent)])
                                                     : new QTreeWidgetItem(tvSheets_);
            item->setText(0, node.Text);
            int image = 1;
            if (!node.Folder) {
                item->setData(0, kNodeDataRole, node.Data);
                // Folders store no position, so a click on one selects no sheet. For a sheet node
                // the position leads through pages to the workbook sheet, and a first cell that
                // reads "0" gives it image 4 instead of 3.
                const int position = eitnav::NodeDataToPosition(node.Data);
                const int page = position >= 0 && std::size_t(position) < pages.size() ? pages[std::size_t(position)] : -1;
                const bool zero = page >= 0 && page < book.sheetCount() && book.displayText(page, 0, 0) == QLatin1String("0");
                image = zero ? 4 : 3;
                if (node.Data == -2)
                    first = item;
            }
            item->setData(0, kNodeImageRole, image);
            item->setIcon(0, navIcon(image));
            items.push_back(item);
        }
    } catch (...) {
        tvSheets_->setUpdatesEnabled(true);
        throw;
    }
    tvSheets_->setUpdatesEnabled(true);
    setGroupShown(g, tvSheets_->topLevelItemCount() > 0);
    // Making a node current does not raise itemClicked, so no form is loaded from here.
    if (first)
        tvSheets_->setCurrentItem(first);
}

void TEitFormEditForm::AddSheetTreeNode(int position, const QString& caption)
{
    // The added sheet goes to the end of the top level, outside the folders, until the tree is
    // next built. Its stored position lets clicks and SelectActiveSheetNode find it.
    auto* node = new QTreeWidgetItem(tvSheets_);
    node->setText(0, caption);
    node->setData(0, kNodeDataRole, eitnav::PositionToNodeData(position));
    node->setData(0, kNodeImageRole, 3);
    node->setIcon(0, navIcon(3));
    tvSheets_->setCurrentItem(node);
}

QListWidgetItem* TEitFormEditForm::AddNavItem(const QString& caption, qint32 formId, bool formItem, Group& g)
{
    auto* item = new QListWidgetItem(caption, g.List);
    item->setToolTip(caption);
    item->setData(kTagRole, formId);
    item->setData(kFormItemRole, formItem);
    item->setData(kImageRole, 1);
    item->setIcon(navIcon(1));
    if (formId == CurrentFormID) {
        TZarnEditFrame* frame = editFrame();
        const int active = frame ? frame->GetActiveSheetPosition() : -1;
        // In a sheet group the item is marked if its row is the active sheet's position. In a list
        // group, whose tag stays below 1, the item stands for the whole form and is marked for
        // being the current one.
        if ((g.Tag == CurrentFormID && g.List->row(item) == active) || g.Tag < 1)
            HighlightItem(item);
    }
    return item;
}

void TEitFormEditForm::HighlightItem(QListWidgetItem* item)
{
    // One item at most is marked across all the lists, so the search stops at the first one found.
    // A null item just takes the old mark away.
    for (Group& g : groups_) {
        if (!g.List)
            continue;
        bool reset = false;
        for (int i = 0; i < g.List->count(); ++i) {
            QListWidgetItem* other = g.List->item(i);
            if (other->data(kImageRole).toInt() != 2)
                continue;
            other->setData(kImageRole, 1);
            other->setIcon(navIcon(1));
            other->setFont(QFont());
            other->setForeground(QBrush());
            reset = true;
            break;
        }
        if (reset)
            break;
    }
    if (!item)
        return;
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
    item->setForeground(kHighlightColor);
    item->setData(kImageRole, 2);
    item->setIcon(navIcon(2));
}

// --- clicks ------------------------------------------------------------------

void TEitFormEditForm::selectSheetPosition(int position)
{
    if (editForm_ && position >= 0)
        editForm_->SelectSheet(position);
}

void TEitFormEditForm::SheetTreeClick(QTreeWidgetItem* node)
{
    const qint32 tag = tvSheets_->property("tag").isValid() ? tvSheets_->property("tag").toInt() : -1;
    if (tag <= 0 || !node || !node->data(0, kNodeDataRole).isValid())
        return;
    // Read before loading, because a reload can build the tree again and delete this node.
    const int position = eitnav::NodeDataToPosition(node->data(0, kNodeDataRole).toInt());
    LoadForm(tag);
    // The IDs differ if another editor holds the form; the position would then be applied to the
    // wrong form.
    if (editForm_ && editForm_->FormID == tag)
        selectSheetPosition(position);
}

void TEitFormEditForm::SheetItemClick(QListWidgetItem* item)
{
    if (!item)
        return;
    const qint32 tag = item->data(kTagRole).toInt();
    if (tag < 1)
        return;
    Group* g = FindGroupByTag(tag);
    // The row is also taken before the load, since a reload clears the list that owns the item.
    const int position = g && g->List ? g->List->row(item) : -1;
    LoadForm(tag);
    if (position >= 0 && editForm_ && editForm_->FormID == tag)
        selectSheetPosition(position);
}

void TEitFormEditForm::FormItemClick(QListWidgetItem* item)
{
    if (!item || !editForm_)
        return;
    const qint32 tag = item->data(kTagRole).toInt();
    if (tag == editForm_->FormID)
        return;
    // The item is still there afterwards: news from other windows, which would clear the lists,
    // waits while the switch runs.
    switchEditorForm(tag);
    if (editForm_->FormID != tag)
        return;  // held by another editor, now in front
    HighlightItem(item);
    UpdateCaption();
}

void TEitFormEditForm::nbgNDExpanded(Group& g)
{
    // Serves any sheet group whose header is opened, not just the tree. Nothing is switched if the
    // group already shows the current form or stands for none.
    if (g.Tag == CurrentFormID || g.Tag <= 0 || !editForm_)
        return;
    switchEditorForm(g.Tag);
    if (editForm_->FormID != g.Tag)
        return;  // held by another editor, now in front
    ExpandFormGroup(g);
    UpdateCaption();
}

// --- editor events -----------------------------------------------------------

void TEitFormEditForm::HighlightActiveSheetItem()
{
    // Finds nothing when the current form sits in a list group, so the mark on the form's own item
    // is left alone.
    Group* g = FindGroupByTag(CurrentFormID);
    TZarnEditFrame* frame = editFrame();
    if (!g || !g->List || !frame)
        return;
    const int position = frame->GetActiveSheetPosition();
    if (position >= 0 && position < g->List->count())
        HighlightItem(g->List->item(position));
}

void TEitFormEditForm::SelectActiveSheetNode()
{
    Group& g = group(NavGroup::ND);
    TZarnEditFrame* frame = editFrame();
    if (g.Tag != CurrentFormID || CurrentFormID <= 0 || !frame)
        return;
    const int position = frame->GetActiveSheetPosition();
    for (QTreeWidgetItemIterator it(tvSheets_); *it; ++it) {
        const QVariant data = (*it)->data(0, kNodeDataRole);
        // Folder nodes carry no position and are passed over; the search ends at the first node
        // with the active one.
        if (data.isValid() && eitnav::NodeDataToPosition(data.toInt()) == position) {
            tvSheets_->setCurrentItem(*it);
            return;
        }
    }
}

void TEitFormEditForm::OnEditorSheetChanged()
{
    // Both are called on each change of sheet; each one leaves by itself if the current form is
    // not in its sort of group.
    HighlightActiveSheetItem();
    SelectActiveSheetNode();
    if (editForm_)
        if (auto* pages = editForm_->findChild<QTabWidget*>(QStringLiteral("cxPageControl1")))
            pages->setCurrentIndex(0);
}

void TEitFormEditForm::OnEditorSheetAdded(int position, const QString& caption)
{
    // A form in a list group has no sheet entries in the bar, so an added sheet changes nothing
    // there.
    Group* g = FindGroupByTag(CurrentFormID);
    if (!g)
        return;
    if (eitnav::IsTreeGroup(g->Kind))
        AddSheetTreeNode(position, caption);
    else
        AddNavItem(caption, CurrentFormID, false, *g);
}

void TEitFormEditForm::OnEditorFormReloaded()
{
    // The entries are read from the frame's visible sheets, so after a reload they are built anew.
    if (Group* g = FindGroupByTag(CurrentFormID))
        ExpandFormGroup(*g);
    if (editForm_)
        editForm_->splFormBeforeClose();
}

// --- caption -----------------------------------------------------------------

void TEitFormEditForm::UpdateCaption()
{
    // Pending events run first and may change what the editor holds, so the frame, type and record
    // are fetched after this call.
    QCoreApplication::processEvents();
    TZarnEditFrame* frame = editFrame();
    if (!editForm_ || !frame)
        return;
    const TZarnFormType* type = editForm_->FormType();
    const TZarnFormMD* form = editForm_->FormMD();
    if (!type || !form)
        return;
    QString sbbh = form->SBBH;
    // The editor's record may be older than the row the wizard wrote.
    try {
        // The stored record is preferred; if reading it fails, the editor's own value stays and
        // the caption is still set.
        sbbh = frame->Context().Forms->GetFormMD(form->ID).SBBH;
    } catch (const std::exception&) {
    }
    const QString caption = eitnav::FormCaption(type->Description, sbbh, frame->Context().Accounts->GetFullName(AccountID));
    setCaptionOnHost(caption);
}

void TEitFormEditForm::setCaptionOnHost(const QString& caption)
{
    setWindowTitle(caption);
    // A tab page holding the navigator, or holding the frame that holds it,
    // shows the caption in its tab.
    for (QWidget* w = this; w; w = w->parentWidget()) {
        // A tab widget keeps its pages in an inner stack, so the tab widget is the grandparent of
        // a page. The climb ends at the first tab page found or at the top-level window, whichever
        // comes first.
        QWidget* stack = w->parentWidget();
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(w) >= 0) {
            tabs->setTabText(tabs->indexOf(w), caption);
            break;
        }
        if (w->isWindow()) {
            w->setWindowTitle(caption);
            break;
        }
    }
    emit captionChanged(caption);
}
