#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What the income-tax form navigator decides without a window: which bar
// group lists a form, the captions it shows, the sheet tree built from the
// template's sheet-control paths, where the account's initial data goes in a
// new annual return, and where each declaration file of an export lands.
namespace eitnav {

// The bar groups, in bar order.
enum class NavGroup { None = -1, YJ, ND, KJ, GL, FZ, CW, TZ, BA };
inline constexpr int kGroupCount = 8;

// "nbgYJ" ... "nbgBA".
QString GroupObjectName(NavGroup group);
// "预缴申报表" ... "涉税文书".
QString GroupCaption(NavGroup group);
// A list group has one item per form; the other groups stand for one form.
bool IsListGroup(NavGroup group);
// The annual-return group shows its form's sheets as a tree.
bool IsTreeGroup(NavGroup group);

// The group of a form type by its name (the first matching rule wins);
// None for a type no group lists.
NavGroup GroupForTypeName(const QString& typeName);
// The item caption of a form in a list group; empty for other groups.
QString ItemCaption(const QString& typeName, const QDate& periodStart);

// The four summary-mode names indexed by an income-tax form's SBBH.
extern const QStringList SummaryModeNames;
// The navigator's caption: the type description, "【mode】" for SBBH "1" to
// "3", and the account's full name in brackets.
QString FormCaption(const QString& description, const QString& sbbh, const QString& fullName);
// "2024年度".
QString YearItemText(int year);

// A sheet-tree path split as delimited text with the delimiter "|": blanks
// outside double quotes separate parts as well, a quoted part keeps its
// blanks and a doubled quote inside it stands for one.
QStringList SplitSheetPath(const QString& path);

// The sheet tree of a form: folders from the paths, one node per sheet.
struct SheetTreeNode {
    QString Text;
    bool Folder = false;
    // A sheet node's position in the visible-sheet list, 0 stored as -2.
    int Data = 0;
    int Parent = -1;  // index into the node list; -1 at the root
};
struct SheetTreeInput {
    int Position = 0;
    QString Caption;
    // Without a sheet-control row the sheet gets no node.
    std::optional<QString> Path;
};
// Nodes in creation order (a parent always before its children). Folders are
// found again by text alone, without regard to case and at any level.
std::vector<SheetTreeNode> BuildSheetTree(const std::vector<SheetTreeInput>& sheets);
// The stored data of a sheet position and back.
inline int PositionToNodeData(int position) { return position == 0 ? -2 : position; }
inline int NodeDataToPosition(int data) { return data == -2 ? 0 : data; }

// The sheet-0 cell of "YYJSDSE" by form type ID (1 G39, 2 I21, 3 F28,
// 4 G49); empty for other types.
QString PrepaidTaxCell(int formTypeId);
// One value of the initial-data file and its target cell.
struct InitCell {
    QString Element;  // child of body/TAX/QYSDSND
    int Sheet = 0;
    QString Cell;
};
// The QYSDSND values a new return of the type receives.
std::vector<InitCell> InitCellsFor(int formTypeId);
// The loss rows of the five preceding years (form type 1 only): row
// element of body/TAX/InitData/mbks, field and cell of sheet 8.
struct LossCell {
    QString Row;
    QString Field;
    QString Cell;
};
inline constexpr int kLossSheet = 8;
const std::vector<LossCell>& LossCells();
bool TakesLossRows(int formTypeId);

// Statement files that go with an annual return's export.
struct StatementFile {
    QString GroupFolder;
    QString Kind;  // "关联表", "会计报表" or "台帐"
};
// Whether an export takes the account folder's statement files with it.
bool ExportsStatementFiles(const QString& typeName);
// The key of the period's statement files: start and end "yyyyMMdd" and the
// taxpayer ID joined by "_".
QString StatementFileKey(const QDate& start, const QDate& end, const QString& taxpayerId);
// The group folder and kind of a statement file by its name; none for a
// file that does not go with the return. A name that only contains a
// statement prefix goes to that prefix's group.
std::optional<StatementFile> ClassifyStatementFile(const QString& fileName);
// The group folder of a file whose name begins with a statement prefix;
// empty for any other name.
QString StatementGroupByPrefix(const QString& fileName);
// "关联表、会计报表" for the kinds found, in the fixed order.
QString KindList(const QStringList& kinds);

// The export's folder name: the account's full name made one safe folder-name
// component, "_", start and end "yyyy-MM-dd" joined by "-".
QString ExportFolderName(const QString& fullName, const QDate& start, const QDate& end);
// `name` as one folder-name component: separators and control characters
// become "_", and names of only dots are refused (empty result).
QString SafeFolderComponent(const QString& name);

} // namespace eitnav
