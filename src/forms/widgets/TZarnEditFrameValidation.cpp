// The editing frame's validation findings and cell edit log.

#include "TZarnEditFrame.h"

#include "CellAddress.h"
#include "CellEditChecks.h"
#include "EditFrameRoutines.h"
#include "JoinedTransaction.h"
#include "SystemConfigKey.h"
#include "TToolValidateForm.h"
#include "TZarnFormMD.h"
#include "TZarnSytemConfig.h"
#include "TZarnMiscHelper.h"
#include "TZarndgDM.h"
#include "ZarnTemplateRoutines.h"

#include <QDateTime>
#include <map>
#include <set>

// The counter moves on with each change of the findings, so a holder of an older number can tell
// that its view is out of date.
void TZarnEditFrame::clearFindings()
{
    findings_.reset();
    ++findingsGeneration_;
}

// Rebuilds the findings from the current cell values: the form's own rules first, then code list
// mismatches, then values that cannot be filed. The counter rises once for clearing and once for
// the finished list, say from 7 to 9, so compare it for a difference, not for a step of one.
// Without a template the findings stay null.
void TZarnEditFrame::LoadValidationRules()
{
    clearFindings();
    // The entries in findings_ point to rules owned by listFindings_, so the entries have to be
    // dropped first, as clearFindings has just done.
    listFindings_.clear();
    if (!template_)
        return;
    findings_ = std::make_unique<TZarnTemplate::ValidationEntries>(template_->GetValidationRules());
    addListFindings(*findings_);
    addUnfileableFindings(*findings_);
    ++findingsGeneration_;
}

// Checks the stored text of every code cell against its code table. Empty cells are passed over,
// and definitions whose sheet is not in the book are skipped. Each table is fetched once per call,
// however many cells use it.
void TZarnEditFrame::addListFindings(TZarnTemplate::ValidationEntries& findings)
{
    // A code cell holding a text its list does not offer would be filed as
    // it stands: a finding like those of the form's own rules.
    if (!context_.Misc)
        return;
    std::map<QString, QMap<QString, QString>> tables;
    std::set<const TOTListValueDef*> seen;  // an entry may stand under two keys
    for (const auto& [key, def] : template_->ListValues()) {
        if (!seen.insert(def.get()).second || def->Sheet < 0 || def->Sheet >= book_.sheetCount())
            continue;
        std::vector<TCellPoint> cells;
        // A code cell without a dot is one fixed cell. With a dot it is a region name and a
        // column, checked on each row of the region: "R.C" with Top 5 and Bottom 7 covers C5, C6
        // and C7.
        const qsizetype dot = def->CodeCell.indexOf(u'.');
        if (dot < 0) {
            cells.push_back(CellPointFromString(def->CodeCell));
        } else {
            // The region's present bounds are used, so the check has to run again after rows are
            // added or removed.
            const auto region = template_->DynamicRegions().find(def->CodeCell.left(dot));
            if (region == template_->DynamicRegions().end())
                continue;
            for (int row = region->second->Top; row <= region->second->Bottom; ++row)
                cells.push_back({CellColumnFromLetters(def->CodeCell.mid(dot + 1)), row});
        }
        const CellEditChecks::ListCell kind{true, def->CodeCell == def->NameCell, def->Multiple != 0};
        for (const TCellPoint& cell : cells) {
            const QString text = book_.storedText(def->Sheet, cell.Col, cell.Row);
            if (text.isEmpty())
                continue;
            auto table = tables.find(def->Source);
            if (table == tables.end())
                table = tables.emplace(def->Source, context_.Misc->GetCodeTable(def->Source)).first;
            if (!CellEditChecks::IsListValue(table->second, text, kind))
                addOwnFinding(findings, def->Sheet, cell.Col, cell.Row, QStringLiteral("代码列表中没有这个值：") + text);
        }
    }
}

// Adds a finding that does not come from the form's rules. The key is made of sheet, column and
// row, so sheet 0, column 3, row 7 gives "0_3_7"; two findings on one cell share a key and both
// stay in the list.
void TZarnEditFrame::addOwnFinding(TZarnTemplate::ValidationEntries& findings, int sheet, int col, int row,
                                   const QString& description)
{
    auto rule = std::make_unique<TOTCellValidationRule>();
    rule->Sheet = sheet;
    rule->Col = col;
    rule->Row = row;
    rule->Level = 1;
    rule->Position = book_.sheet(sheet).caption() + workbook::cellName(col, row);
    rule->Description = description;
    // The list gets a plain pointer while listFindings_ takes ownership on the next line. Moving
    // the unique_ptr does not move the rule itself, so the pointer holds until listFindings_ is
    // cleared.
    findings.emplace_back(QStringLiteral("%1_%2_%3").arg(sheet).arg(col).arg(row), rule.get());
    listFindings_.push_back(std::move(rule));
}

// Each reason ends in a colon and is followed by the value as shown. A new Kind needs its own case
// here, or its finding would carry the value without a reason.
void TZarnEditFrame::addUnfileableFindings(TZarnTemplate::ValidationEntries& findings)
{
    // What export and filing refuse is an error of the check as well, with
    // its cell framed like the others.
    using Kind = TZarnTemplate::UnfileableCell::Kind;
    for (const TZarnTemplate::UnfileableCell& cell : template_->UnfileableCells()) {
        QString why;
        switch (cell.Why) {
        case Kind::Error: why = QStringLiteral("单元格的计算结果是错误值，不能申报："); break;
        case Kind::Amount: why = QStringLiteral("金额单元格中应是不超过15位数字的数值，不能申报："); break;
        case Kind::LargeComputed:
            why = QStringLiteral("计算得出的金额超过13位整数，报表不能准确计算到分，不能申报：");
            break;
        case Kind::LostDigits:
            why = QStringLiteral("计算过程超出报表能准确计算的位数，报表不能准确计算到分，不能申报：");
            break;
        }
        addOwnFinding(findings, cell.Sheet, cell.Col, cell.Row, why + cell.Shown);
    }
}

// Checks afresh on each call, so the answer fits the present cells and not an earlier check. With
// no form open there are no findings and the result is true.
bool TZarnEditFrame::HasNoValidationProblems()
{
    LoadValidationRules();
    return !findings_ || findings_->empty();
}

// Lists the keys of the last check without running a new one; a cell with several findings appears
// several times.
QStringList TZarnEditFrame::FindingKeys() const
{
    QStringList keys;
    if (findings_)
        for (const auto& [key, rule] : *findings_)
            keys << key;
    return keys;
}

// Shows the given findings in a window that is created once and reused. Only null is refused; an
// empty list still opens the window. Later refreshes through the binding use findings_, not the
// list passed here.
bool TZarnEditFrame::ShowValidationResults(const TZarnTemplate::ValidationEntries* findings)
{
    if (!findings)
        return false;
    if (!validateForm_) {
        validateForm_ = new TToolValidateForm(window());
        // The list follows the form: another form's (or a reloaded one's)
        // findings replace it, and without a form it goes.
        BindWindow(validateForm_, [this] {
            if (!validateForm_)
                return;
            if (template_ && findings_)
                validateForm_->Fill(findings_.get());
            else
                validateForm_->close();
        });
    }
    validateForm_->SetFrame(this);
    validateForm_->Fill(findings);
    validateForm_->show();
    return true;
}

// The parts are joined by dots, so cell B5 on sheet 2 gives "url.account.2.B5". Including the
// sheet and account keeps equal cell names apart in editLog_.
QString TZarnEditFrame::GetEditLogKey(const QString& cellName) const
{
    return QStringList{FormMD ? FormMD->URL : QString(), AccountID, QString::number(book_.activeSheet()), cellName}
        .join(QLatin1Char('.'));
}

// Compares the cell with OldCellText, which must hold the text from before the edit when this is
// called. Unchanged text and names that are not a cell are ignored.
void TZarnEditFrame::LogCellEdit(const QString& cellName)
{
    int col = 0, row = 0;
    const int page = activePage();
    if (page < 0 || !workbook::parseCellName(cellName, &col, &row))
        return;
    const QString newText = book_.displayText(page, col, row);
    if (newText == OldCellText)
        return;
    const QString key = GetEditLogKey(cellName);
    auto it = editLog_.find(key);
    if (it == editLog_.end()) {
        TCellEditLog entry;
        entry.FormUrl = FormMD ? FormMD->URL : QString();
        entry.AccountID = AccountID;
        entry.SheetName = book_.sheet(page).caption();
        entry.SheetIndex = page;
        entry.CellXY = cellName;
        it = editLog_.emplace(key, std::move(entry)).first;
    }
    // Repeated edits of a cell share one entry. After 10 to 15 and then 15 to 12 it holds 15 and
    // 12, while Balance is worked out from its previous value and so carries over the earlier
    // edit.
    TCellEditLog& entry = it->second;
    entry.OldValue = OldCellText;
    entry.NewValue = newText;
    entry.Balance = CellEditBalance(OldCellText, newText, entry.Balance);
}

// Writes the collected edits to the database, all with the same editor and time. With nothing to
// write it returns before a transaction is started.
void TZarnEditFrame::FlushEditLog()
{
    std::vector<TCellEditLog> rows;
    const QString editor = context_.Config->Text(ConfigKey::LoginName);
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& [key, entry] : editLog_) {
        if (entry.OldValue == entry.NewValue)
            continue;
        // Works on a copy, so the editor, time and current account are filled in without changing
        // the entry in editLog_.
        TCellEditLog row = entry;
        row.AccountID = AccountID;
        row.EditSM.clear();
        row.EditOr = editor;
        row.EditDateTime = now;
        rows.push_back(std::move(row));
    }
    if (rows.empty())
        return;
    // One unit: a save never leaves half of its edits logged.
    TZarndgDM dm(*context_.Database);
    RunJoiningTransaction(*context_.Database, {QStringLiteral("t_CellValueEdit_Log")}, [&] {
        for (const TCellEditLog& row : rows)
            dm.InsertCellEditLog(row);
    });
}
