// Cell editing and display of the editing frame: the checks at the end of
// an edit, pastes, clicks on check-box, date, list and dynamic-list cells,
// the Delete key, the selection, the pop-up menu, dynamic rows and what the
// frame draws over the grid.

#include "TZarnEditFrame.h"

#include "CellAddress.h"
#include "CellEditChecks.h"
#include "DateText.h"
#include "ModalResult.h"
#include "SheetTableModel.h"
#include "TBalanceRuleStore.h"
#include "TZarnBalanceSheet.h"
#include "TDateSelectForm.h"
#include "TToolValueDyListForm.h"
#include "TToolValueListForm.h"
#include "TZarnException.h"
#include "TZarnFormMD.h"
#include "TZarnFormType.h"
#include "TZarnMiscHelper.h"
#include "ValueConversion.h"
#include "ZarnMessageBox.h"
#include "ZarnTemplateRoutines.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Number formats of the cells the frame writes into.
constexpr int kGeneralFormat = 0;
constexpr int kTextFormat = 35;

const QString kChoiceCaption = QStringLiteral("申报选择");

QAction* action(QMenu* menu, const char* name)
{
    return menu->findChild<QAction*>(QString::fromLatin1(name));
}

// The key of a finding's cell, "page_col_row", read back into its parts.
bool parseFindingKey(const QString& key, int* page, int* col, int* row)
{
    const QStringList parts = key.split(QLatin1Char('_'));
    if (parts.size() != 3)
        return false;
    bool a = false, b = false, c = false;
    *page = parts[0].toInt(&a);
    *col = parts[1].toInt(&b);
    *row = parts[2].toInt(&c);
    return a && b && c;
}

} // namespace

void TZarnEditFrame::hookEditing()
{
    ssMain_->OnAfterPaint = [this](QPainter& painter) { ssMainOnAfterPaint(painter); };
    ssMain_->IsLinkCell = [this](int col, int row) {
        ensureOverlay();
        return overlayLinks_.contains((qint64(row) << 32) | qint64(col));
    };
    ssMain_->OnKeyUp = [this](int key) { ssMainKeyUp(key); };
    ssMain_->OnPaste = [this](const QString& text) { PasteCells(text); };
    ssMain_->OnInputRefused = [this](const QModelIndex& cell) { inputRefused(cell.column(), cell.row()); };
    connect(&book_, &workbook::Workbook::layoutChanged, this, [this] {
        overlayDirty_ = true;
        ShowCurrentCellFormula();
    });
    // The formula bar shows the sheet under it, whatever changed it: an
    // import, a recalculation, another return loaded into the book.
    connect(&book_, &workbook::Workbook::contentsChanged, this, [this] { ShowCurrentCellFormula(); });
    connect(menuSSMain_, &QMenu::aboutToShow, this, [this] { menuSSMainPopup(); });
    connect(action(menuSSMain_, "cmdFormAddRow"), &QAction::triggered, this, [this] { AddDynamicRow(); });
    connect(action(menuSSMain_, "cmdFormDeleteRow"), &QAction::triggered, this, [this] { DeleteDynamicRow(); });
    connect(action(menuSSMain_, "cmdAutoGetData"), &QAction::triggered, this, [this] { FetchByRule(); });
    connect(action(menuSSMain_, "muDelgz"), &QAction::triggered, this, [this] { muDelgzClick(); });
    connect(action(menuSSMain_, "muRuleHistory"), &QAction::triggered, this, [this] { muRuleHistoryClick(); });
    connect(action(menuSSMain_, "muList"), &QAction::triggered, this, [this] { ReadBalanceSheet(true); });
}

// --- end of an edit ----------------------------------------------------------

void TZarnEditFrame::ssMainEndEdit()
{
    const QModelIndex index = ssMain_->currentIndex();
    const int page = activePage();
    const QString text = index.isValid() && page >= 0 ? book_.storedText(page, index.column(), index.row()) : QString();
    endCellEdit(index, text, {});
}

void TZarnEditFrame::endCellEdit(const QModelIndex& index, const QString& typed, const std::function<void()>& write)
{
    const int page = activePage();
    if (!template_ || page < 0 || !index.isValid()) {
        if (write)
            write();
        return;
    }
    // A message box below can take the focus from the editor, whose
    // delegate then commits again: the edit in progress already has the text.
    if (inCellEdit_)
        return;
    inCellEdit_ = true;
    const int col = index.column(), row = index.row();
    const QString before = book_.storedText(page, col, row);
    // The edit is logged from the text the cell had; when the commit comes
    // from a move to another cell, that cell is current already.
    const QString oldDisplay =
        index == ssMain_->currentIndex() ? OldCellText : book_.displayText(page, col, row);
    const std::optional<workbook::Cell> old = CellEditChecks::SaveCell(book_, page, col, row);
    QString failure, refusal;
    {
        // The text, its checks and corrections are one change of the book:
        // recalculated and repainted once, when the update ends.
        workbook::WorkbookUpdate update(book_);
        try {
            if (write) {
                write();
                if (typed == before) {
                    // The editor closed on the text it opened with: the cell
                    // keeps what it held, which that text may show rounded.
                    CellEditChecks::RestoreCell(book_, page, col, row, old);
                    inCellEdit_ = false;
                    return;
                }
            }
            // What was typed decides, not the number the workbook made of it.
            refusal = write ? CellEditChecks::EnterChecked(*template_, page, col, row, typed,
                                                           CellEditChecks::EntrySource::Typed, codeTables(),
                                                           editPrompts())
                            : CellEditChecks::CheckEntered(*template_, page, col, row, typed, codeTables(),
                                                           editPrompts());
        } catch (const TZarnException& e) {
            failure = e.Message();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        // Nothing half-written stays, and a refused entry leaves the cell as it was.
        if (!failure.isEmpty() || !refusal.isEmpty())
            CellEditChecks::RestoreCell(book_, page, col, row, old);
    }
    inCellEdit_ = false;
    // The cell stays current after the edit: its box shows what it now holds.
    ShowCurrentCellFormula();
    if (!failure.isEmpty() || !refusal.isEmpty()) {
        ZarnMessageBox::Show(this, failure.isEmpty() ? refusal : failure,
                             QString::fromUtf16(CellEditChecks::kCheckCaption),
                             failure.isEmpty() ? ZarnMessageBox::Icon::Warning : ZarnMessageBox::Icon::Error);
        return;
    }
    // The book recalculated what the edit touched when the update ended.
    SetModified(true);
    logEditFrom(workbook::cellName(col, row), oldDisplay);
}

CellEditChecks::CodeTables TZarnEditFrame::codeTables() const
{
    if (!context_.Misc)
        return {};
    return [misc = context_.Misc](const QString& source) { return misc->GetCodeTable(source); };
}

CellEditChecks::Prompts TZarnEditFrame::editPrompts()
{
    CellEditChecks::Prompts prompts;
    prompts.Warn = [this](const QString& text) {
        ZarnMessageBox::Show(this, text, QString::fromUtf16(CellEditChecks::kCheckCaption),
                             ZarnMessageBox::Icon::Warning);
    };
    prompts.Ask = [this](const QString& question) {
        return ZarnMessageBox::Show(this, question, QString::fromUtf16(CellEditChecks::kCheckCaption),
                                    ZarnMessageBox::Icon::Warning, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    };
    return prompts;
}

void TZarnEditFrame::logEditFrom(const QString& cellName, const QString& oldDisplay)
{
    const QString current = std::exchange(OldCellText, oldDisplay);
    LogCellEdit(cellName);
    OldCellText = current;
}

bool TZarnEditFrame::PasteCells(const QString& text)
{
    const QModelIndex index = ssMain_->currentIndex();
    const int page = activePage();
    if (!template_ || page < 0 || !index.isValid() || text.isEmpty())
        return false;
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    std::vector<QStringList> rows;
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        rows.push_back(line.split(QLatin1Char('\t')));
    }
    const int left = index.column(), top = index.row();
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (top + int(r) >= workbook::kMaxRows || left + c >= workbook::kMaxColumns
                || !book_.acceptsInput(page, left + c, top + int(r))) {
                ZarnMessageBox::Show(this, QStringLiteral("粘贴的区域包含不能输入的单元格，未粘贴任何内容。"),
                                     QString::fromUtf16(CellEditChecks::kCheckCaption),
                                     ZarnMessageBox::Icon::Warning);
                return false;
            }

    // Each cell goes through the checks of a typed edit; the user hears each
    // kind of warning once, with the cells it concerns, and answers the
    // length question once for the whole paste.
    std::map<QString, QStringList> warnings;
    std::optional<bool> cutLong;
    QString cellName;
    CellEditChecks::Prompts prompts;
    prompts.Warn = [&](const QString& warning) { warnings[warning] << cellName; };
    prompts.Ask = [&](const QString& question) {
        if (!cutLong)
            cutLong = ZarnMessageBox::Show(this, question, QString::fromUtf16(CellEditChecks::kCheckCaption),
                                           ZarnMessageBox::Icon::Warning, QMessageBox::Yes | QMessageBox::No)
                == QMessageBox::Yes;
        return *cutLong;
    };
    struct Pasted {
        int Col, Row;
        QString OldDisplay;
    };
    std::vector<Pasted> pasted;
    std::vector<std::pair<QString, QString>> before;  // cell name, stored text
    QString failure;
    {
        workbook::WorkbookUpdate update(book_);
        try {
            for (size_t r = 0; r < rows.size(); ++r)
                for (int c = 0; c < rows[r].size(); ++c) {
                    const int col = left + c, row = top + int(r);
                    cellName = workbook::cellName(col, row);
                    before.emplace_back(cellName, book_.storedText(page, col, row));
                    pasted.push_back({col, row, book_.displayText(page, col, row)});
                    const std::optional<workbook::Cell> old = CellEditChecks::SaveCell(book_, page, col, row);
                    // A refused entry goes back at once, as a typed one does.
                    const QString refusal =
                        CellEditChecks::EnterChecked(*template_, page, col, row, rows[r][c],
                                                     CellEditChecks::EntrySource::Typed, codeTables(), prompts);
                    if (!refusal.isEmpty()) {
                        CellEditChecks::RestoreCell(book_, page, col, row, old);
                        warnings[refusal] << cellName;
                        pasted.pop_back();
                    }
                }
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            for (const auto& [name, stored] : before) {
                int col = 0, row = 0;
                workbook::parseCellName(name, &col, &row);
                book_.setCellText(page, col, row, stored);
            }
        }
    }
    if (!failure.isEmpty()) {
        ZarnMessageBox::Show(this, failure, QString::fromUtf16(CellEditChecks::kCheckCaption),
                             ZarnMessageBox::Icon::Error);
        return false;
    }
    for (const auto& [warning, cells] : warnings)
        ZarnMessageBox::Show(this, warning + QStringLiteral("\r\n单元格：") + cells.join(QStringLiteral("、")),
                             QString::fromUtf16(CellEditChecks::kCheckCaption), ZarnMessageBox::Icon::Warning);
    if (pasted.empty())
        return false;
    SetModified(true);
    for (const Pasted& p : pasted)
        logEditFrom(workbook::cellName(p.Col, p.Row), p.OldDisplay);
    return true;
}

// --- clicks ------------------------------------------------------------------

void TZarnEditFrame::ssMainClick()
{
    const QModelIndex index = ssMain_->currentIndex();
    const int page = activePage();
    if (!template_ || page < 0 || !index.isValid() || book_.isReadOnly())
        return;
    const int col = index.column(), row = index.row();
    if (clickCheckbox(page, col, row))
        return;
    if (template_->IsDateCell(page, col, row)) {
        clickDate(page, col, row);
        return;
    }
    // A cell may carry both lists; each one runs in turn.
    clickListValue(page, col, row);
    clickDyList(page, col, row);
}

void TZarnEditFrame::changedByClick()
{
    // Writes made inside an update were recalculated when it ended.
    SetModified(true);
    // The current cell's box shows what a pick or a date put into it.
    ShowCurrentCellFormula();
}

bool TZarnEditFrame::clickCheckbox(int page, int col, int row)
{
    const TOTCheckbox* box = template_->FindCheckbox(page, col, row);
    if (!box)
        return false;
    const TOTCheckbox entry = *box;  // resetting may not touch the record, but keep it steady
    {
        workbook::WorkbookUpdate update(book_);
        const bool grouped = !entry.Group.isEmpty();
        if (book_.storedText(page, col, row) != entry.On) {
            if (grouped)
                template_->ResetCheckboxGroup(page, entry.Group);
            book_.setCellRawText(page, col, row, entry.On);
        } else if (grouped) {
            // A group is turned off whole, the clicked box included.
            template_->ResetCheckboxGroup(page, entry.Group);
        } else {
            book_.setCellRawText(page, col, row, entry.Off);
        }
    }
    changedByClick();
    return true;
}

void TZarnEditFrame::clickDate(int page, int col, int row)
{
    auto picker = std::make_unique<TDateSelectForm>(this);
    picker->setObjectName(QStringLiteral("TDateSelectForm"));
    // A blank cell, or one holding no date it could take, opens on today.
    QDate date;
    if (!CellEditChecks::ReadCellDate(book_.displayText(page, col, row), &date).isEmpty())
        date = QDate::currentDate();
    picker->SetDate(date);
    // A picker writes into the form it was opened on, or nowhere.
    BindWindow(picker.get());
    if (picker->exec() != mrOk)
        return;
    {
        workbook::WorkbookUpdate update(book_);
        book_.setCellText(page, col, row, picker->DateText());
    }
    changedByClick();
}

void TZarnEditFrame::writeChosenText(int page, int col, int row, const QString& text)
{
    workbook::CellStyle style = book_.cellStyle(page, col, row);
    if (style.numberFormat == kGeneralFormat) {
        // A code such as 0101 must keep its leading zero.
        style.numberFormat = kTextFormat;
        book_.setCellStyle(page, col, row, style);
    }
    if (style.numberFormat == kTextFormat)
        book_.setCellRawText(page, col, row, text);
    else
        book_.setCellText(page, col, row, text);
}

bool TZarnEditFrame::clickListValue(int page, int col, int row)
{
    TZarnTemplate::ListValueCells cells;
    if (!context_.Misc || !template_->GetListValueDef(page, col, row, cells))
        return false;
    if (!listForm_) {
        listForm_ = new TToolValueListForm(*context_.Misc, this);
        listForm_->setObjectName(QStringLiteral("TToolValueListForm"));
        BindWindow(listForm_);
    }
    const bool sameCell = cells.CodeCell == cells.NameCell;
    listForm_->LoadCodes(cells.CodeTable, cells.Multiple, sameCell, false);
    listForm_->SelectCurrent(book_.displayText(page, col, row));
    if (listForm_->exec() != mrOk)
        return true;
    const bool clear = listForm_->ClearCell();
    const QString description = clear ? QString() : listForm_->ChosenNames();
    const QString code = clear ? QString() : listForm_->ChosenCodes();
    const QString first = CellNameFromPoint(cells.CodeCell.Col, cells.CodeCell.Row);
    const QString second = CellNameFromPoint(cells.NameCell.Col, cells.NameCell.Row);
    if (!CheckListValueChoice(page, description, code, first, second)) {
        ZarnMessageBox::Show(OwnerForm() ? OwnerForm() : this,
                             QStringLiteral("对于同一辆车或船，必须按所属时期先后顺序进行选择！"), kChoiceCaption,
                             ZarnMessageBox::Icon::Error);
        return true;
    }
    {
        // The entry's code cell takes the code, its name cell the
        // description; the filing data reads the code from the code cell.
        // One cell for both gets them together, in the same text twice.
        workbook::WorkbookUpdate update(book_);
        writeChosenText(page, cells.NameCell.Col, cells.NameCell.Row, description);
        writeChosenText(page, cells.CodeCell.Col, cells.CodeCell.Row, code);
    }
    changedByClick();
    return true;
}

bool TZarnEditFrame::clickDyList(int page, int col, int row)
{
    QStringList targets, sources;
    const TOTRegion* region = nullptr;
    if (!template_->GetDyListDef(page, col, row, targets, sources, region))
        return false;
    const int sourceSheet = region->SheetIndex;
    if (sourceSheet >= book_.sheetCount())
        return false;
    const int firstColumn = CellColumnFromLetters(sources.first());
    QStringList candidates;
    bool any = false;
    for (int r = region->Top; r <= region->Bottom; ++r) {
        candidates << book_.displayText(sourceSheet, firstColumn, r);
        any = any || !candidates.last().isEmpty();
    }
    // Rows whose first column is empty offer nothing to choose.
    if (!any) {
        ZarnMessageBox::Show(this, QStringLiteral("未发现对应的关联数据！"), kChoiceCaption,
                             ZarnMessageBox::Icon::Error);
        return true;
    }
    int chosen = -1;
    {
        auto picker = std::make_unique<TToolValueDyListForm>(this);
        picker->setObjectName(QStringLiteral("TToolValueDyListForm"));
        picker->SetItems(candidates);
        BindWindow(picker.get());
        if (picker->exec() != mrOk)
            return true;
        chosen = picker->ChosenIndex();
    }
    {
        workbook::WorkbookUpdate update(book_);
        for (int i = 0; i < targets.size(); ++i) {
            const int targetCol = CellColumnFromLetters(targets[i]);
            QString value;
            if (chosen >= 0) {
                const int sourceCol = CellColumnFromLetters(sources[i]), sourceRow = region->Top + chosen;
                const workbook::Cell* cell = book_.cell(sourceSheet, sourceCol, sourceRow);
                if (cell && cell->hasFormula())
                    workbook::toText(cell->value, &value);
                else
                    value = book_.storedText(sourceSheet, sourceCol, sourceRow);
            }
            writeChosenText(page, targetCol, row, value);
        }
    }
    changedByClick();
    return true;
}

// --- keys and selection ------------------------------------------------------

QString TZarnEditFrame::InputRefusedText(const workbook::Workbook& book, int sheet, int col, int row)
{
    const QString name = workbook::cellName(col, row);
    if (book.isReadOnly())
        return QStringLiteral("报表是只读的，单元格【%1】不能修改。").arg(name);
    const workbook::Cell* cell = book.cell(sheet, col, row);
    if (cell && cell->hasFormula())
        return QStringLiteral("单元格【%1】的值由公式计算得出，不能直接输入。").arg(name);
    return QStringLiteral("单元格【%1】不允许输入。").arg(name);
}

void TZarnEditFrame::inputRefused(int col, int row)
{
    const int page = activePage();
    if (page < 0)
        return;
    ZarnMessageBox::Show(this, InputRefusedText(book_, page, col, row), QStringLiteral("提示信息"),
                         ZarnMessageBox::Icon::Information);
}

void TZarnEditFrame::ssMainKeyUp(int key)
{
    const QModelIndex index = ssMain_->currentIndex();
    const int page = activePage();
    if (key != Qt::Key_Delete || !template_ || page < 0 || !index.isValid())
        return;
    template_->ClearCellToZero(page, index.column(), index.row());
    ShowCurrentCellFormula();
}

void TZarnEditFrame::ssMainSetSelection()
{
    const QModelIndex index = ssMain_->currentIndex();
    const int page = activePage();
    if (!canSubmit_ || !template_ || page < 0 || !index.isValid() || !book_.acceptsInput(page, index.column(), index.row()))
        return;
    const workbook::CellStyle style = book_.cellStyle(page, index.column(), index.row());
    const bool textCell = style.numberFormat == kTextFormat
        || (style.numberFormat == kGeneralFormat && style.alignment != workbook::HorizontalAlignment::Right);
    // Check-box, date and list cells are filled by their clicks; an editor
    // open under a picker would write its old text back over the choice.
    const int col = index.column(), row = index.row();
    if (!textCell || template_->FindCheckbox(page, col, row) || template_->IsDateCell(page, col, row)
        || template_->IsListValueCell(page, col, row) || template_->IsDyListCell(page, col, row))
        return;
    // Opened once the selection has settled, so that the view's own
    // handling of the click or key does not close it again. By then a window
    // may have opened over the frame (the fill window of the pop-up menu, a
    // picker): an editor opened behind it would later write its old text
    // back over what the window put into the cell.
    QTimer::singleShot(0, ssMain_, [grid = ssMain_, index] {
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal && !modal->isAncestorOf(grid))
            return;
        if (grid->currentIndex() == index && !grid->IsEditing())
            grid->edit(index);
    });
}

// --- pop-up menu and dynamic rows --------------------------------------------

void TZarnEditFrame::menuSSMainPopup()
{
    QAction* addRow = action(menuSSMain_, "cmdFormAddRow");
    QAction* deleteRow = action(menuSSMain_, "cmdFormDeleteRow");
    const bool balanceSheet = template_ && book_.sheetIndex(TZarnBalanceSheet::kSheetCaption) >= 0;
    action(menuSSMain_, "muList")->setVisible(formTypeName() == QLatin1String("TAX_GZDG_ZDGZDG") && balanceSheet);

    TBalanceRuleCell cell;
    TBalanceRuleStore* rules = context_.BalanceRules;
    const bool haveCell = rules && ruleCell(cell);
    const bool canFetch = haveCell && rules->CanFetch(cell);
    const bool stored = haveCell && rules->HasStoredRule(cell);
    // Read-only books and locked cells take no fetched amounts; a rule is
    // cancelled in any book that is not read-only.
    const bool writable = haveCell && book_.acceptsInput(activePage(), ssMain_->currentIndex().column(),
                                                         ssMain_->currentIndex().row());
    action(menuSSMain_, "cmdAutoGetData")->setEnabled(canFetch && writable);
    action(menuSSMain_, "muDelgz")->setEnabled(canFetch && !book_.isReadOnly() && (stored || rules->HoldsRule(cell)));
    action(menuSSMain_, "muRuleHistory")->setEnabled(stored);

    const int page = activePage();
    const QModelIndex index = ssMain_->currentIndex();
    const bool rowsAllowed = template_ && page >= 0 && !book_.isReadOnly();
    addRow->setEnabled(rowsAllowed);
    deleteRow->setEnabled(rowsAllowed);
    if (canSubmit_ && template_ && page >= 0 && index.isValid()) {
        bool canAdd = false, canDelete = false;
        template_->GetDynamicRegionState(page, index.column(), index.row(), canAdd, canDelete);
        addRow->setVisible(canAdd);
        deleteRow->setVisible(canDelete);
    }
}

void TZarnEditFrame::AddDynamicRow()
{
    const int page = activePage();
    if (!template_ || page < 0)
        return;
    if (template_->AddDynamicRow(page)) {
        overlayDirty_ = true;
        changedByClick();
    }
}

void TZarnEditFrame::DeleteDynamicRow()
{
    const int page = activePage();
    const QModelIndex index = ssMain_->currentIndex();
    if (!template_ || page < 0 || !index.isValid())
        return;
    // The engine deletes whatever row it is given in its current region:
    // the row is first asked about, which also makes its region current.
    bool canAdd = false, canDelete = false;
    template_->GetDynamicRegionState(page, index.column(), index.row(), canAdd, canDelete);
    if (!canDelete || !template_->DeleteDynamicRow(page, index.row())) {
        ZarnMessageBox::Show(this, QStringLiteral("删除失败：当前行不能被删除。"), QStringLiteral("删除行"),
                             ZarnMessageBox::Icon::Error);
        return;
    }
    overlayDirty_ = true;
    changedByClick();
}

// --- balance rules -----------------------------------------------------------

bool TZarnEditFrame::ruleCell(TBalanceRuleCell& cell) const
{
    const int page = activePage();
    const QModelIndex index = ssMain_->currentIndex();
    if (!template_ || !FormMD || page < 0 || !index.isValid())
        return false;
    cell.AccountID = formAccountID();
    cell.FiscalYear = FormMD->BizDateBegin.date().year();
    cell.FormType = FormMD->FormType;
    cell.SheetIndex = page;
    cell.CellXY = workbook::cellName(index.column(), index.row());
    return true;
}

void TZarnEditFrame::FetchByRule()
{
    TBalanceRuleCell cell;
    TBalanceRuleStore* rules = context_.BalanceRules;
    if (!rules || !ruleCell(cell))
        return;
    const QModelIndex index = ssMain_->currentIndex();
    const int page = cell.SheetIndex, col = index.column(), row = index.row();
    if (!book_.acceptsInput(page, col, row) || !rules->CanFetch(cell))
        return;
    ssMain_->HideEditor();
    OldCellText = book_.storedText(page, col, row);
    const TBalanceFetchResult result = rules->FetchByRule(cell, book_, book_.sheet(page).caption(), this);
    if (!result.Accepted)
        return;
    if (result.Batch) {
        for (const QString& entry : result.WrittenCells) {
            const QStringList parts = entry.split(QLatin1Char(','));
            OldCellText = parts.value(1);
            LogCellEdit(parts.value(0));
        }
    } else {
        // A figure the cell cannot keep is refused, as a typed one is.
        if (CellEditChecks::HasTooManyDigits(book_, book_.cellStyle(page, col, row), result.TotalValue)) {
            ZarnMessageBox::Show(this,
                                 QString::fromUtf16(CellEditChecks::kTooManyDigitsRefusal)
                                     + QStringLiteral("\r\n取得的金额：") + result.TotalValue,
                                 QString::fromUtf16(CellEditChecks::kCheckCaption), ZarnMessageBox::Icon::Warning);
            return;
        }
        {
            workbook::WorkbookUpdate update(book_);
            book_.setCellText(page, col, row, result.TotalValue);
            workbook::CellStyle style = book_.cellStyle(page, col, row);
            style.background = 37;
            book_.setCellStyle(page, col, row, style);
        }
        book_.recalculate();
        LogCellEdit(cell.CellXY);
    }
    overlayDirty_ = true;
    SetModified(true);
}

void TZarnEditFrame::muDelgzClick()
{
    TBalanceRuleCell cell;
    TBalanceRuleStore* rules = context_.BalanceRules;
    if (!rules || !ruleCell(cell))
        return;
    if (ZarnMessageBox::Show(this, QStringLiteral("确定取消取数规则设置?"), QStringLiteral("提示"),
                             ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    rules->DeleteRule(cell);
    const QModelIndex index = ssMain_->currentIndex();
    workbook::CellStyle style = book_.cellStyle(cell.SheetIndex, index.column(), index.row());
    style.background = 1;
    book_.setCellStyle(cell.SheetIndex, index.column(), index.row(), style);
}

void TZarnEditFrame::muRuleHistoryClick()
{
    TBalanceRuleCell cell;
    if (context_.BalanceRules && ruleCell(cell))
        context_.BalanceRules->ShowHistory(cell, this);
}

void TZarnEditFrame::ReadBalanceSheet(bool withMessages)
{
    if (!template_ || !FormMD || !context_.Queries)
        return;
    TZarnBalanceSheet sheet(book_, *context_.Queries);
    const auto ask = [this](const QString& question) {
        return ZarnMessageBox::Show(this, question, QStringLiteral("提示"), ZarnMessageBox::Icon::Question,
                                    QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TZarnBalanceSheet::Result result =
        sheet.Read(formAccountID(), FormMD->BizDateBegin.date().year(), withMessages, ask);
    QApplication::restoreOverrideCursor();
    // A failed read leaves the sheet as far as it got: changed all the same.
    if (result.outcome == TZarnBalanceSheet::Outcome::Done || result.outcome == TZarnBalanceSheet::Outcome::Failed) {
        overlayDirty_ = true;
        SetModified(true);
    }
    if (!result.message.isEmpty())
        ZarnMessageBox::Show(this, result.message, QStringLiteral("提示"), ZarnMessageBox::Icon::Information);
}

// --- painting ----------------------------------------------------------------

void TZarnEditFrame::ensureOverlay()
{
    if (overlayDirty_ || overlayPage_ != activePage())
        rebuildOverlay();
}

void TZarnEditFrame::rebuildOverlay()
{
    overlay_.clear();
    overlayLinks_.clear();
    overlayPage_ = activePage();
    overlayDirty_ = false;
    if (!template_ || overlayPage_ < 0)
        return;
    // Records may name cells beyond the used range (an empty check box):
    // the scan covers them too.
    const workbook::Sheet& sheet = book_.sheet(overlayPage_);
    int rows = sheet.usedRowCount(), cols = sheet.usedColumnCount();
    const auto cover = [&](int col, int row) {
        cols = std::max(cols, col + 1);
        rows = std::max(rows, row + 1);
    };
    const auto coverName = [&](const QString& name) {
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        int col = 0, row = 0;
        if (dot < 0) {
            if (workbook::parseCellName(name, &col, &row))
                cover(col, row);
            return;
        }
        const auto region = template_->DynamicRegions().find(name.left(dot));
        if (region != template_->DynamicRegions().end())
            cover(std::max(region->second->Right, CellColumnFromLetters(name.mid(dot + 1))), region->second->Bottom);
    };
    for (const auto& [key, box] : template_->Checkboxes())
        if (box->Sheet == overlayPage_)
            coverName(box->Cell);
    for (const auto& [key, hint] : template_->Hints())
        if (hint->Sheet == overlayPage_) {
            cover(hint->Right, hint->Bottom);
            if (!hint->Region.isEmpty())
                coverName(hint->Region + QStringLiteral(".A"));
        }
    // A link entry is found only through its own cell name.
    for (const auto& [key, link] : template_->HyperLinks())
        if (link->Sheet == overlayPage_ && template_->IsHyperLinkCell(overlayPage_, link->Left, link->Top))
            overlayLinks_.insert((qint64(link->Top) << 32) | qint64(link->Left));
    rows = std::min(rows, workbook::kMaxRows);
    cols = std::min(cols, workbook::kMaxColumns);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const TOTCheckbox* box = template_->FindCheckbox(overlayPage_, col, row);
            const bool hint = !template_->GetCellHint(overlayPage_, col, row).trimmed().isEmpty();
            if (box || hint)
                overlay_.push_back({col, row, box, hint});
        }
}

void TZarnEditFrame::ssMainOnAfterPaint(QPainter& painter)
{
    const int page = activePage();
    if (!template_ || page < 0 || !ssMain_->model())
        return;
    ensureOverlay();
    // The frames are those of the shown page: found again when the findings
    // or the page change.
    if (overlayFindingsGeneration_ != findingsGeneration_ || overlayFindingsPage_ != page) {
        overlayFindingsGeneration_ = findingsGeneration_;
        overlayFindingsPage_ = page;
        overlayFindings_.clear();
        if (findings_)
            for (const auto& [key, rule] : *findings_) {
                int p = 0, c = 0, r = 0;
                if (parseFindingKey(key, &p, &c, &r) && p == page)
                    overlayFindings_.emplace_back(c, r);
            }
    }
    const QRect visible = ssMain_->viewport()->rect();
    const auto cellRect = [&](int col, int row) -> QRect {
        if (ssMain_->isRowHidden(row) || ssMain_->isColumnHidden(col))
            return {};
        const QRect r = ssMain_->visualRect(ssMain_->model()->index(row, col));
        return r.intersects(visible) ? r : QRect();
    };

    static const QColor kBoxFill(235, 239, 249);
    static const QColor kGreen(0, 128, 0);
    const QPen oldPen = painter.pen();
    const QBrush oldBrush = painter.brush();

    for (const OverlayCell& cell : overlay_) {
        const QRect r = cellRect(cell.Col, cell.Row);
        if (r.isEmpty())
            continue;
        const bool merged = ssMain_->rowSpan(cell.Row, cell.Col) != 1 || ssMain_->columnSpan(cell.Row, cell.Col) != 1;
        if (cell.Box && book_.isProtected() && !merged) {
            painter.fillRect(r, kBoxFill);
            if (r.width() >= 12 && r.height() >= 12) {
                const int left = r.left() + (r.width() - 12) / 2, top = r.top() + (r.height() - 12) / 2;
                painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
                painter.setBrush(Qt::white);
                painter.drawRect(left, top, 11, 11);
                if (book_.storedText(page, cell.Col, cell.Row) == cell.Box->On) {
                    painter.setPen(QPen(kGreen, 1));
                    const int L = left, T = top;
                    painter.drawLine(L + 2, T + 4, L + 6, T + 8);
                    painter.drawLine(L + 2, T + 5, L + 5, T + 8);
                    painter.drawLine(L + 2, T + 6, L + 5, T + 9);
                    painter.drawLine(L + 8, T + 2, L + 4, T + 6);
                    painter.drawLine(L + 8, T + 3, L + 4, T + 7);
                    painter.drawLine(L + 8, T + 4, L + 5, T + 7);
                }
            }
        }
    }

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine));
    bool selectionIsFinding = false;
    const QModelIndexList selected = ssMain_->selectionModel() ? ssMain_->selectionModel()->selectedIndexes()
                                                               : QModelIndexList();
    int selLeft = INT_MAX, selTop = INT_MAX, selRight = -1, selBottom = -1;
    for (const QModelIndex& i : selected) {
        selLeft = std::min(selLeft, i.column());
        selTop = std::min(selTop, i.row());
        selRight = std::max(selRight, i.column());
        selBottom = std::max(selBottom, i.row());
    }
    for (const auto& [col, row] : overlayFindings_) {
        // A merged area's first cell gives the rectangle of the whole area.
        const QRect r = cellRect(col, row);
        if (!r.isEmpty())
            painter.drawRect(r.adjusted(1, 1, -1, -1));
        if (col == selLeft && row == selTop)
            selectionIsFinding = true;
    }
    // The hint markers come last, so that a finding's frame leaves them seen.
    painter.setPen(QPen(kGreen, 1));
    for (const OverlayCell& cell : overlay_) {
        if (!cell.Hint)
            continue;
        const QRect r = cellRect(cell.Col, cell.Row);
        if (r.isEmpty())
            continue;
        for (int i = 0; i < 4; ++i)
            painter.drawLine(r.right() - i, r.top(), r.right() - i, r.top() + 3 - i);
    }
    if (selectionIsFinding && ssMain_->selectionMode() != QAbstractItemView::NoSelection) {
        const QRect first = ssMain_->visualRect(ssMain_->model()->index(selTop, selLeft));
        const QRect last = ssMain_->visualRect(ssMain_->model()->index(selBottom, selRight));
        const QRect area = first.united(last).intersected(visible);
        if (!area.isEmpty()) {
            painter.setPen(QPen(QColor(255, 0, 0), 3, Qt::SolidLine));
            painter.drawRect(area.adjusted(1, 1, -2, -2));
        }
    }
    painter.setPen(oldPen);
    painter.setBrush(oldBrush);
}

TToolValueListForm* TZarnEditFrame::ListValueForm() const
{
    return listForm_.data();
}
