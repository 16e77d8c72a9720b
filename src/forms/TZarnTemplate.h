#pragma once

#include "FormFileStamp.h"
#include "FormWriteRefusal.h"

#include "CellEditChecks.h"
#include "OTTypes.h"
#include "TOTExport.h"
#include "ZarnTemplateRoutines.h"

#include <QBuffer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace workbook {
class Workbook;
}
class QObject;
class TZarnExpQueries;
class TZarnFormMD;
class TZarnTemplateSources;
class TOTDyRegionManager;
class TXmlDNode;

// A problem met during an import, for the caller to show as an error
// message box.
struct TImportProblem {
    QString Caption;  // "导入错误"
    QString Text;
    // How many values of the file it kept out of the form.
    int NotTaken = 0;
};

// The template engine of one open form: loads the form file into the
// workbook the editor shows, reads the control tables ("CR_" names) into
// records, fills the business properties and saves the file back. GUI
// thread only. The workbook and the form record belong to the caller.
class TZarnTemplate {
public:
    template <class T>
    using RecordMap = std::map<QString, std::shared_ptr<T>>;
    using RowHandler = std::function<void(int sheet, int top, int index)>;
    using ModifiedEvent = std::function<void(TZarnTemplate&)>;

    // Loads `fileName` into the workbook; parsing is a separate call.
    TZarnTemplate(workbook::Workbook& book, TZarnFormMD& form, const QString& fileName,
                  TZarnTemplateSources& sources, TZarnExpQueries& queries);
    ~TZarnTemplate();
    TZarnTemplate(const TZarnTemplate&) = delete;
    TZarnTemplate& operator=(const TZarnTemplate&) = delete;

    // A ".zfd" file holds the workbook stream in the codec's form, any other
    // file the stream as it is. Errors raise TZarnException.
    void LoadFromFile(const QString& fileName);
    // Refreshes the business properties of kind 1 first; the file is replaced
    // through a temporary file. The modified flag stays as it is. A save to
    // the file that was loaded is refused with TFormFileChanged, before
    // anything changes, when that file is no longer the one read or last
    // written here (another editor, a restore or a deletion came between).
    // Before that, a write the current user may not make (WriteRefusal) is
    // refused with TFormWriteRefused; `writer` is the editor holding the
    // form, whose own hold does not count.
    void SaveToFile(const QString& fileName, const QObject* writer = nullptr);
    // Why the current user may not write the form's file now; none when he may.
    FormWriteRefusal WriteRefusal(const QString& fileName, const QObject* writer = nullptr);

    // The whole parse after loading; `newForm` only when the form was created
    // just now. A parse error (TOTException) stops it; what was read stays.
    void ParseWorkbook(bool newForm);
    void ClassifyNames();
    // Runs `handler` over the data rows of the "CR_" table `tableName`;
    // nothing happens when there is none.
    void ParseControlTable(const QString& tableName, const RowHandler& handler);
    // Validation findings are read only on request.
    void ParseValidationRules();

    // Refresh kinds 0..4 (see TOTBizProperty::RefreshKind).
    void RefreshBizProperties(const std::set<int>& kinds);
    QString GetBizProperty(const QString& name) const;
    bool SetBizProperty(const QString& name, const QString& value, bool recalculate);
    QString GetFormProperty(const QString& name) const;
    bool SetFormProperty(const QString& name, const QString& value);

    void ApplySheetControls();
    bool IsSheetVisible(int sheetIndex) const;
    // Adds caption "=" index for each sheet that may be copied.
    void GetRepeatableSheets(QStringList& list) const;

    // Dynamic row regions ("DR_") and the XML lines of their added rows
    // (TZarnTemplateDynaRows.cpp). The editor sets the current sheet when a
    // page becomes active; every state query sets the current region.
    using RegionCaptions = std::vector<std::pair<QString, const TOTRegion*>>;
    void SetCurrentSheet(int sheet);
    int CurrentSheet() const { return currentSheet_; }
    const QStringList& CurrentSheetRegions() const { return currentSheetRegions_; }
    void SetCurrentRegion(const QString& name) { currentRegion_ = name; }
    const QString& CurrentRegion() const { return currentRegion_; }
    const TOTRegion* FindDynamicRegionAt(int sheet, int col, int row) const;
    bool GetDynamicRegionState(int sheet, int col, int row, bool& canAdd, bool& canDelete);
    bool IsDynamicRegionCell(int sheet, int col, int row);
    // Both work on the current region; the editor offers them only when the
    // region state allows it.
    bool AddDynamicRow(int sheet);
    bool DeleteDynamicRow(int sheet, int row);
    // Rewrites CR_DRXML_DYNAROWS from the dynamic-row records.
    void SaveDynaRows();
    void GetAddableRegions(int sheet, RegionCaptions& list) const;
    QString GetDynamicRegionCaption(const QString& regionName) const;

    // The form-data XML and the request texts (TZarnTemplateXml.cpp).
    // `page` < 0: the form-data sheet. The lines end in CR LF, in GBK; the
    // stream is positioned at its end. No XML_TEMPLATE row: TOTException.
    std::unique_ptr<QBuffer> BuildFormDataXml(int page = -1) const;
    // Each row of the XML template sheet that becomes a line of the
    // form-data XML, with its text, in order.
    void ForEachFormDataLine(int page, const std::function<void(int row, const QString& text)>& line) const;
    // One element of the form-data XML below its document element, in
    // document order, with its path as import items have it ("\zb\h1"),
    // its text when it holds no element, and the cell it files: the one
    // cell its line's formula reads for it (by position among the line's
    // elements, or the only one, or the only one showing its value). Sheet
    // -1 where no cell is found.
    struct FiledElement {
        QString Path;
        QString Value;
        bool Leaf = true;
        int Sheet = -1;
        int Col = -1;
        int Row = -1;
    };
    // Empty for a form that files no XML, and for lines that are no XML.
    std::vector<FiledElement> FiledElements(int page = -1) const;
    // The document element of the form-data XML of `page` (-1: the data XML
    // page); empty for a page that files no XML.
    QString FiledRoot(int page = -1) const;
    // The page whose form-data XML has the document element `root`: a sheet
    // exported as a file of its own, else the data XML page; -1 for none.
    int FiledPage(const QString& root) const;
    // Cells whose value no filing may carry: on the pages the user sees,
    // any cell showing an error value, and any amount cell (input, locked or
    // computed) holding text or a figure the form cannot hold to the cent:
    // an entered one of more digits than it keeps (kMaxFigureDigits), a
    // computed one of 10^13 or more, whose cents lie past the 15 significant
    // digits the workbook computes with, or one computed from figures whose
    // exact value had more digits than the workbook holds (LostDigits);
    // failing those, a cell of a line of
    // the form-data sheet `page` that comes out as an error value. None while
    // the input cells hold their own addresses (FillCellAddresses).
    struct UnfileableCell {
        enum class Kind { Error, Amount, LargeComputed, LostDigits };
        int Sheet;
        int Col;
        int Row;
        QString Shown;  // as the cell shows it, every digit
        Kind Why;
    };
    std::vector<UnfileableCell> UnfileableCells(int page = -1) const;
    // The refusal naming those cells; empty when there are none.
    QString UnfileableMessage(int page = -1) const;
    QString GetRegionText(const QString& regionName) const;
    // File name pattern and sheet index of each sheet exported separately.
    void GetXmlExportSheets(std::vector<std::pair<QString, int>>& list) const;
    QString GetExportFileNamePattern() const;
    int GetDataXmlSheetIndex() const;
    QString GetRowText(int page, int row) const;
    QString ResolveNamedValue(const QString& text) const;
    static int SkipRowsMarkerCount(const QString& text);
    static bool IsSkipSectionBegin(const QString& text);
    static bool IsSkipSectionEnd(const QString& text);

    // Import of filing XML through the form type's mapping file, and the
    // mapping export (TZarnTemplateImport.cpp). False when the file does not
    // exist (the mapping stays) or holds no element; a page part that is no
    // whole number raises TOTException and leaves the mapping as it was.
    bool LoadMappingFile(const QString& fileName);
    void ReadMappingNode(const TXmlDNode& element, const QString& path);
    const RecordMap<TOTExport>& Mapping() const { return mapping_; }
    // The document element of the mapping file: that of the filing XML the
    // form imports.
    const QString& MappingRoot() const { return mappingRoot_; }
    // Items in document order (see ReadFilingXmlItems). Every value goes
    // through the checks of a typed one in its cell (CellEditChecks::
    // EnterChecked: figures, digits, decimals, dates, check boxes and, with
    // `codes`, code lists), and is data, never a formula. A refused value
    // leaves its cell as it was (a dynamic region with one is left whole);
    // an empty value leaves the cell as it was too, and is refused where a
    // typed empty entry would be. A cell the user cannot type into (a
    // computed one, or a locked one no click fills) takes nothing: its value
    // is refused unless it is what the cell holds once the import is
    // recalculated. The same holds for a value of an element the mapping
    // leaves out that the form files itself (a computed line, a figure of
    // the account): it is refused, named by its cell (FiledElements), unless
    // the form files it as the file gives it. Mapping problems and refused
    // values do not stop the import; they are returned for the caller, the
    // refused values in one problem naming each cell, value and reason.
    // An element the mapping leaves out whose line of the form's own export
    // (FiledElements of the page filed with the document element `root`;
    // empty: the data XML page) reads an input cell goes into that cell, so
    // that whatever the export writes the import reads back: the n-th element
    // of a path into the cell of the n-th line. A check box whose line files
    // a value of its own (Y for 是) takes the choice whose line gives the
    // file's value.
    std::vector<TImportProblem> ImportValues(const std::vector<TOTExport>& items,
                                             const CellEditChecks::CodeTables& codes = {},
                                             const QString& root = {});
    // Writes every input cell's own address ("page!cell") so that the
    // filing XML export produces a mapping document.
    void FillCellAddresses(int rows, int columns);

    // Appends a copy of the repeatable page `source` with its regions, XML
    // block and control rows (TZarnTemplateSheetCopy.cpp); the new page index.
    int AddSheetCopy(int source);

    // Cell rules and cell queries of the editing frame (TZarnTemplateCells.cpp).
    // Coordinates are 0-based sheet, column and row.
    struct FetchRuleCell {
        QString CellXY;
        int CellType = 0;
        int SheetIndex = 0;
    };
    struct ListValueCells {
        QString CodeTable;
        bool Multiple = false;
        TCellPoint CodeCell;
        TCellPoint NameCell;
    };
    using ValidationEntries = std::vector<std::pair<QString, const TOTCellValidationRule*>>;
    // Step 11 of the parse: lock, colour, defaults and row visibility from
    // CR_CELL_CONTROL, then the balance-fetch cells coloured.
    void ApplyCellControls();
    std::vector<FetchRuleCell> GetFetchRuleCells();
    // After rows were added or deleted: hints, check boxes and dates again.
    void ReloadCellMaps();
    // CR_VALIDATION_RULE read afresh; key "sheet_col_row"; the findings stay
    // the engine's and live until the next call. Empty: the form passed.
    ValidationEntries GetValidationRules();
    QString GetCellHint(int sheet, int col, int row);
    bool IsListValueCell(int sheet, int col, int row);
    bool GetListValueDef(int sheet, int col, int row, ListValueCells& cells);
    bool IsDyListCell(int sheet, int col, int row);
    bool GetDyListDef(int sheet, int col, int row, QStringList& targetColumns, QStringList& sourceColumns,
                      const TOTRegion*& sourceRegion);
    const TOTCheckbox* FindCheckbox(int sheet, int col, int row) const;
    void ResetCheckboxGroup(int sheet, const QString& group);
    bool IsDateCell(int sheet, int col, int row) const;
    // Whether the user can put an entry into the cell, typed or by a click
    // (check box, date, code list), with the book protected as `protectedBook`
    // says: no computed cell, and no locked one of a protected book but
    // those a click fills.
    bool IsEntryCell(int sheet, int col, int row, bool protectedBook);
    // Whether `value`, as a filing file writes it, is what the cell holds:
    // its text as shown or stored, or the same figure (to the decimals
    // written, when there are two or more).
    bool HoldsValue(int sheet, int col, int row, const QString& value) const;
    bool IsHyperLinkCell(int sheet, int col, int row) const;
    // The text the frame puts back after warning the user; empty: accepted.
    // The cell's stored text is checked, or `entered`, the text as typed:
    // the number the workbook made of it no longer shows an exponent or
    // digits past the fifteenth.
    QString CheckCellInput(int sheet, int col, int row);
    QString CheckCellInput(int sheet, int col, int row, const QString& entered);
    // Empty when `text` matches `pattern`, else `replacement`.
    static QString CheckTextByRegex(const QString& text, const QString& pattern, const QString& replacement);
    static QString GetNumericText(const QString& text);
    bool IsNonZeroCell(int sheet, int col, int row) const;
    void ClearCellToZero(int sheet, int col, int row);
    void SetCellText(int sheet, const QString& cellOrRange, const QString& text);
    // "caption!B3", "2!B3" or "B3" (sheet left as it is). Raises TOTException.
    void ParseSheetCellRef(const QString& text, int& sheet, int& col, int& row) const;
    int FindSheetByCaption(const QString& caption) const;

    bool Modified() const { return modified_; }
    void SetModified(bool modified);
    ModifiedEvent OnModified;

    workbook::Workbook& Workbook() const { return book_; }
    TZarnFormMD& Form() const { return form_; }

    // Records, read by the editor and the other parts of the engine.
    const RecordMap<TOTRegion>& ControlRegions() const { return controlRegions_; }
    const RecordMap<TOTRegion>& DynamicRegions() const { return dynamicRegions_; }
    const RecordMap<TOTRegion>& XmlRegions() const { return xmlRegions_; }
    const RecordMap<TOTDRXMLDef>& DrXmlDefs() const { return drXmlDefs_; }
    const QStringList& MovedXmlRegions() const { return movedXmlRegions_; }
    const RecordMap<TOTDRXMLDynaRow>& DynaRows() const { return dynaRows_; }
    const RecordMap<TOTFormProperty>& FormProperties() const { return formProperties_; }
    const RecordMap<TOTBizProperty>& BizProperties() const { return bizProperties_; }
    const std::vector<std::unique_ptr<TOTSheetControl>>& SheetControls() const { return sheetControls_; }
    const std::vector<std::unique_ptr<TOTCellFormatControl>>& CellControls() const { return cellControls_; }
    const std::vector<std::unique_ptr<TOTCellValidationRule>>& ValidationRules() const { return validationRules_; }
    const RecordMap<TOTCellHint>& Hints() const { return hints_; }
    const RecordMap<TOTHyperLink>& HyperLinks() const { return hyperLinks_; }
    const RecordMap<TOTCheckbox>& Checkboxes() const { return checkboxes_; }
    const RecordMap<TOTDate>& Dates() const { return dates_; }
    const RecordMap<TOTListValueDef>& ListValues() const { return listValues_; }
    const RecordMap<TOTDYListValueDef>& DyListValues() const { return dyListValues_; }
    const RecordMap<TOTExtDataDef>& ExtData() const { return extData_; }
    const std::vector<std::unique_ptr<TOTExtDataMap>>& ExtDataMaps() const { return extDataMaps_; }
    const QStringList& HiddenSheets() const { return hiddenSheets_; }

private:
    // Row handlers of the control tables.
    void ReadFormProperty(int sheet, int row);
    void ReadBizProperty(int sheet, int row);
    void ReadSheetControl(int sheet, int row, int index);
    void ReadCellControl(int sheet, int row, int index);
    void ReadValidationRule(int sheet, int row);
    void ReadCellHint(int sheet, int row);
    void ReadCheckbox(int sheet, int row);
    void ReadDate(int sheet, int row);
    void ReadListValue(int sheet, int row);
    void ReadDyListValue(int sheet, int row);
    void ReadHyperLink(int sheet, int row);
    void ReadDrXml(int sheet, int row);
    void ReadDynaRow(int sheet, int row);
    void ReadExtDataMap(int sheet, int row, int index);
    void ReadExtData(int sheet, int row);
    void ParseAllTables();

    void PrepareBalanceRules();

    TOTRegion* FindRegion(RecordMap<TOTRegion>& map, const QString& name);
    void SetRegionRows(TOTRegion& region, int top, int bottom);
    void MoveNameBounds(TOTRegion& region, int d);
    void ShiftNamesBelow(RecordMap<TOTRegion>& map, const TOTRegion& changed, int d, const QStringList& names);
    void ShiftDynaRowsBelow(const TOTRegion& xmlRegion, int d);
    std::shared_ptr<TOTDRXMLDynaRow> AddXmlRowsForDynamicRow(const TOTRegion& region, int row);
    // The XML lines of `count` rows from `firstRow` on, inserted at once;
    // one record per row (empty when the region keeps no XML lines).
    std::vector<std::shared_ptr<TOTDRXMLDynaRow>> AddXmlRowsForDynamicRows(const TOTRegion& region, int firstRow,
                                                                           int count);
    // What one import gathers: the values refused by the checks of their
    // cells, which keep what they held, and the values of the regions left
    // whole for one of them.
    struct ImportRun {
        struct Refusal {
            QString Cell;  // "caption!cell"
            QString Value;
            QString Reason;
        };
        // A value for a cell the user cannot type into, compared with what
        // the cell holds once the import is recalculated.
        struct HeldValue {
            int Sheet, Col, Row;
            QString Value;
        };
        const CellEditChecks::CodeTables& Codes;
        std::vector<TImportProblem> Problems;
        std::vector<Refusal> Refused;
        int NotTaken = 0;  // refused, with every value of a region left whole
        bool RegionLeft = false;
        bool Protected = false;  // the book's protection when the import began
        std::vector<HeldValue> Held;
        // The page the file was exported from (-1: none of the form's).
        int Page = -1;
        // A check box value to be read back through its export line once
        // the import is recalculated.
        struct Choice {
            QString Path;
            std::size_t Occurrence;
            int Sheet, Col, Row;
            QString Value;
            QString Reason;  // why the value itself was refused
        };
        std::vector<Choice> Choices;
        // Elements (path, occurrence) already named as refused.
        std::set<std::pair<QString, std::size_t>> FiledRefused;
    };
    // An element the mapping leaves out, into the input cell its export
    // line reads.
    void ImportFiledValue(const TOTExport& item, std::size_t occurrence, const FiledElement& link, ImportRun& run);
    // The check box choices of run.Choices, each tried through its line.
    void TakeFiledChoices(ImportRun& run);
    // Refuses the held values that are not what their cells hold.
    void RefuseChangedHeldValues(ImportRun& run) const;
    // Refuses the values of elements the mapping leaves out that the form
    // files otherwise.
    void RefuseUnfiledValues(const std::vector<TOTExport>& items, ImportRun& run) const;
    void ImportItemValue(const TOTExport& item, const TOTExport& entry,
                         std::vector<std::unique_ptr<TOTDyRegionManager>>& regions, ImportRun& run);
    void ImportDynamicRegion(const TOTDyRegionManager& collected, ImportRun& run);
    // One value through the checks of its cell; the reason it was refused,
    // or empty. The cell keeps what it held when the value is refused, and
    // also when `keep` is false (a trial).
    // `entered`, when given, receives what the cell held after the checks
    // (before a trial puts it back).
    QString ImportCellValue(int sheet, int col, int row, const QString& value, const ImportRun& run, bool keep,
                            std::optional<workbook::Cell>* entered = nullptr);
    // The cells (column, row) of the sheet with a check box, date or code
    // list set for the very cell rather than for a region column.
    std::set<std::pair<int, int>> CellKeyedCells(int sheet) const;
    // Keeps the current page and region, and puts them back when it ends.
    class CurrentSheetKept;
    QString SheetCellName(int sheet, int col, int row) const;
    // Sheet copy steps.
    void GrowControlTable(const QString& tableName);
    void CopyDynamicRegions(int source, int page);
    void CopyXmlBlock(int source, int page);
    void CopySheetControl(int source, int page);
    void CopyListValues(int source, int page);
    void CopyCheckboxes(int source, int page);
    void CopyDates(int source, int page);
    void DeleteXmlRowsOfDynamicRow(const TOTRegion& region, int row);
    QString RowText(int page, int row, int columns) const;
    QString BizSourceValue(const TOTBizProperty& property);
    QString Text(int sheet, int col, int row) const;
    QString RegionColumnKey(int sheet, int col, int row);
    const TOTRegion* ControlRegion(const QString& name) const;

    RecordMap<TOTRegion> controlRegions_;
    RecordMap<TOTRegion> dynamicRegions_;
    RecordMap<TOTRegion> xmlRegions_;
    int currentSheet_ = -1;
    QStringList currentSheetRegions_;
    QString currentRegion_;
    bool holdsCellAddresses_ = false;  // FillCellAddresses ran
    RecordMap<TOTDRXMLDef> drXmlDefs_;
    QStringList movedXmlRegions_;
    RecordMap<TOTDRXMLDynaRow> dynaRows_;
    RecordMap<TOTFormProperty> formProperties_;
    RecordMap<TOTBizProperty> bizProperties_;
    std::vector<std::unique_ptr<TOTSheetControl>> sheetControls_;
    std::vector<std::unique_ptr<TOTCellFormatControl>> cellControls_;
    std::vector<std::unique_ptr<TOTCellValidationRule>> validationRules_;
    RecordMap<TOTCellHint> hints_;
    RecordMap<TOTHyperLink> hyperLinks_;
    RecordMap<TOTCheckbox> checkboxes_;
    RecordMap<TOTDate> dates_;
    RecordMap<TOTListValueDef> listValues_;
    RecordMap<TOTDYListValueDef> dyListValues_;
    RecordMap<TOTExtDataDef> extData_;
    RecordMap<TOTExport> mapping_;
    QString mappingRoot_;
    std::vector<std::unique_ptr<TOTExtDataMap>> extDataMaps_;
    std::map<QString, QString> namedValues_;
    workbook::Workbook& book_;
    TZarnFormMD& form_;
    bool modified_ = false;
    QStringList hiddenSheets_;
    // The file loaded and what it was when read or last written here.
    QString loadedPath_;
    QString loadedKey_;
    FormFileStamp loadedStamp_;

    TZarnTemplateSources& sources_;
    TZarnExpQueries& queries_;
};
