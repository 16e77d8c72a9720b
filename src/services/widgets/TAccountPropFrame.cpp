/*
 * Shows an account's properties as a two-column tree with one editor widget per property, and
 * converts between what the editors show and the text that is stored. The account helper supplies
 * categories, subcategories and definitions; LoadProperties turns them into a flat list of rows in
 * tree order, which the other methods walk. SetHelpers has to come first, then LoadProperties, and
 * SaveProperties after the user's edits. Editor signals recolour required rows and, for combo
 * boxes, run the row rules. Signal handlers hold references to rows, so editors are disconnected
 * before their rows go. CaptureState and RestoreState carry the raw editor contents over to a grid
 * with the same rows.
 */
#include "TAccountPropFrame.h"

#include "Figure.h"
#include "TZarnAccountHelper.h"
#include "TZarnException.h"
#include "TZarnMiscHelper.h"
#include "ZarnMessageBox.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Compared with the EditType of a property definition. A type not listed here gets a combo box
// when the definition names a code table, else a plain line edit.
enum EditTypes : qint16 {
    etCheckBox = 2,
    etRadioGroup = 3,
    etCurrency = 6,
    etCurrencyFormatted = 7,
    etDate = 8,
};

// The date editor shows this date as blank: it stands for "no value".
const QDate kNullDate(1900, 1, 1);
// Used for showing, writing and parsing dates alike. SetRowValue cuts stored text to 10
// characters, the length of this pattern, so a pattern of another length needs that cut changed
// with it.
const char* const kDateFormat = "yyyy-MM-dd";
// Dynamic property on a radio button that holds its key from the code table. makeEditor sets it;
// RowValue reads it and SetRowValue searches by it.
const char* const kCodeProperty = "zarnCode";

// Stored and imported figures may carry an exponent ("1e+20", written by
// older versions); what a user types may not.
constexpr Figure::Syntax kStoredFigure{false, true};
// What a user types as a figure, as every form cell takes it: "," between
// groups of three digits, no exponent.
constexpr Figure::Syntax kTypedFigure{true, false};
// An amount is kept to the cent.
constexpr int kAmountDecimals = 2;

bool isCurrency(qint16 editType)
{
    return editType == etCurrency || editType == etCurrencyFormatted;
}

// Must build the same dotted key as listKey in LoadProperties, so that a list filled by
// SaveProperties can be passed back in as `values`. Codes A and B with property C give "A.B.C",
// whereas the row's Name is "A_B_C".
QString valueKey(const TPropRow& row)
{
    return row.CategoryCode + QLatin1Char('.') + row.SubCategoryCode + QLatin1Char('.') + row.PropName;
}

} // namespace

TAccountPropFrame::TAccountPropFrame(QWidget* parent) : TZarnCustomFrame(parent), vgProps_(new QTreeWidget(pnlClient()))
{
    setObjectName(QStringLiteral("TAccountPropFrame"));
    vgProps_->setObjectName(QStringLiteral("vgProps"));
    vgProps_->setColumnCount(2);
    vgProps_->setHeaderHidden(true);
    vgProps_->header()->setStretchLastSection(true);
    vgProps_->setColumnWidth(0, 203);
    vgProps_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab is left to eventFilter, which moves from one enabled editor to the next instead of from
    // one tree cell to the next.
    vgProps_->setTabKeyNavigation(false);
    auto* layout = new QVBoxLayout(pnlClient());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(vgProps_);
    connect(vgProps_, &QTreeWidget::currentItemChanged, this, &TAccountPropFrame::vgPropsItemChanged);
}

// The rows are destroyed with this class's members, before the base class deletes the child
// widgets. Until then the editors still exist, so their handlers have to be cut off here.
TAccountPropFrame::~TAccountPropFrame()
{
    releaseEditors();
}

void TAccountPropFrame::releaseEditors()
{
    // The grid may delete its editors later than the rows go: their signals
    // must not reach a row that is gone.
    for (const auto& row : rows_) {
        if (!row->Editor)
            continue;
        // Cuts just the connections that end in this frame. The children are included because a
        // radio group's signal comes from the QButtonGroup inside the container, not from the
        // container itself.
        QObject::disconnect(row->Editor, nullptr, this, nullptr);
        for (QObject* child : row->Editor->findChildren<QObject*>())
            QObject::disconnect(child, nullptr, this, nullptr);
    }
}

// The frame keeps the bare pointers and does not delete them, so both helpers must outlive its use
// of them. LoadProperties throws without `accounts`, and so does a save to a real account; without
// `misc` code tables come out empty.
void TAccountPropFrame::SetHelpers(TZarnAccountHelper* accounts, TZarnMiscHelper* misc)
{
    accounts_ = accounts;
    misc_ = misc;
}

// Takes over the row and appends it, so the order of calls is the order of the list. The returned
// reference stays valid while the list grows, because the list holds pointers to the rows; the
// handlers made in makeEditor depend on that. It ends with the next LoadProperties.
TPropRow& TAccountPropFrame::addRow(std::unique_ptr<TPropRow> row, QTreeWidgetItem* parent)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(vgProps_);
    item->setText(0, row->Caption);
    if (!row->Hint.isEmpty())
        item->setToolTip(0, row->Hint);
    // Headings have no editor, so they take the whole width. Spanning and expanding work through
    // the view, so the item must already be in the tree.
    if (row->RowKind != TPropRow::EditorRow) {
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
        item->setFirstColumnSpanned(true);
        item->setExpanded(true);
    }
    row->Item = item;
    rows_.push_back(std::move(row));
    return *rows_.back();
}

// Rebuilds the grid from the definitions. Without `values` each definition gets a row with its
// default. With `values` a definition gets a row only if its key is in the list, and
// `useListValues` decides between the list's value and the default. Returns true or throws; after
// a throw the old rows are gone and those built so far remain.
bool TAccountPropFrame::LoadProperties(const QString& accountId, const QString& categoryFilter, bool editable,
                                       bool useListValues, const TPropValueList* values,
                                       const QString& subCategoryFilter)
{
    if (!accounts_)
        throw TZarnException(QStringLiteral("The account property frame has no account helper"));
    vgProps_->setUpdatesEnabled(false);
    // Keeps vgPropsItemChanged, and through it OnRowChange, from being called for items that are
    // being cleared. It holds until the method returns.
    const QSignalBlocker blocker(vgProps_);
    try {
        // This order matters: first the handlers are cut, then the tree drops items and editors,
        // and last the rows those handlers refer to are freed.
        releaseEditors();
        vgProps_->clear();
        rows_.clear();
        const QMap<QString, QString> categories = accounts_->GetPropCategories(categoryFilter);
        // A single category gets no heading of its own; its subcategories then stand at the top
        // level, since catItem stays null.
        const bool categoryRows = categories.size() != 1;
        for (auto cat = categories.cbegin(); cat != categories.cend(); ++cat) {
            QTreeWidgetItem* catItem = nullptr;
            if (categoryRows) {
                auto row = std::make_unique<TPropRow>();
                row->RowKind = TPropRow::CategoryRow;
                row->Name = cat.key();
                row->CategoryCode = cat.key();
                row->Caption = cat.value();
                catItem = addRow(std::move(row), nullptr).Item;
            }
            const QMap<QString, QString> subs = accounts_->GetPropSubCategories(cat.key(), subCategoryFilter);
            for (auto sub = subs.cbegin(); sub != subs.cend(); ++sub) {
                auto subRow = std::make_unique<TPropRow>();
                subRow->RowKind = TPropRow::SubCategoryRow;
                subRow->Name = cat.key() + QLatin1Char('_') + sub.key();
                subRow->CategoryCode = cat.key();
                subRow->SubCategoryCode = sub.key();
                subRow->Caption = sub.value();
                QTreeWidgetItem* subItem = addRow(std::move(subRow), catItem).Item;

                for (const auto& [key, def] : accounts_->GetAccountPropDefs(accountId, cat.key(), sub.key())) {
                    const QString listKey = def.Category + QLatin1Char('.') + def.SubCategory + QLatin1Char('.') + def.Name;
                    if (values && !values->contains(listKey))
                        continue;
                    // A key that is in the list with an empty value yields the empty value, not
                    // the default, when `useListValues` is set.
                    const QString value = values && useListValues ? values->value(listKey) : def.DefaultValue;

                    auto row = std::make_unique<TPropRow>();
                    row->Name = def.Category + QLatin1Char('_') + def.SubCategory + QLatin1Char('_') + def.Name;
                    row->CategoryCode = def.Category;
                    row->SubCategoryCode = def.SubCategory;
                    row->PropName = def.Name;
                    row->Caption = def.Required ? def.Label + QStringLiteral("(*)") : def.Label;
                    row->Hint = def.Description.trimmed().isEmpty() ? QString() : def.Description;
                    row->EditType = def.EditType;
                    row->DataFormat = def.DataFormat;
                    // The definition and the caller must both permit editing. When a value list is
                    // given, the definition's FormEditable must agree as well.
                    const bool rowEditable = def.Editable && editable && (!values || def.FormEditable);
                    row->Tag = rowEditable ? 1 : -1;
                    // The row needs its tree item and its final place in memory before makeEditor
                    // runs, which puts the editor into that item and captures the row by
                    // reference.
                    TPropRow& added = addRow(std::move(row), subItem);
                    added.Editor = makeEditor(added, def.CodeTable);
                    added.Item->setToolTip(1, added.Hint);

                    // A blank value is still written to check boxes and formatted amounts. Other
                    // editors already start out empty (the date at kNullDate, the combo box at
                    // index -1), so a blank is skipped for them.
                    if (added.EditType == etCheckBox || added.EditType == etCurrencyFormatted
                        || !value.trimmed().isEmpty())
                        SetStoredValue(added, value);

                    // State and colour are set after the value, because writing the value may
                    // already have fired the change handler and restyled the row.
                    added.Editor->setEnabled(rowEditable);
                    if (!rowEditable)
                        applyStyle(added, TPropRow::Disabled);
                    else if (def.Required && IsEmptyValue(RowValue(added)))
                        applyStyle(added, TPropRow::Invalidated);
                    else
                        applyStyle(added, TPropRow::Content);
                    // The rule handler of a combo box is connected only now, so filling in the
                    // loaded value does not run rules on a half-built grid. ApplyRowRules runs
                    // them once at the end, when the rows are complete.
                    InitRow(added);
                }
            }
        }
    } catch (...) {
        // Painting has to be switched on again on this path too, or the tree would stay frozen
        // after a failed load.
        vgProps_->setUpdatesEnabled(true);
        throw;
    }
    vgProps_->setUpdatesEnabled(true);
    ApplyRowRules();
    return true;
}

// Builds the editor for a row, connects its change signal and puts it into the second column. The
// edit type is tested before the code table, so a table named for a date or an amount is ignored.
// Returns the widget that carries the value, which for a percentage is not the widget in the cell.
QWidget* TAccountPropFrame::makeEditor(TPropRow& row, const QString& codeTable)
{
    QWidget* editor = nullptr;
    const auto codes = [&] {
        return codeTable.trimmed().isEmpty() || !misc_ ? QMap<QString, QString>() : misc_->GetCodeTable(codeTable);
    };
    if (row.EditType == etCheckBox) {
        auto* box = new QCheckBox(vgProps_);
        connect(box, &QCheckBox::toggled, this, [this, &row] { vgPropsEditValueChanged(row); });
        editor = box;
    } else if (row.EditType == etDate) {
        auto* date = new QDateEdit(vgProps_);
        date->setDisplayFormat(QString::fromLatin1(kDateFormat));
        date->setCalendarPopup(true);
        // Qt shows the special text when the date equals the minimum, so the minimum has to be
        // kNullDate for "no value" to look blank. The text is one space because an empty one
        // switches the feature off. The date is set before the signal is connected, so no change
        // is reported.
        date->setMinimumDate(kNullDate);
        date->setSpecialValueText(QStringLiteral(" "));
        date->setDate(kNullDate);
        connect(date, &QDateEdit::dateChanged, this, [this, &row] { vgPropsEditValueChanged(row); });
        editor = date;
    } else if (isCurrency(row.EditType)) {
        // No validator: one drops the keys it refuses without a word, so
        // that "1e+20" typed became 120. What is typed stays, and saving
        // names what is no figure (FigureProblem).
        auto* edit = new QLineEdit(vgProps_);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Tells a figure cell from a plain text cell, both being QLineEdit. RowValue, SetRowValue
        // and FigureProblem look for this mark.
        edit->setProperty("zarnCurrency", true);
        connect(edit, &QLineEdit::textChanged, this, [this, &row] { vgPropsEditValueChanged(row); });
        editor = edit;
        if (row.IsPercent()) {
            // The value is typed in percent; the sign sits beside it.
            auto* holder = new QWidget(vgProps_);
            auto* layout = new QHBoxLayout(holder);
            layout->setContentsMargins(0, 0, 2, 0);
            layout->setSpacing(2);
            edit->setParent(holder);
            layout->addWidget(edit, 1);
            layout->addWidget(new QLabel(QStringLiteral("%"), holder));
            // The cell holds the container while the row keeps the inner line edit, so reading,
            // enabling and colouring reach the edit. The early return skips the common end below,
            // which would put the bare edit into the cell.
            vgProps_->setItemWidget(row.Item, 1, holder);
            edit->installEventFilter(this);
            return edit;
        }
    } else if (row.EditType == etRadioGroup) {
        auto* group = new QWidget(vgProps_);
        auto* layout = new QHBoxLayout(group);
        layout->setContentsMargins(2, 0, 2, 0);
        auto* buttons = new QButtonGroup(group);
        // RowValue, SetRowValue, CaptureState and RestoreState find the group by this name, which
        // works because it is a child of the container.
        buttons->setObjectName(QStringLiteral("buttons"));
        const QMap<QString, QString> entries = codes();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            auto* button = new QRadioButton(it.value(), group);
            button->setProperty(kCodeProperty, it.key());
            buttons->addButton(button);
            layout->addWidget(button);
            // Keyboard focus lies on a button rather than on the container, so each button needs
            // the filter itself; rowOfEditor climbs from the button to the row.
            button->installEventFilter(this);
        }
        group->setProperty("zarnRadioGroup", true);
        // Changing the choice toggles two buttons, the old one off and the new one on. Reacting to
        // the checked one handles the change once, when the new choice is in place.
        connect(buttons, &QButtonGroup::buttonToggled, this, [this, &row](QAbstractButton*, bool checked) {
            if (checked)
                vgPropsEditValueChanged(row);
        });
        editor = group;
    } else if (!codeTable.trimmed().isEmpty()) {
        auto* combo = new QComboBox(vgProps_);
        const QMap<QString, QString> entries = codes();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            combo->addItem(it.value(), it.key());
        // Qt selects the first entry when it is added to an empty combo box. Without this reset a
        // property with no value would read as the first code in the table.
        combo->setCurrentIndex(-1);
        connect(combo, &QComboBox::currentIndexChanged, this, [this, &row] { vgPropsEditValueChanged(row); });
        editor = combo;
    } else {
        auto* edit = new QLineEdit(vgProps_);
        connect(edit, &QLineEdit::textChanged, this, [this, &row] { vgPropsEditValueChanged(row); });
        editor = edit;
    }
    editor->installEventFilter(this);
    vgProps_->setItemWidget(row.Item, 1, editor);
    return editor;
}

// This is a second connection on the combo box, made after the one in makeEditor. Qt calls them in
// that order, so the required colour is up to date before the rules run.
bool TAccountPropFrame::InitRow(TPropRow& row)
{
    if (auto* combo = qobject_cast<QComboBox*>(row.Editor))
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { EditorChange(combo); });
    return true;
}

void TAccountPropFrame::EditorChange(QWidget* editor)
{
    const bool ruled = qobject_cast<QComboBox*>(editor) || (editor && editor->property("zarnRadioGroup").toBool());
    // The rules run for the row whose choice changed: a choice picked with
    // the mouse need not have moved the grid's focus to its row.
    TPropRow* changed = rowOfEditor(editor);
    // An editor that belongs to no row falls back to the selected row.
    if (!changed)
        changed = rowOfItem(vgProps_->currentItem());
    if (ruled && changed && changed->RowKind == TPropRow::EditorRow)
        RowChanged(*changed);
}

// Runs the rules for headings as well, unlike EditorChange, so RowChanged must cope with rows that
// have no editor.
void TAccountPropFrame::ApplyRowRules()
{
    for (const auto& row : rows_)
        RowChanged(*row);
}

// Returns a null value when nothing is entered or chosen, a bool for a check box, the code rather
// than the caption for a choice, and text otherwise. A percentage comes back as shown, 15 and not
// 0.15; StoredText does the conversion.
QVariant TAccountPropFrame::RowValue(const TPropRow& row) const
{
    if (!row.Editor)
        return {};
    if (auto* box = qobject_cast<QCheckBox*>(row.Editor))
        return box->isChecked();
    if (auto* date = qobject_cast<QDateEdit*>(row.Editor))
        return date->date() == kNullDate ? QVariant() : QVariant(date->date().toString(QString::fromLatin1(kDateFormat)));
    if (auto* combo = qobject_cast<QComboBox*>(row.Editor))
        return combo->currentIndex() < 0 ? QVariant() : combo->currentData();
    if (auto* edit = qobject_cast<QLineEdit*>(row.Editor)) {
        if (!edit->property("zarnCurrency").toBool())
            return edit->text().isEmpty() ? QVariant() : QVariant(edit->text());
        const QString text = edit->text().trimmed();
        if (text.isEmpty())
            return {};
        const std::optional<Figure> figure = Figure::Parse(text, kTypedFigure);
        // A valid figure comes back in Figure's own notation, without the typed grouping commas.
        // Text that is no figure, such as "1e+20", comes back as typed, so it counts as filled in
        // and FigureProblem can name it.
        return figure ? figure->Text() : text;
    }
    if (auto* buttons = row.Editor->findChild<QButtonGroup*>(QStringLiteral("buttons"))) {
        QAbstractButton* checked = buttons->checkedButton();
        return checked ? checked->property(kCodeProperty) : QVariant();
    }
    return {};
}

// Counterpart of RowValue, with percentages as shown. A value the editor cannot represent clears a
// date or a choice, while a figure that cannot be read stays visible as text.
void TAccountPropFrame::SetRowValue(const TPropRow& row, const QVariant& value)
{
    if (!row.Editor)
        return;
    if (auto* box = qobject_cast<QCheckBox*>(row.Editor)) {
        // Apart from a bool, just the text "1" checks the box; "true" as text leaves it unchecked.
        box->setChecked(value.typeId() == QMetaType::Bool ? value.toBool() : value.toString() == QLatin1String("1"));
    } else if (auto* date = qobject_cast<QDateEdit*>(row.Editor)) {
        // Drops a time part: "2024-03-05 00:00:00" is read as 2024-03-05. Text that is no date
        // shows as blank through kNullDate.
        QDate d = value.typeId() == QMetaType::QDate ? value.toDate()
                                                     : QDate::fromString(value.toString().left(10),
                                                                         QString::fromLatin1(kDateFormat));
        date->setDate(d.isValid() ? d : kNullDate);
    } else if (auto* combo = qobject_cast<QComboBox*>(row.Editor)) {
        // Item data holds the codes, and findData gives -1 for an unknown code, which leaves the
        // combo box with no choice.
        combo->setCurrentIndex(value.isNull() ? -1 : combo->findData(value.toString()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(row.Editor)) {
        if (edit->property("zarnCurrency").toBool() && !value.isNull()) {
            // Read with the stored syntax, so a "1e+20" from the data is accepted here although
            // the same text typed by the user is refused.
            const std::optional<Figure> figure = value.typeId() == QMetaType::Double
                                                     ? Figure::FromDouble(Figure::StoredNumber(value))
                                                     : Figure::Parse(value.toString(), kStoredFigure);
            edit->setText(figure ? figure->Text() : value.toString().trimmed());
        } else {
            edit->setText(value.toString());
        }
    } else if (auto* buttons = row.Editor->findChild<QButtonGroup*>(QStringLiteral("buttons"))) {
        const QString code = value.toString();
        for (QAbstractButton* button : buttons->buttons()) {
            if (button->property(kCodeProperty).toString() == code) {
                button->setChecked(true);
                return;
            }
        }
        if (QAbstractButton* checked = buttons->checkedButton()) {
            // Qt ignores unchecking the checked button of an exclusive group, so exclusiveness is
            // lifted for the moment. Without this an unknown code would leave the previous choice
            // standing.
            buttons->setExclusive(false);
            checked->setChecked(false);
            buttons->setExclusive(true);
        }
    }
}

// Use this for stored text and SetRowValue for values as shown; they differ for percentages, where
// passing 0.15 to SetRowValue would show 0.15 percent.
void TAccountPropFrame::SetStoredValue(const TPropRow& row, const QString& stored)
{
    if (row.EditType == etCheckBox) {
        SetRowValue(row, stored == QLatin1String("1"));
        return;
    }
    if (!row.IsPercent()) {
        SetRowValue(row, stored);
        return;
    }
    // The stored fraction shown in percent, shifted as digits: 0.15 shows
    // 15, not the 15.000000000000002 that times 100 gives.
    const QString fraction = stored.trimmed();
    const std::optional<Figure> figure = fraction.isEmpty() ? Figure() : Figure::Parse(fraction, kStoredFigure);
    SetRowValue(row, figure ? figure->Shifted(2).Text() : fraction);
}

// Reverses SetStoredValue: a percentage shown as 15 is shifted two places back to 0.15, and an
// empty one gives "0". Percent text that is no figure is returned unchanged, so SaveProperties
// runs the figure check first.
QString TAccountPropFrame::StoredText(const TPropRow& row) const
{
    const QVariant value = RowValue(row);
    if (qobject_cast<QCheckBox*>(row.Editor))
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (row.IsPercent()) {
        if (IsEmptyValue(value))
            return QStringLiteral("0");
        const std::optional<Figure> percent = Figure::Parse(value.toString());
        return percent ? percent->Shifted(-2).Text() : value.toString();
    }
    return ValueText(value);
}

QString TAccountPropFrame::ValueText(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Goes through Figure as SetRowValue does; a number Figure cannot take gives empty text.
    if (value.typeId() == QMetaType::Double) {
        const std::optional<Figure> figure = Figure::FromDouble(Figure::StoredNumber(value));
        return figure ? figure->Text() : QString();
    }
    return value.toString();
}

// Text made of blanks counts as empty. The bool false and the text "0" do not, so an unchecked box
// satisfies a required property and is saved as "0".
bool TAccountPropFrame::IsEmptyValue(const QVariant& value)
{
    return value.isNull() || (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty());
}

void TAccountPropFrame::applyStyle(TPropRow& row, TPropRow::Style style)
{
    // The style is remembered as well as painted: vgPropsEditValueChanged decides by it, and
    // CaptureState saves it.
    row.RowStyle = style;
    QColor color;
    switch (style) {
    case TPropRow::Content:
        color = Qt::white;
        break;
    case TPropRow::Disabled:
        color = palette().color(QPalette::Button);
        break;
    case TPropRow::Invalidated:
        color = kInvalidatedColor;
        break;
    }
    for (int column = 0; column < 2; ++column)
        row.Item->setBackground(column, color);
    if (row.Editor) {
        QPalette p = row.Editor->palette();
        // Both roles are set because line edits paint with Base, while check boxes and the radio
        // container show Window, and that only with the background filled.
        p.setColor(QPalette::Base, color);
        p.setColor(QPalette::Window, color);
        p.setColor(QPalette::Text, palette().color(QPalette::WindowText));
        row.Editor->setPalette(p);
        row.Editor->setAutoFillBackground(true);
    }
}

// Turns a required row to the invalid colour once it is empty and back once it is filled. Only an
// Invalidated row returns to Content, so a change in a filled Disabled row does not make it look
// editable.
void TAccountPropFrame::vgPropsEditValueChanged(TPropRow& row)
{
    if (row.IsRequired() && IsEmptyValue(RowValue(row)))
        applyStyle(row, TPropRow::Invalidated);
    else if (row.RowStyle == TPropRow::Invalidated)
        applyStyle(row, TPropRow::Content);
}

// Stops at the first required row without a value, selects it, focuses its editor and recolours
// it. Later gaps are found by later calls.
bool TAccountPropFrame::ValidateRequired()
{
    for (const auto& row : rows_) {
        if (row->RowKind != TPropRow::EditorRow || !row->IsRequired() || !IsEmptyValue(RowValue(*row)))
            continue;
        vgProps_->setCurrentItem(row->Item);
        vgProps_->scrollToItem(row->Item);
        if (row->Editor)
            row->Editor->setFocus();
        vgPropsEditValueChanged(*row);
        return false;
    }
    return true;
}

// Returns normally only if saving may go on. Missing values are reported before bad figures, and
// either way the user has seen a message by the time TSilentAbort is thrown.
void TAccountPropFrame::CheckBeforeSave()
{
    if (!ValidateRequired()) {
        ZarnMessageBox::Show(this, QStringLiteral("显示为红色的输入框为必填项，请填写后再保存。"),
                             QStringLiteral("数据检查"), ZarnMessageBox::Icon::Warning);
        throw TSilentAbort();
    }
    if (!FiguresValid())
        throw TSilentAbort();
}

// Only looks, without moving focus or showing a message; FiguresValid adds those. The returned
// pointer refers to a row of the grid and is good until the next LoadProperties.
std::optional<std::pair<const TPropRow*, QString>> TAccountPropFrame::FirstFigureProblem() const
{
    for (const auto& row : rows_) {
        if (row->RowKind != TPropRow::EditorRow)
            continue;
        if (QString problem = FigureProblem(*row); !problem.isEmpty())
            return std::pair<const TPropRow*, QString>(row.get(), std::move(problem));
    }
    return std::nullopt;
}

bool TAccountPropFrame::FiguresValid()
{
    const auto problem = FirstFigureProblem();
    if (!problem)
        return true;
    const TPropRow& row = *problem->first;
    vgProps_->setCurrentItem(row.Item);
    vgProps_->scrollToItem(row.Item);
    if (row.Editor)
        row.Editor->setFocus();
    ZarnMessageBox::Show(this, problem->second, QStringLiteral("数据检查"), ZarnMessageBox::Icon::Warning);
    return false;
}

// Returns the message for the user, or an empty string when there is nothing to object to. An
// empty cell passes, because missing values are ValidateRequired's concern.
QString TAccountPropFrame::FigureProblem(const TPropRow& row) const
{
    auto* edit = qobject_cast<QLineEdit*>(row.Editor);
    if (!edit || !edit->property("zarnCurrency").toBool())
        return {};
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return {};
    QString caption = row.Caption;
    // LoadProperties appends this mark to required captions; the message should name the property
    // without it.
    caption.remove(QStringLiteral("(*)"));
    caption = caption.trimmed();
    // The checks of a form's amount cells: a figure of at most 15 digits,
    // "," only between groups of three, which the program keeps, shows and
    // files as typed.
    const std::optional<Figure> figure = Figure::Parse(text, kTypedFigure);
    if (!figure)
        return QStringLiteral("“%1”的值“%2”不是有效的数值，请重新输入。").arg(caption, text);
    if (figure->Digits() > kMaxFigureDigits)
        return QStringLiteral("“%1”最多可以输入%2位数字（整数与小数合计），超过的位数不能准确保存和申报，请重新输入。")
            .arg(caption)
            .arg(kMaxFigureDigits);
    // Both 0 and 100 are allowed. The return skips the limit on decimals, so 12.345 percent passes
    // and is stored as 0.12345.
    if (row.IsPercent()) {
        if (figure->IsNegative() || *figure > Figure::FromUnits(100, 0))
            return QStringLiteral("“%1”必须在0%与100%之间，请重新输入。").arg(caption);
        return {};
    }
    // An amount is kept and filed to the cent.
    if (figure->Decimals() > kAmountDecimals)
        return QStringLiteral("“%1”最多可以输入%2位小数，请重新输入。").arg(caption).arg(kAmountDecimals);
    return {};
}

// Checks the grid, collects the texts, writes them to the account in one call and then copies them
// into the list if one is given. Account "-1" stands for no account: nothing is written, but the
// list is still filled. Returns whether any value was collected, and throws when a check fails or
// the helper refuses.
bool TAccountPropFrame::SaveProperties(const QString& accountId, TPropValueList* values)
{
    CheckBeforeSave();
    struct Pending {
        const TPropRow* row;
        QString text;
    };
    // Keeps pointers to the rows, so the grid must not be reloaded before the method ends.
    std::vector<Pending> pending;
    for (const auto& row : rows_) {
        if (row->RowKind != TPropRow::EditorRow)
            continue;
        // A percentage left empty is stored as 0, like any number cleared.
        if (IsEmptyValue(RowValue(*row)) && !row->IsPercent())
            continue;
        if (row->CategoryCode.isEmpty() || row->SubCategoryCode.isEmpty() || row->PropName.isEmpty())
            continue;
        pending.push_back({row.get(), StoredText(*row)});
    }
    if (accountId != QLatin1String("-1") && !pending.empty()) {
        if (!accounts_)
            throw TZarnException(QStringLiteral("The account property frame has no account helper"));
        // Hides the parameter of the same name inside this block; the `values` tested further down
        // is the caller's list again.
        std::vector<TAccountPropValue> values;
        values.reserve(pending.size());
        for (const Pending& p : pending)
            values.push_back({p.row->CategoryCode, p.row->SubCategoryCode, p.row->PropName, p.text});
        try {
            accounts_->SetAccountProps(accountId, values);
        } catch (const TAccountRefused& refused) {
            // The row of the taxpayer number is selected so that the user sees where the refused
            // value stands. The throw below leaves the caller's list untouched.
            for (const Pending& p : pending)
                if (TZarnAccountHelper::IsTaxpayerNumberProp(p.row->CategoryCode, p.row->SubCategoryCode,
                                                             p.row->PropName))
                    vgProps_->setCurrentItem(p.row->Item);
            ZarnMessageBox::Show(this, refused.Message(), QStringLiteral("数据检查"), ZarnMessageBox::Icon::Warning);
            throw TSilentAbort();
        }
    }
    if (values)
        for (const Pending& p : pending)
            values->insert(valueKey(*p.row), p.text);
    return !pending.empty();
}

// Saves what the editors literally contain, not RowValue, so text that is no valid figure
// survives. Dates are kept as dates, and choices as positions with -1 for none.
TPropGridState TAccountPropFrame::CaptureState() const
{
    TPropGridState state;
    state.Rows.reserve(rows_.size());
    for (const auto& row : rows_) {
        TPropGridState::Row saved;
        saved.Name = row->Name;
        saved.RowStyle = row->RowStyle;
        if (QWidget* editor = row->Editor) {
            saved.Enabled = editor->isEnabled();
            if (auto* box = qobject_cast<QCheckBox*>(editor)) {
                saved.Content = box->isChecked();
            } else if (auto* date = qobject_cast<QDateEdit*>(editor)) {
                saved.Content = date->date();
            } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
                // The entries are saved along with the index, since an index means nothing against
                // a list that has changed in the meantime.
                for (int i = 0; i < combo->count(); ++i)
                    saved.Choices.append({combo->itemText(i), combo->itemData(i)});
                saved.Content = combo->currentIndex();
            } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
                saved.Content = edit->text();
            } else if (auto* buttons = editor->findChild<QButtonGroup*>(QStringLiteral("buttons"))) {
                // With no button checked the search is for a null pointer, which gives -1, the
                // value RestoreState takes as "no choice".
                saved.Content = int(buttons->buttons().indexOf(buttons->checkedButton()));
            }
        }
        state.Rows.push_back(std::move(saved));
    }
    return state;
}

// Works on a grid with the same row names in the same order. Both are verified before any editor
// is touched, so a false result leaves the grid unchanged.
bool TAccountPropFrame::RestoreState(const TPropGridState& state)
{
    if (state.Rows.size() != rows_.size())
        return false;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->Name != state.Rows[i].Name)
            return false;
    for (size_t i = 0; i < rows_.size(); ++i) {
        TPropRow& row = *rows_[i];
        const TPropGridState::Row& saved = state.Rows[i];
        if (QWidget* editor = row.Editor) {
            // Silences the editor and its children for this round of the loop, so that putting
            // values back neither recolours the row nor runs the row rules; the saved style and
            // enabled flag already hold the outcome.
            std::vector<QSignalBlocker> blockers;
            blockers.emplace_back(editor);
            for (QObject* child : editor->findChildren<QObject*>())
                blockers.emplace_back(child);
            if (auto* box = qobject_cast<QCheckBox*>(editor)) {
                box->setChecked(saved.Content.toBool());
            } else if (auto* date = qobject_cast<QDateEdit*>(editor)) {
                date->setDate(saved.Content.toDate());
            } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
                // The entries are compared first and rebuilt only if they differ. This has to
                // precede setCurrentIndex, because the saved index counts in the saved list.
                bool same = combo->count() == saved.Choices.size();
                for (int c = 0; same && c < combo->count(); ++c)
                    same = combo->itemText(c) == saved.Choices[c].first && combo->itemData(c) == saved.Choices[c].second;
                if (!same) {
                    combo->clear();
                    for (const auto& [text, data] : saved.Choices)
                        combo->addItem(text, data);
                }
                combo->setCurrentIndex(saved.Content.toInt());
            } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
                edit->setText(saved.Content.toString());
            } else if (auto* buttons = editor->findChild<QButtonGroup*>(QStringLiteral("buttons"))) {
                const int index = saved.Content.toInt();
                if (index >= 0 && index < buttons->buttons().size()) {
                    buttons->buttons().at(index)->setChecked(true);
                } else if (QAbstractButton* checked = buttons->checkedButton()) {
                    // As in SetRowValue, the checked button can be released only while the group
                    // is not exclusive.
                    buttons->setExclusive(false);
                    checked->setChecked(false);
                    buttons->setExclusive(true);
                }
            }
            editor->setEnabled(saved.Enabled);
            // Only editor rows are ever styled; headings keep the tree's look.
            applyStyle(row, saved.RowStyle);
        }
    }
    return true;
}

// Compares the bare property name and returns the first match in tree order, so the same name in a
// later subcategory is not reached. RowByName tells them apart by the full name. The result is
// good until the next LoadProperties.
const TPropRow* TAccountPropFrame::FindRow(const QString& propName) const
{
    for (const auto& row : rows_)
        if (row->RowKind == TPropRow::EditorRow && row->PropName == propName)
            return row.get();
    return nullptr;
}

// Finds headings too: "A" is a category, "A_B" a subcategory and "A_B_C" a property.
const TPropRow* TAccountPropFrame::RowByName(const QString& name) const
{
    for (const auto& row : rows_)
        if (row->Name == name)
            return row.get();
    return nullptr;
}

void TAccountPropFrame::ExpandRow(const TPropRow& row, bool expanded)
{
    row.Item->setExpanded(expanded);
}

TPropRow* TAccountPropFrame::rowOfItem(QTreeWidgetItem* item) const
{
    if (!item)
        return nullptr;
    for (const auto& row : rows_)
        if (row->Item == item)
            return row.get();
    return nullptr;
}

// Climbs from the given object towards the tree, because events may come from a part of an editor:
// a radio button's parent is the container that its row holds as Editor.
TPropRow* TAccountPropFrame::rowOfEditor(QObject* editor) const
{
    for (QObject* o = editor; o && o != vgProps_; o = o->parent())
        for (const auto& row : rows_)
            if (row->Editor == o)
                return row.get();
    return nullptr;
}

// Reports the row being left, not the one entered. The first selection has no previous item and
// reports nothing; leaving a heading is reported like leaving a property.
void TAccountPropFrame::vgPropsItemChanged(QTreeWidgetItem* /*current*/, QTreeWidgetItem* previous)
{
    TPropRow* left = rowOfItem(previous);
    if (left && OnRowChange)
        OnRowChange(left);
}

// Takes the next enabled editor in row order, passing over headings and disabled rows. After the
// last one the focus stays where it is.
void TAccountPropFrame::focusNextEditor(const TPropRow& row)
{
    bool passed = false;
    for (const auto& other : rows_) {
        if (passed && other->Editor && other->Editor->isEnabled()) {
            vgProps_->setCurrentItem(other->Item);
            other->Editor->setFocus(Qt::TabFocusReason);
            return;
        }
        // Set after the test above, so the row itself is never picked as its own successor.
        passed = passed || other.get() == &row;
    }
}

// Keeps the selected row in step with the focused editor, and lets Return, Enter and Tab step
// through the editors.
bool TAccountPropFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (TPropRow* row = rowOfEditor(watched); row && vgProps_->currentItem() != row->Item)
            vgProps_->setCurrentItem(row->Item);
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // While the list of a combo box is open these keys belong to it, for picking an entry.
        const bool popupOpen = qobject_cast<QComboBox*>(watched) && static_cast<QComboBox*>(watched)->view()->isVisible();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) && !popupOpen) {
            if (TPropRow* row = rowOfEditor(watched)) {
                focusNextEditor(*row);
                // The key is used up even when there is no further editor, so Return in the last
                // cell does not reach the dialog's default button. Shift+Tab arrives as another
                // key and keeps its usual effect.
                return true;
            }
        }
    }
    return TZarnCustomFrame::eventFilter(watched, event);
}
