// The editor window's search over the cells of its shown sheets, and the
// windows it opens around the findings list.

#include "TZarnEditForm.h"

#include "CellAddress.h"
#include "SheetGridView.h"
#include "TFormFindDialog.h"
#include "TFormPropertiesForm.h"
#include "TFrmZarnFormGuide.h"
#include "TValidateDataForm.h"
#include "TZarnEditFrame.h"

#include <QAction>
#include <QTreeWidget>

namespace {

struct FindOptions {
    QString Text;
    bool EditableOnly = false;
    bool WholeCell = false;
    Qt::CaseSensitivity Case = Qt::CaseInsensitive;
};

// Visits the matching cells of sheet `page` from (startCol, startRow) on, row
// by row and left to right (later rows from column A), until `found` returns
// false; false when it did.
bool walkSheet(const workbook::Workbook& book, int page, int startCol, int startRow, const FindOptions& options,
               const std::function<bool(int col, int row, const QString& text)>& found)
{
    bool goOn = true;
    const workbook::CellRect rest{0, startRow, workbook::kMaxColumns - 1, workbook::kMaxRows - 1};
    // Only stored cells can hold text; the search text is never empty.
    book.sheet(page).forEachCell(rest, [&](int col, int row, const workbook::Cell&) {
        if (!goOn || (row == startRow && col < startCol))
            return;
        const QString text = book.displayText(page, col, row);
        const bool matches = options.WholeCell ? text.compare(options.Text, options.Case) == 0
                                               : text.contains(options.Text, options.Case);
        if (!matches || (options.EditableOnly && book.cellStyle(page, col, row).locked))
            return;
        goOn = found(col, row, text);
    });
    return goOn;
}

} // namespace

bool TZarnEditForm::FindNext(const QString& text, bool allSheets, bool editableOnly, bool wholeCell, bool matchCase,
                             bool fromStart)
{
    if (!editFrame_ || text.isEmpty())
        return false;
    const std::vector<int>& pages = editFrame_->VisibleSheets();
    if (pages.empty())
        return false;
    const FindOptions options{text, editableOnly, wholeCell, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive};
    const int active = std::max(0, editFrame_->GetActiveSheetPosition());
    int startPosition = allSheets && fromStart ? 0 : active;
    int startCol = 0;
    int startRow = 0;
    if (!fromStart && editFrame_->ssMain()) {
        const QModelIndex current = editFrame_->ssMain()->currentIndex();
        if (current.isValid()) {
            startRow = current.row();
            startCol = current.column() + 1;
        }
    }
    const int lastPosition = allSheets ? int(pages.size()) - 1 : startPosition;
    workbook::Workbook& book = editFrame_->Book();
    for (int position = startPosition; position <= lastPosition; ++position) {
        int matchCol = -1;
        int matchRow = -1;
        walkSheet(book, pages[std::size_t(position)], startCol, startRow, options, [&](int col, int row, const QString&) {
            matchCol = col;
            matchRow = row;
            return false;
        });
        if (matchCol >= 0) {
            GoToCell(position, matchCol, matchRow);
            activateWindow();
            return true;
        }
        startCol = 0;
        startRow = 0;
    }
    return false;
}

bool TZarnEditForm::FindAll(const QString& text, bool allSheets, std::vector<FindMatch>& results, bool matchCase,
                            bool wholeCell, bool editableOnly)
{
    results.clear();
    if (!editFrame_ || text.isEmpty())
        return false;
    const std::vector<int>& pages = editFrame_->VisibleSheets();
    const QStringList& captions = editFrame_->SheetCaptions();
    const FindOptions options{text, editableOnly, wholeCell, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive};
    // Only the active sheet when not every sheet is searched.
    const int first = allSheets ? 0 : std::max(0, editFrame_->GetActiveSheetPosition());
    const int last = allSheets ? int(pages.size()) - 1 : std::min(first, int(pages.size()) - 1);
    const workbook::Workbook& book = editFrame_->Book();
    for (int position = first; position <= last; ++position) {
        const QString caption = position < captions.size() ? captions[position] : QString();
        walkSheet(book, pages[std::size_t(position)], 0, 0, options, [&](int col, int row, const QString& shown) {
            results.push_back({caption, position, workbook::cellName(col, row), shown});
            return true;
        });
    }
    return !results.empty();
}

void TZarnEditForm::GoToCell(int position, const QString& cellName)
{
    int col = 0;
    int row = 0;
    if (!editFrame_ || !workbook::parseCellName(cellName, &col, &row))
        return;
    GoToCell(position, col, row);
    activateWindow();
    if (editFrame_->ssMain())
        editFrame_->ssMain()->setFocus();
}

void TZarnEditForm::ShowFindDialog()
{
    TFormFindDialog::Instance()->ShowFor(this);
}

void TZarnEditForm::ShowValidationDetail()
{
    TValidateDataForm* detail = TValidateDataForm::Instance();
    detail->LoadFrom(lvValidations_);
    // The findings are this form's: the window goes when the form does.
    const QMetaObject::Connection follow = editFrame_ ? editFrame_->BindWindow(detail) : QMetaObject::Connection();
    detail->exec();
    disconnect(follow);
}

void TZarnEditForm::ShowFormGuide()
{
    if (!editFrame_ || !formType_)
        return;
    const workbook::Workbook& book = editFrame_->Book();
    QStringList visible;
    for (int page = 0; page < book.sheetCount(); ++page)
        if (book.sheet(page).isVisible())
            visible << QString::number(page);
    const TZarnEditFrameContext& context = editFrame_->Context();
    TFrmZarnFormGuide* guide = TFrmZarnFormGuide::PrepareGuide(
        context.FormData, context.Config, formType_->Name, book.activeSheet(), visible.join(QLatin1Char(',')),
        editFrame_->CurrentCellName());
    // The guide shows this form's sheets: it goes when the form does.
    const QMetaObject::Connection follow = editFrame_->BindWindow(guide);
    guide->exec();
    disconnect(follow);
}

void TZarnEditForm::ShowFormProperties()
{
    if (!editFrame_ || !editFrame_->Template() || !formType_)
        return;
    const TZarnEditFrameContext& context = editFrame_->Context();
    TFormPropertiesForm* properties = TFormPropertiesForm::Instance();
    properties->SetSources(context.Accounts, context.Misc, context.Globals);
    // The window writes into this form's template: it goes when the form
    // does, and nothing of it reaches the form held next.
    QPointer<TZarnEditFrame> frame = editFrame_;
    const qint32 shownForm = FormID;
    const QMetaObject::Connection follow = frame->BindWindow(properties);
    const bool changed = properties->ShowProperties(GetAccountID(), editFrame_->Template(), editFrame_->CanSubmit(),
                                                    formType_->SubCategory, formType_->Category);
    disconnect(follow);
    if (!changed || !frame || frame != editFrame_ || FormID != shownForm || !frame->Template())
        return;
    // The new values are in the workbook only: saved first, then read back.
    editFrame_->SetModified(true);
    ReloadForm(true);
}
