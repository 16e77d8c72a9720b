// The editor window's sheet lists, sheet changes, operate menu and findings.

#include "TZarnEditForm.h"

#include "CellAddress.h"
#include "GbkCodec.h"
#include "SheetGridView.h"
#include "TZarnEditFrame.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The selected navigation item: bold, in the window's highlight blue.
const QColor kSelectedColor(88, 138, 223);

// Reads the visible text of a rich-text (RTF) file: control words and the
// font, colour and style tables are dropped, \par ends a line, \'hh bytes are
// GBK (the code page these notes are written in) and \uN is a code point.
QString rtfToText(const QByteArray& rtf)
{
    QString out;
    QByteArray pending;  // \'hh bytes of one run, decoded together
    // A GBK character can span two escapes: \'d6\'d0 is the single character 中, so the bytes are
    // gathered and decoded as one run. Whatever appends to the output must flush first, or the
    // text would change order.
    auto flush = [&] {
        if (!pending.isEmpty()) {
            out += gbk::Decode(pending);
            pending.clear();
        }
    };
    // One skip flag per open group, above a base entry for text outside all groups. The base is
    // never popped, so back() stays valid even with surplus closing braces.
    std::vector<char> skipStack{0};
    int skipChars = 0;
    const int n = int(rtf.size());
    for (int i = 0; i < n; ++i) {
        const char c = rtf[i];
        char& skip = skipStack.back();
        if (c == '{') {
            // A nested group inherits the flag, so a skipped table stays skipped at any depth, and
            // the closing brace restores the outer state. The push may move the vector's storage,
            // so the reference skip must not be used after it.
            skipStack.push_back(skip);
            continue;
        }
        if (c == '}') {
            flush();
            if (skipStack.size() > 1)
                skipStack.pop_back();
            continue;
        }
        if (c == '\\' && i + 1 < n) {
            const char next = rtf[i + 1];
            if (next == '\'' && i + 3 < n) {
                bool ok = false;
                const int byte = rtf.mid(i + 2, 2).toInt(&ok, 16);
                // Three here and one from the loop pass the four characters of \'hh.
                i += 3;
                if (skipChars > 0) {
                    --skipChars;
                    continue;
                }
                if (ok && !skip)
                    pending.append(char(byte));
                continue;
            }
            // Escaped backslashes and braces are plain text and must not reach the group stack.
            if (next == '\\' || next == '{' || next == '}') {
                ++i;
                if (!skip) {
                    flush();
                    out += QLatin1Char(next);
                }
                continue;
            }
            // \* marks a destination a reader may ignore, so the rest of the group is dropped.
            if (next == '*') {
                ++i;
                skip = 1;
                continue;
            }
            int j = i + 1;
            while (j < n && std::isalpha(static_cast<unsigned char>(rtf[j])))
                ++j;
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            int k = j;
            if (k < n && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k])))) {
                ++k;
                while (k < n && std::isdigit(static_cast<unsigned char>(rtf[k])))
                    ++k;
            }
            const int param = rtf.mid(j, k - j).toInt();
            if (k < n && rtf[k] == ' ')
                ++k;
            // The loop's own increment then lands on k, the first character after the control
            // word.
            i = k - 1;
            if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info"
                || word == "pict")
                skip = 1;
            if (skip)
                continue;
            if (word == "par" || word == "line") {
                flush();
                out += QLatin1Char('\n');
            } else if (word == "tab") {
                flush();
                out += QLatin1Char('\t');
            } else if (word == "u") {
                flush();
                // RTF writes this number as a signed 16-bit value, so the upper half arrives
                // negative: -3913 + 65536 = 61623, which is U+F0B7.
                out += QChar(char16_t(param < 0 ? param + 65536 : param));
                skipChars = 1;
            }
            continue;
        }
        // Line breaks in the RTF source are only layout; real ones come from \par and \line.
        if (c == '\r' || c == '\n' || skipStack.back())
            continue;
        if (skipChars > 0) {
            --skipChars;
            continue;
        }
        flush();
        out += QLatin1Char(c);
    }
    flush();
    return out;
}

} // namespace

// --- sheet lists ---------------------------------------------------------------

void TZarnEditForm::FillSheetLists(const QStringList& captions)
{
    // Clearing and filling the combo box moves its current index; the flag makes comboChanged
    // ignore those moves.
    filling_ = true;
    mnuFormList_->clear();
    barIndex_ = -1;
    cbbFormsList_->clear();
    // takeChildren only detaches the items, so they have to be deleted here.
    qDeleteAll(nbGroup_->takeChildren());
    for (int i = 0; i < captions.size(); ++i) {
        QAction* item = mnuFormList_->addAction(captions[i]);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, i] {
            // trigger() carries no position, so barIndex_ must be set before it.
            barIndex_ = i;
            Action("actFormSelect")->trigger();
        });
        cbbFormsList_->addItem(captions[i], i + 1);
        auto* nav = new QTreeWidgetItem(nbGroup_, QStringList{captions[i]});
        nav->setToolTip(0, captions[i]);
        // The position read back by sheetItemClick and highlightSheetItem. It counts from 0, while
        // the combo box data counts from 1.
        nav->setData(0, Qt::UserRole, i);
    }
    nbGroup_->setExpanded(true);
    const bool several = captions.size() > 1;
    lnkFormList_->setVisible(several);
    lnkBackMain_->setVisible(several);
    if (several)
        bliFormList_->setText(captions[0]);
    // Makes room for the whole list without scrolling; the lower bound of 1 covers an empty list.
    cbbFormsList_->setMaxVisibleItems(std::max(1, int(captions.size())));
    filling_ = false;
    // Selecting the first entry activates the first sheet; one sheet alone
    // is left as the frame shows it.
    if (several) {
        // Filling already made entry 0 current while changes were ignored. Going through -1 turns
        // the next call into a real change, which a combo box needs before it signals.
        cbbFormsList_->setCurrentIndex(-1);
        cbbFormsList_->setCurrentIndex(0);
    } else {
        cbbFormsList_->setCurrentIndex(-1);
    }
}

void TZarnEditForm::comboChanged(int index)
{
    if (filling_ || index < 0 || !editFrame_)
        return;
    // The frame switches first, since SheetChanged asks it for the active sheet.
    editFrame_->ActivateSheet(index);
    SheetChanged();
}

// The common route for the menu, tree and next/previous steps. A position outside the menu is
// ignored, which leaves barIndex_, the check marks and the frame as they were.
void TZarnEditForm::SelectSheet(int position)
{
    if (!editFrame_ || position < 0 || position >= mnuFormList_->actions().size())
        return;
    barIndex_ = position;
    const QList<QAction*> items = mnuFormList_->actions();
    for (int i = 0; i < items.size(); ++i)
        items[i]->setChecked(i == position);
    bliFormList_->setText(items[position]->text());
    editFrame_->ActivateSheet(position);
    SheetChanged();
}

void TZarnEditForm::sheetItemClick(QTreeWidgetItem* item)
{
    // The group header stands for no sheet. Unset item data reads as 0, so without this test a
    // header lacking a position would open the first sheet.
    if (!item || item == nbGroup_)
        return;
    const int tag = item->data(0, Qt::UserRole).toInt();
    if (tag >= 0)
        SelectSheet(tag);
}

void TZarnEditForm::SelectNextSheet()
{
    const int count = mnuFormList_->actions().size();
    if (count == 0) {
        // A single sheet lists nothing in the bar; it stays where it is.
        return;
    }
    // Wraps at the end: with three sheets, 2 goes to 0. The -1 left by FillSheetLists also leads
    // to 0.
    SelectSheet(barIndex_ + 1 >= count ? 0 : barIndex_ + 1);
}

void TZarnEditForm::SelectFirstSheet()
{
    const int count = mnuFormList_->actions().size();
    if (count == 0)
        return;
    // From the first sheet this jumps to the last, so with four sheets repeated calls swap between
    // 0 and 3.
    SelectSheet(barIndex_ == 0 ? count - 1 : 0);
}

void TZarnEditForm::SelectPreviousSheet()
{
    const int count = mnuFormList_->actions().size();
    if (count == 0)
        return;
    // Both 0 and the unset -1 wrap to the last sheet; with four sheets 3 goes to 2.
    SelectSheet(barIndex_ <= 0 ? count - 1 : barIndex_ - 1);
}

void TZarnEditForm::BackToMainSheet()
{
    // The first lower page holds the form only in the tabbed layout; in the
    // others its tab is hidden and showing it would blank the lower area.
    if (pgcForm_->isTabVisible(0))
        pgcForm_->setCurrentIndex(0);
    if (!editFrame_)
        return;
    editFrame_->ActivateSheet(0);
    if (!mnuFormList_->actions().isEmpty())
        bliFormList_->setText(mnuFormList_->actions().first()->text());
}

QString TZarnEditForm::GetSheetCaption(int pageIndex) const
{
    // pageIndex is a page of the workbook, not a place in the sheet lists, so it is translated
    // first. A page without a listed position gets the fallback text.
    if (editFrame_) {
        const int position = editFrame_->FindSheetPosition(pageIndex);
        if (position >= 0 && position < editFrame_->SheetCaptions().size())
            return editFrame_->SheetCaptions()[position];
    }
    return QStringLiteral("未知");
}

// --- sheet changes -----------------------------------------------------------

void TZarnEditForm::highlightSheetItem()
{
    const int position = editFrame_ ? editFrame_->GetActiveSheetPosition() : -1;
    if (position < 0)
        return;
    // Goes over all the items, not just the new one, so that the previously selected entry loses
    // its bold font and colour. An empty brush returns the text to the default colour.
    for (int i = 0; i < nbGroup_->childCount(); ++i) {
        QTreeWidgetItem* item = nbGroup_->child(i);
        const bool selected = item->data(0, Qt::UserRole).toInt() == position;
        QFont font = item->font(0);
        font.setBold(selected);
        item->setFont(0, font);
        item->setForeground(0, selected ? QBrush(kSelectedColor) : QBrush());
        item->setData(0, Qt::UserRole + 1, selected ? 2 : 1);
    }
}

// Needs a frame: SheetChanged tests for it before calling.
void TZarnEditForm::showFillingNotes()
{
    // Set first, so each early return below leaves this placeholder instead of the previous
    // sheet's notes.
    rtfDescription_->setPlainText(QStringLiteral("（无）"));
    const int position = editFrame_->GetActiveSheetPosition();
    if (position < 0 || position >= editFrame_->SheetCaptions().size())
        return;
    const QString caption = editFrame_->SheetCaptions()[position];
    // The caption comes from the template: it names a file, never a path.
    if (caption.isEmpty() || caption.contains(QLatin1Char('/')) || caption.contains(QLatin1Char('\\'))
        || caption.startsWith(QLatin1Char('.')))
        return;
    QFile file(editFrame_->Context().Globals->TemplateFolder() + QStringLiteral("docs/") + caption
               + QStringLiteral(".rtf"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Reads at most 4 MiB (4194304 bytes); a longer file is cut there, which also keeps the size
    // within the int index of rtfToText.
    rtfDescription_->setPlainText(rtfToText(file.read(4 * 1024 * 1024)));
}

// Brings the window in line with the sheet the frame now shows. It takes no position and reads the
// active sheet from the frame, so ActivateSheet must come before it.
void TZarnEditForm::SheetChanged()
{
    if (!editFrame_)
        return;
    highlightSheetItem();
    showFillingNotes();
    BuildOperateMenu();
    if (OnSheetChanged)
        OnSheetChanged(nullptr);
    ApplySheetRight();
    workbook::Workbook& book = editFrame_->Book();
    // The frame forgets that the form is new once loaded; the window keeps it.
    if (IsNewForm && book.activeSheet() == 0 && formType_
        && formType_->Name == QLatin1String("TAX_GZDG_ZDGZDG")) {
        for (int page = 0; page < book.sheetCount(); ++page) {
            if (book.sheet(page).caption() != QStringLiteral("科目余额表"))
                continue;
            if (book.displayText(page, 0, 1).trimmed().isEmpty())
                editFrame_->ReadBalanceSheet(false);
            // Only the first page with that caption counts, whether or not it was read.
            break;
        }
    }
    editFrame_->ShowCurrentCellFormula();
}

void TZarnEditForm::ApplySheetRight()
{
    // A window opened read-only stops here, so a sheet right of 1 cannot make it editable again.
    if (!editFrame_ || !formMD_ || formReadOnly_)
        return;
    const int right = editFrame_->Context().Forms->GetFormRight(*formMD_, editFrame_->Book().activeSheet());
    // Zero or less locks the sheet and hides the save button, 1 unlocks it and shows the button,
    // and a higher value leaves both as they are.
    if (right <= 0) {
        editFrame_->SetReadOnly();
        setSaveButtonShown(false);
    } else if (right == 1) {
        editFrame_->SetEditable();
        setSaveButtonShown(true);
    }
}

// --- operate menu ------------------------------------------------------------

void TZarnEditForm::BuildOperateMenu()
{
    // An item may be the one whose click led here: it goes once that is over.
    for (QAction* item : mnuOperate_->actions()) {
        mnuOperate_->removeAction(item);
        item->deleteLater();
    }
    TZarnTemplate* engine = editFrame_ ? editFrame_->Template() : nullptr;
    if (editFrame_ && engine && editFrame_->CanSubmit()) {
        QStringList sheets;
        engine->GetRepeatableSheets(sheets);
        for (const QString& entry : sheets) {
            // Entries read "caption=page". Splitting at the last "=" lets a caption contain one:
            // "A=B=3" gives "A=B" and page 3. Without a "=" the whole entry is the caption, and
            // the page becomes -1, which addSheetCopyClick ignores.
            const int split = entry.lastIndexOf(QLatin1Char('='));
            bool ok = false;
            const int page = split >= 0 ? entry.mid(split + 1).toInt(&ok) : -1;
            QAction* item = mnuOperate_->addAction(QStringLiteral("增加表  ") + entry.left(split));
            item->setData(ok ? page : -1);
            connect(item, &QAction::triggered, this,
                    [this, item] { guarded([this, item] { addSheetCopyClick(item->data().toInt()); }); });
        }
        TZarnTemplate::RegionCaptions regions;
        engine->GetAddableRegions(editFrame_->Book().activeSheet(), regions);
        for (const auto& [caption, region] : regions) {
            QAction* item = mnuOperate_->addAction(QStringLiteral("增加行  ") + caption);
            // The click handler keeps the region's name, not its pointer, and looks it up again in
            // the template of that moment. A region that is gone by then yields null, which
            // addRowClick ignores.
            const QString name = region ? region->Name : QString();
            connect(item, &QAction::triggered, this, [this, name] {
                guarded([this, name] {
                    TZarnTemplate* t = editFrame_ ? editFrame_->Template() : nullptr;
                    if (!t)
                        return;
                    const auto it = t->DynamicRegions().find(name);
                    addRowClick(it != t->DynamicRegions().end() ? it->second.get() : nullptr);
                });
            });
        }
    }
    // The link goes away when the menu would open empty.
    lnkOperate_->setVisible(!mnuOperate_->actions().isEmpty());
}

void TZarnEditForm::addSheetCopyClick(int pageIndex)
{
    if (!editFrame_ || pageIndex < 0)
        return;
    const int position = editFrame_->AddSheetCopy(pageIndex);
    if (position < 0 || position >= editFrame_->SheetCaptions().size())
        return;
    const QString caption = editFrame_->SheetCaptions()[position];
    // The new entry is appended to the menu, the combo box and the tree, so position has to be the
    // next free index for the three to stay aligned.
    QAction* item = mnuFormList_->addAction(caption);
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, position] {
        barIndex_ = position;
        Action("actFormSelect")->trigger();
    });
    // Keeps comboChanged from switching the sheet now; the action triggered at the end does that,
    // once the lists and the listener know the copy.
    filling_ = true;
    // Continues the 1-based data of FillSheetLists: with three entries present the new one gets 4.
    cbbFormsList_->addItem(caption, cbbFormsList_->count() + 1);
    cbbFormsList_->setCurrentIndex(position);
    filling_ = false;
    auto* nav = new QTreeWidgetItem(nbGroup_, QStringList{caption});
    nav->setToolTip(0, caption);
    nav->setData(0, Qt::UserRole, position);
    if (OnSheetCopyAdded)
        OnSheetCopyAdded(this, position, caption);
    // Set after the listener has run and right before the trigger, which takes the target from it.
    barIndex_ = position;
    Action("actFormSelect")->trigger();
}

void TZarnEditForm::addRowClick(const TOTRegion* region)
{
    TZarnTemplate* engine = editFrame_ ? editFrame_->Template() : nullptr;
    if (!engine || !region)
        return;
    // AddDynamicRow takes no arguments, so the current region and a cell inside it, here the top
    // left one, must be set beforehand.
    engine->SetCurrentRegion(region->Name);
    editFrame_->SetCurrentCell(region->Left, region->Top);
    editFrame_->AddDynamicRow();
}

// --- findings ----------------------------------------------------------------

void TZarnEditForm::ShowValidationList(const TZarnTemplate::ValidationEntries* findings)
{
    lvValidations_->clear();
    int errors = 0;
    int doubts = 0;
    // Depends on the findings handed over, not on the rows listed: level 2 entries alone still
    // enable printing.
    printValidations_ = findings && !findings->empty();
    Action("actPrintValidations")->setEnabled(printValidations_);
    if (findings) {
        for (std::size_t i = 0; i < findings->size(); ++i) {
            const TOTCellValidationRule* rule = (*findings)[i].second;
            // Level 2 entries are corrections, dealt with in ApplyCorrections, and are not listed.
            if (!rule || rule->Level == 2)
                continue;
            if (rule->Level == 1)
                ++errors;
            else if (rule->Level == 0)
                ++doubts;
            auto* row = new QTreeWidgetItem(lvValidations_);
            row->setText(0, rule->Level == 1 ? QStringLiteral("错误") : QStringLiteral("疑点"));
            row->setText(1, GetSheetCaption(rule->Sheet));
            row->setText(2, rule->Position);
            row->setText(3, rule->Description);
            // Stores the index in the findings, not the row, because skipped entries make them
            // differ: if entry 0 is of level 2, entry 1 is shown in row 0. GoToFinding reads this
            // column back.
            row->setText(4, QString::number(i));
        }
    }
    QString caption;
    if (errors == 0 && doubts == 0)
        caption = QStringLiteral("报表审核(无问题)");
    else if (errors > 0 && doubts > 0)
        caption = QStringLiteral("报表审核(%1个错误，%2个疑点！)").arg(errors).arg(doubts);
    else if (errors > 0)
        caption = QStringLiteral("报表审核(%1个错误！)").arg(errors);
    else
        caption = QStringLiteral("报表审核(%1个疑点)").arg(doubts);
    // The tab is looked up through the page that holds the list, so reordering the tabs does not
    // break it.
    const int tab = pgcForm_->indexOf(lvValidations_->parentWidget());
    pgcForm_->setTabText(tab, caption);
    pgcForm_->setTabIcon(tab, lvValidations_->topLevelItemCount() > 0
                                  ? style()->standardIcon(QStyle::SP_MessageBoxWarning)
                                  : QIcon());
}

void TZarnEditForm::ApplyCorrections(const TZarnTemplate::ValidationEntries* findings)
{
    if (!findings || !editFrame_)
        return;
    workbook::Workbook& book = editFrame_->Book();
    for (const auto& [key, rule] : *findings) {
        if (!rule || rule->Level != 2 || rule->Handled)
            continue;
        // A rule with a blank correction or a page outside the book changes no cell, but its
        // message is still shown.
        if (!rule->Correction.trimmed().isEmpty() && rule->Sheet >= 0 && rule->Sheet < book.sheetCount()) {
            book.setCellText(rule->Sheet, rule->Col, rule->Row, rule->Correction);
            // Recalculated within the loop, so dependent cells are current before the message
            // appears and before the next correction.
            book.recalculate();
        }
        ZarnMessageBox::Show(this, rule->Description, QStringLiteral("表单校验"), ZarnMessageBox::Icon::Warning);
    }
}

// Goes from a row of the findings list to its cell. On false, neither the active sheet nor the
// selection has been touched.
bool TZarnEditForm::GoToFinding(int row)
{
    QTreeWidgetItem* item = lvValidations_->topLevelItem(row);
    if (!item || !editFrame_ || !editFrame_->Findings())
        return false;
    bool ok = false;
    int index = item->text(4).toInt(&ok);
    if (!ok)
        index = -1;
    // The index was stored when the list was filled and the frame's findings may have changed
    // since, so it is checked against the present ones before use.
    const auto* findings = editFrame_->Findings();
    if (index < 0 || index >= int(findings->size()) || !(*findings)[std::size_t(index)].second)
        return false;
    const TOTCellValidationRule& rule = *(*findings)[std::size_t(index)].second;
    // The rule holds a workbook page, whereas GoToCell expects a position in the sheet lists.
    const int position = editFrame_->FindSheetPosition(rule.Sheet);
    if (position < 0)
        return false;
    GoToCell(position, rule.Col, rule.Row);
    lvValidations_->setCurrentItem(item);
    lvValidations_->setFocus();
    return true;
}

void TZarnEditForm::GoToCell(int position, int col, int row)
{
    if (!editFrame_)
        return;
    // Skipped when the sheet is already active, which spares rebuilding the notes, menu and
    // rights. The cell is set only after the switch, so that it applies to the target sheet.
    if (editFrame_->GetActiveSheetPosition() != position) {
        barIndex_ = position;
        SelectSheet(position);
    }
    editFrame_->SetCurrentCell(col, row);
    // The model takes row before column, the reverse of SetCurrentCell.
    if (editFrame_->ssMain() && editFrame_->ssMain()->model())
        editFrame_->ssMain()->scrollTo(editFrame_->ssMain()->model()->index(row, col));
}
