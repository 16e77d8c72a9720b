// The editing frame's validation findings and cell edit log.

#include "TZarnEditFrame.h"

#include "CellAddress.h"
#include "EditFrameRoutines.h"
#include "JoinedTransaction.h"
#include "SystemConfigKey.h"
#include "TToolValidateForm.h"
#include "TZarnFormMD.h"
#include "TZarnSytemConfig.h"
#include "TZarndgDM.h"

#include <QDateTime>

void TZarnEditFrame::clearFindings()
{
    findings_.reset();
}

void TZarnEditFrame::LoadValidationRules()
{
    clearFindings();
    if (template_)
        findings_ = std::make_unique<TZarnTemplate::ValidationEntries>(template_->GetValidationRules());
}

bool TZarnEditFrame::HasNoValidationProblems()
{
    LoadValidationRules();
    return !findings_ || findings_->empty();
}

QStringList TZarnEditFrame::FindingKeys() const
{
    QStringList keys;
    if (findings_)
        for (const auto& [key, rule] : *findings_)
            keys << key;
    return keys;
}

bool TZarnEditFrame::ShowValidationResults(const TZarnTemplate::ValidationEntries* findings)
{
    if (!findings)
        return false;
    if (!validateForm_)
        validateForm_ = new TToolValidateForm(window());
    validateForm_->SetFrame(this);
    validateForm_->Fill(findings);
    validateForm_->show();
    return true;
}

QString TZarnEditFrame::GetEditLogKey(const QString& cellName) const
{
    return QStringList{FormMD ? FormMD->URL : QString(), AccountID, QString::number(book_.activeSheet()), cellName}
        .join(QLatin1Char('.'));
}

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
    TCellEditLog& entry = it->second;
    entry.OldValue = OldCellText;
    entry.NewValue = newText;
    entry.Balance = CellEditBalance(OldCellText, newText, entry.Balance);
}

void TZarnEditFrame::FlushEditLog()
{
    std::vector<TCellEditLog> rows;
    const QString editor = context_.Config->Text(ConfigKey::LoginName);
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& [key, entry] : editLog_) {
        if (entry.OldValue == entry.NewValue)
            continue;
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
