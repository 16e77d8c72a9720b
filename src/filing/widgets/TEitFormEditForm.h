#pragma once

#include "EitFormNavigation.h"
#include "TZarnCustomForm.h"
#include "TZarnFormMD.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TZarnEditForm;
class TZarnEditFrame;

// The attestation main window (TTaxEitMainForm), set by it whenever it is
// shown. The navigator's full-screen toggle collapses its top splitter
// "splTop" together with its own.
inline QPointer<QWidget> TaxEitMainWindow;

// The window in which the income-tax variant works on the forms of one
// taxpayer account: a year box and a bar of eight groups on the left (the
// account's income-tax forms of the year and the open form's sheets, as a
// tree for annual returns), the form editor on the right.
//
// A host, in this order: creates the navigator (in a tab page, or in a
// TEitFormEditFrame through SetEditForm), sets AccountID, creates a
// TZarnEditForm and hands it over with SetEditForm, attaches the editing
// frame to that editor (TZarnEditForm::SetEditFrame), sets CurrentFormID and
// the editor's IsNewForm (true only right after the new-form wizard), then
// calls ShowEditor (directly, or by activating the frame).
class TEitFormEditForm : public TZarnCustomForm {
    Q_OBJECT
public:
    explicit TEitFormEditForm(QWidget* parent = nullptr);
    ~TEitFormEditForm() override;

    // The account whose forms the navigator shows.
    QString AccountID;
    // The form the navigator treats as current; -1 for none.
    qint32 CurrentFormID = -1;

    // Takes `editor` as the embedded editor: a borderless child filling the
    // client panel, owned by the navigator. Null is ignored.
    void SetEditForm(TZarnEditForm* editor);
    TZarnEditForm* EditForm() const;
    QWidget* pnlClient() const { return pnlClient_; }

    // True when the navigator works on `accountId`'s forms (the hosts refuse
    // commands that change an account's data while one does).
    bool ShowsAccount(const QString& accountId) const;

    // Loads the current form, shows the window, fills the year box and builds
    // the navigator for the current form's year.
    void ShowEditor();
    // Makes `formId` the editor's form (a new annual return is filled from
    // the account's initial-data file first).
    void LoadForm(qint32 formId);
    void UpdateCaption();
    // Fills a never-saved annual return from the account's initData.xml; a
    // missing or unreadable file or a blank value leaves the cells alone.
    void ApplyInitialData();
    // The declaration files of the return set, plain XML, into one folder.
    void ExportDeclarationFiles();
    void ResetGroupTags();
    // The embedded editor's close question; false when the user cancels.
    bool EditorCloseQuery();
    void ToggleFullScreen();
    // After a form of the account was deleted elsewhere: the year box and
    // the bar are read again when they listed it.
    void FormDeletedElsewhere(qint32 formId);
    // After a form was added to the account elsewhere: the year box and the
    // bar are read again when the navigator would list it; the year shown
    // and the form open stay.
    void FormAddedElsewhere(qint32 formId, const QString& accountId);

    // The year box's years, selection and the bar, for hosts and tests.
    QComboBox* cbbFormItems() const { return cbbFormItems_; }
    QWidget* nbMain() const { return nbMain_; }
    QSplitter* splLeft() const { return splLeft_; }
    QTreeWidget* SheetTree() const { return tvSheets_; }
    // The list of a list or sheet-item group; null for the tree group.
    QListWidget* GroupList(eitnav::NavGroup group) const;
    // The form a group stands for (one-form groups), -1 for none.
    qint32 GroupTag(eitnav::NavGroup group) const;
    bool GroupShown(eitnav::NavGroup group) const;
    bool GroupExpanded(eitnav::NavGroup group) const;
    // The group whose page the bar shows.
    eitnav::NavGroup ActiveGroup() const;

    // The clicks of the bar, as the user makes them.
    void SheetTreeClick(QTreeWidgetItem* node);
    void SheetItemClick(QListWidgetItem* item);
    void FormItemClick(QListWidgetItem* item);

signals:
    // The caption changed (hosts that show it elsewhere follow it).
    void captionChanged(const QString& caption);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Group {
        eitnav::NavGroup Kind = eitnav::NavGroup::None;
        QToolButton* Header = nullptr;
        QWidget* Page = nullptr;
        QListWidget* List = nullptr;  // null for the tree group
        qint32 Tag = -1;
    };

    void buildBar();
    void buildTreeMenu();
    Group& group(eitnav::NavGroup kind);
    const Group* findGroup(eitnav::NavGroup kind) const;
    void setExpanded(Group& g, bool expanded);

    void FillYearList();
    void cbbFormItemsPropertiesChange();
    void BuildNavigator(int year);
    void ClearOtherGroups(bool keepCurrent);
    bool PrepareFormGroup(Group& g, qint32 formId);
    void ExpandFormGroup(Group& g);
    void BuildSheetTree(Group& g);
    void BuildSheetItems(Group& g);
    Group* FindGroupByTag(qint32 formId);
    void nbgNDExpanded(Group& g);
    QListWidgetItem* AddNavItem(const QString& caption, qint32 formId, bool formItem, Group& g);
    void HighlightItem(QListWidgetItem* item);
    void HighlightActiveSheetItem();
    void SelectActiveSheetNode();
    void AddSheetTreeNode(int position, const QString& caption);
    void OnEditorSheetChanged();
    void OnEditorSheetAdded(int position, const QString& caption);
    void OnEditorFormReloaded();
    void hookEditor();
    void forgetNewFlagUnlessFor(qint32 formId);
    // The writes ApplyInitialData made.
    int applyInitialData();
    void setGroupShown(Group& g, bool shown);
    void activateGroup(Group& g);
    void headerClicked(Group& g);
    // Switches the editor to `formId` (saving a modified form silently).
    void switchEditorForm(qint32 formId);
    // True, with the editor that holds `formId` brought to the front, when
    // another editor than this navigator's holds it.
    bool heldElsewhere(qint32 formId);
    // The year box's year of the form, 0 when the box does not list it.
    int yearOf(qint32 formId) const;
    void selectSheetPosition(int position);
    void setCaptionOnHost(const QString& caption);
    bool editorShowsCurrentForm() const;
    bool editorShowsForm(qint32 formId) const;
    // After a year switch that could not leave the form held: the year box
    // and the bar go back to that form's year.
    void backToHeldYear();
    // True, with `news` run once the navigator is done, while it loads a form
    // or rebuilds itself.
    bool deferredWhileBusy(const std::function<void()>& news);
    // Counts the loads and rebuilds under way (they nest).
    struct Busy {
        explicit Busy(int& count) : count_(count) { ++count_; }
        ~Busy() { --count_; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
        int& count_;
    };
    TZarnEditFrame* editFrame() const;
    // Runs `work`; an error is shown and gives false.
    bool guarded(const std::function<void()>& work);
    const QIcon& navIcon(int index);

    QPointer<TZarnEditForm> editForm_;
    QWidget* pnlLeft_;
    QWidget* pnlClient_;
    QSplitter* splLeft_;
    QComboBox* cbbFormItems_;
    QWidget* nbMain_;
    QTreeWidget* tvSheets_;
    QMenu* pmTvNode_;
    std::array<Group, 8> groups_;
    // The account's "TAX" forms by the year of their period start, in
    // ascending ID order, as the year box was filled.
    std::map<int, std::vector<TZarnFormListEntry>> yearForms_;
    // The bar's small images by index, made on first use.
    std::array<QIcon, 7> icons_;
    qint32 newFormId_ = -1;
    bool exportHooked_ = false;
    bool yearHooked_ = true;
    // A switch to a form held by another editor was refused.
    bool refused_ = false;
    eitnav::NavGroup activeGroup_ = eitnav::NavGroup::None;
    bool shownOnce_ = false;
    int busy_ = 0;
};
