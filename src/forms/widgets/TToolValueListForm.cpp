/*
 * Offers the names and codes of a code table for one or several choices, with a filter and a box
 * to clear the cell instead. LoadCodes fetches the table into codes_ and fills the list;
 * SelectCurrent then marks what the cell already holds and must come second, since loading empties
 * the list. Filter changes store their texts and refill the list from codes_ through Reload.
 * btnOKClick leaves the outcome in chosenNames_, chosenCodes_ and clearCell_ and closes with mrOk.
 */
#include "TToolValueListForm.h"

#include "ModalResult.h"
#include "TZarnDictionaryQueryDialog.h"
#include "TZarnMiscHelper.h"
#include "ValuePickerResults.h"
#include "ZarnMessageBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kChoiceCaption = QStringLiteral("字典表选择");

// A filter of spaces alone counts as no filter.
bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}
} // namespace

TToolValueListForm::TToolValueListForm(TZarnMiscHelper& misc, QWidget* parent)
    : TZarnToolForm(parent), misc_(misc), edtFilter_(new QLineEdit(this)), btnFilterFind_(new QToolButton(this)),
      btnFilterClear_(new QToolButton(this)), btnQuery_(new QPushButton(QStringLiteral("查询"), this)),
      lvValues_(new QTreeWidget(this)),
      chkClear_(new QCheckBox(QStringLiteral("需要清除对应单元格数据,请选中此框"), this)),
      btnOK_(new QPushButton(QStringLiteral("确认"), this)), btnCancel_(new QPushButton(QStringLiteral("取消"), this))
{
    setWindowTitle(QStringLiteral("请选择"));
    edtFilter_->setObjectName(QStringLiteral("edtFilter"));
    btnFilterFind_->setObjectName(QStringLiteral("btnFilterFind"));
    btnFilterClear_->setObjectName(QStringLiteral("btnFilterClear"));
    btnQuery_->setObjectName(QStringLiteral("btnQuery"));
    lvValues_->setObjectName(QStringLiteral("lvValues"));
    chkClear_->setObjectName(QStringLiteral("chkClear"));
    btnOK_->setObjectName(QStringLiteral("btnOK"));
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));

    edtFilter_->setToolTip(QStringLiteral("请输入纳税人识别号或企业名称"));
    btnFilterFind_->setText(QStringLiteral("…"));
    btnFilterClear_->setText(QStringLiteral("×"));
    btnFilterClear_->setToolTip(QStringLiteral("清空输入"));
    btnFilterClear_->hide();
    btnQuery_->hide();
    // Enter typed in the filter field presses OK too.
    btnOK_->setDefault(true);

    lvValues_->setColumnCount(2);
    lvValues_->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("代码")});
    lvValues_->header()->resizeSection(0, 196);
    lvValues_->header()->resizeSection(1, 100);
    lvValues_->header()->setStretchLastSection(false);
    lvValues_->setRootIsDecorated(false);
    lvValues_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvValues_->setSelectionMode(QAbstractItemView::SingleSelection);
    lvValues_->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* label = new QLabel(QStringLiteral("查找："), this);
    label->setBuddy(edtFilter_);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(label);
    filterRow->addWidget(edtFilter_, 1);
    filterRow->addWidget(btnFilterFind_);
    filterRow->addWidget(btnFilterClear_);
    filterRow->addWidget(btnQuery_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnCancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(lvValues_, 1);
    layout->addWidget(chkClear_);
    layout->addLayout(buttons);

    // textEdited rather than key releases: text that arrives through the
    // input method has no key events of its own.
    connect(edtFilter_, &QLineEdit::textEdited, this, &TToolValueListForm::FilterEdited);
    connect(btnFilterClear_, &QToolButton::clicked, this, &TToolValueListForm::ClearFilter);
    connect(btnQuery_, &QPushButton::clicked, this, &TToolValueListForm::QueryFilter);
    // Taking the tick off the clear box also unticks all rows, so the choice starts afresh;
    // setting it leaves the rows alone.
    connect(chkClear_, &QCheckBox::toggled, this, [this](bool checked) {
        if (!checked)
            UntickAll();
    });
    connect(lvValues_, &QTreeWidget::itemDoubleClicked, this, [this] { btnOKClick(); });
    connect(btnOK_, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

// Serves two cases. With `refresh` false it starts a new use: it takes over codeWithName, resets
// the boxes and fetches the table if its name changed. With `refresh` true it only rebuilds the
// rows from codes_ under the current filters, ignoring tableName and codeWithName.
void TToolValueListForm::LoadCodes(const QString& tableName, bool multiple, bool codeWithName, bool refresh)
{
    clearCell_ = false;
    lvValues_->clear();
    multiple_ = multiple;
    if (!refresh) {
        codeWithName_ = codeWithName;
        // May trigger UntickAll, which finds no rows because the list was emptied above.
        chkClear_->setChecked(false);
        // A new use starts from the whole list, so the box must not show an
        // old filter that no longer applies.
        edtFilter_->clear();
        btnFilterClear_->hide();
        // tableName_ holds no value before the first load, so even an empty name counts as
        // different then. The same table asked for again is served from codes_ without another
        // fetch.
        if (tableName_ != tableName) {
            codes_ = misc_.GetCodeTable(tableName);
            tableName_ = tableName;
        }
    }
    // codeFilter_ and nameFilter_ can still hold texts from an earlier use, as clearing the edit
    // field does not touch them; a new use therefore has to bypass them.
    const bool all = !refresh || (isBlank(codeFilter_) && isBlank(nameFilter_));
    for (auto it = codes_.cbegin(); it != codes_.cend(); ++it) {
        const QString& code = it.key();
        const QString& name = it.value();
        // One matching filter is enough: with code filter "12" and name filter "ab", a row with
        // code 312 passes whatever its name. A blank filter is left out, since every text contains
        // the empty string. Matching is case-sensitive and finds the text anywhere.
        const bool passes = all || (!isBlank(codeFilter_) && code.contains(codeFilter_))
            || (!isBlank(nameFilter_) && name.contains(nameFilter_));
        if (!passes)
            continue;
        auto* item = new QTreeWidgetItem(lvValues_, {name, code});
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | (multiple_ ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
        // The check state is what makes Qt draw a check box, so rows for a single choice must not
        // get one.
        if (multiple_)
            item->setCheckState(0, Qt::Unchecked);
    }
}

// Marks the rows that match the cell's present text; a text that matches nothing changes nothing.
// In a multiple choice each piece ticks its own row, and the last match ends up as the current
// one.
void TToolValueListForm::SelectCurrent(const QString& cellText)
{
    if (cellText.isEmpty())
        return;
    // The clicked cell may be the name cell, the code cell or one cell
    // holding "code name": a row whose name is the text comes first, then
    // one whose code or whose "code name" is.
    const auto selectFirst = [this](const QString& text) {
        // Two full passes, so a name match far down the list beats a code match near its top. The
        // cell text "01 Trade" fails the name pass and then finds the row with code 01 and name
        // Trade. The unary plus turns both lambdas into function pointers of one type, which the
        // braced list needs.
        for (const auto& matches : {+[](const QTreeWidgetItem* item, const QString& t) { return item->text(0) == t; },
                                    +[](const QTreeWidgetItem* item, const QString& t) {
                                        return item->text(1) == t || item->text(1) + u' ' + item->text(0) == t;
                                    }}) {
            for (int i = 0; i < lvValues_->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = lvValues_->topLevelItem(i);
                if (!matches(item, text))
                    continue;
                if (multiple_)
                    item->setCheckState(0, Qt::Checked);
                // Making the row current also selects it, so in a single choice OK can follow at
                // once.
                lvValues_->setCurrentItem(item);
                lvValues_->scrollToItem(item);
                return;
            }
        }
    };
    if (multiple_) {
        for (const QString& piece : ValuePickerResults::SplitCellText(cellText))
            selectFirst(piece);
    } else {
        selectFirst(cellText);
    }
}

void TToolValueListForm::btnOKClick()
{
    // The clear box goes before any selected or ticked row. Unless the user answers Yes, the
    // dialog stays open and nothing is stored.
    if (chkClear_->isChecked()) {
        if (ZarnMessageBox::Show(this, QStringLiteral("确认要把单元格数据清空吗?"), kChoiceCaption,
                                 ZarnMessageBox::Icon::Warning, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes) {
            clearCell_ = true;
            done(mrOk);
        }
        return;
    }
    // Emptied before the checks, so an OK refused below does not leave the names and codes of an
    // earlier use behind.
    chosenNames_.clear();
    chosenCodes_.clear();
    ValuePickerResults::Choice choice;
    if (multiple_) {
        QList<ValuePickerResults::CodeEntry> ticked;
        for (int i = 0; i < lvValues_->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = lvValues_->topLevelItem(i);
            if (item->checkState(0) == Qt::Checked)
                ticked.append({item->text(0), item->text(1)});
        }
        // Having no ticks is not refused here, unlike a missing selection below; FromTicked gets
        // the empty list and its result decides.
        choice = ValuePickerResults::FromTicked(ticked);
    } else {
        const QList<QTreeWidgetItem*> selected = lvValues_->selectedItems();
        if (selected.isEmpty()) {
            ZarnMessageBox::Show(this, QStringLiteral("请先选选择一个项目"), kChoiceCaption,
                                 ZarnMessageBox::Icon::Information);
            return;
        }
        choice = ValuePickerResults::FromSelected({selected.first()->text(0), selected.first()->text(1)},
                                                  codeWithName_);
    }
    chosenNames_ = choice.Names;
    chosenCodes_ = choice.Codes;
    // A choice can itself ask for clearing, so callers should look at clearCell_ before using
    // names and codes.
    clearCell_ = choice.ClearCell;
    done(mrOk);
}

// The one typed text serves as both filters, so a row stays if either its code or its name
// contains it.
void TToolValueListForm::FilterEdited(const QString& text)
{
    btnFilterClear_->setVisible(!text.isEmpty());
    codeFilter_ = text;
    nameFilter_ = text;
    Reload();
}

void TToolValueListForm::ClearFilter()
{
    edtFilter_->clear();
    // Called by hand because QLineEdit emits textEdited only for the user's edits, not for
    // clear(); without it the list would stay filtered.
    FilterEdited(QString());
    edtFilter_->setFocus();
}

void TToolValueListForm::QueryFilter()
{
    // Made on first use and kept for later queries; as a child of this form it is deleted with it.
    if (!queryDialog_)
        queryDialog_ = new TZarnDictionaryQueryDialog(this);
    // Cancelling keeps the filters and the list as they are.
    if (queryDialog_->exec() != mrOk)
        return;
    codeFilter_ = queryDialog_->Code();
    nameFilter_ = queryDialog_->Name();
    Reload();
}

void TToolValueListForm::Reload()
{
    // The table name is passed only to complete the call; a refresh does not read it, so the empty
    // fallback fetches nothing.
    LoadCodes(tableName_.value_or(QString()), multiple_, codeWithName_, true);
}

void TToolValueListForm::UntickAll()
{
    // Rows of a single choice have no check state, and setting one would give them a check box.
    if (!multiple_)
        return;
    for (int i = 0; i < lvValues_->topLevelItemCount(); ++i)
        lvValues_->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

// Makes Escape end with mrCancel, like the cancel button, rather than with Qt's own rejected code.
void TToolValueListForm::reject()
{
    done(mrCancel);
}
