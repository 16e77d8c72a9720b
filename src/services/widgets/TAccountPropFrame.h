#pragma once

#include "TZarnCustomFrame.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class TZarnAccountHelper;
class TZarnMiscHelper;

// Values of properties by "<category>.<sub-category>.<name>".
using TPropValueList = QMap<QString, QString>;

// One row of the property grid.
struct TPropRow {
    enum Kind { CategoryRow, SubCategoryRow, EditorRow };
    enum Style { Content, Disabled, Invalidated };

    Kind RowKind = EditorRow;
    // Category, category + "_" + sub-category, or both + "_" + property name.
    QString Name;
    // The three codes of an editor row, kept as read: a code may itself hold
    // "_", so they are never recovered by splitting Name.
    QString CategoryCode;
    QString SubCategoryCode;
    QString PropName;
    QString Caption;
    QString Hint;
    int Tag = 1;  // 1 editable, -1 read-only
    qint16 EditType = 0;
    QString DataFormat;
    Style RowStyle = Content;
    QTreeWidgetItem* Item = nullptr;
    QWidget* Editor = nullptr;

    bool IsRequired() const { return Caption.endsWith(QStringLiteral("(*)")); }
    // A currency editor whose value is a percentage of the stored number.
    bool IsPercent() const { return EditType == 7 && DataFormat.endsWith(QLatin1Char('%')); }
};

// What the editors of a grid show, with their editing switches, styles and
// choice lists: a grid put back to it looks and behaves as when captured,
// without building its editors again.
struct TPropGridState {
    struct Row {
        QString Name;
        QVariant Content;
        QList<std::pair<QString, QVariant>> Choices;
        bool Enabled = true;
        TPropRow::Style RowStyle = TPropRow::Content;
    };
    std::vector<Row> Rows;
};

// The properties of one taxpayer account as a grid: a block per category and
// sub-category, an editor row per visible definition with the editor its
// definition asks for. Saves the edited values to the account, into a list of
// values, or both.
class TAccountPropFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    static inline const QColor kInvalidatedColor{255, 204, 204};

    explicit TAccountPropFrame(QWidget* parent = nullptr);
    ~TAccountPropFrame() override;

    // The facades the frame reads and writes through; they outlive it.
    void SetHelpers(TZarnAccountHelper* accounts, TZarnMiscHelper* misc);

    bool LoadProperties(const QString& accountId, const QString& categoryFilter, bool editable, bool useListValues,
                        const TPropValueList* values, const QString& subCategoryFilter);
    // Refuses unfilled required rows with a message and TSilentAbort before
    // anything is written. The account's rows are written as one unit: a
    // database error leaves none of them written and reaches the caller. A
    // taxpayer number that another account holds is refused the same way,
    // with the number's row focused.
    bool SaveProperties(const QString& accountId, TPropValueList* values);
    // The checks SaveProperties makes before it writes, with their message
    // and TSilentAbort, for callers that write more in the same unit.
    void CheckBeforeSave();
    // Why a figure typed into the row cannot be kept: not a figure (","
    // only between groups of three digits), more than kMaxFigureDigits
    // digits, a percentage outside 0-100, or an amount past the cent; empty
    // when it can (and for rows that hold no figure). A build variant adds
    // the rules of its own rows.
    virtual QString FigureProblem(const TPropRow& row) const;
    // The first row whose figure cannot be kept, with FigureProblem's text;
    // none when every figure can.
    std::optional<std::pair<const TPropRow*, QString>> FirstFigureProblem() const;
    // FirstFigureProblem shown (caption 数据检查) with its row focused;
    // false when there was one.
    bool FiguresValid();
    const TPropRow* FindRow(const QString& propName) const;
    TPropGridState CaptureState() const;
    // Puts the grid back without running the row rules or the edit handler;
    // false, leaving the grid alone, when its rows are not the captured ones.
    bool RestoreState(const TPropGridState& state);
    void ApplyRowRules();

    const std::vector<std::unique_ptr<TPropRow>>& Rows() const { return rows_; }
    const TPropRow* RowByName(const QString& name) const;
    // The row's value: null when none, else bool (check box) or text; a
    // currency row's text is its figure as Figure writes it when it is one,
    // else the text typed (which FigureProblem refuses).
    QVariant RowValue(const TPropRow& row) const;
    // A currency row shows a figure given as text with every digit (an
    // exponent of stored data written out), a double as the figure it
    // holds, and any other text as it is, for FigureProblem to name.
    void SetRowValue(const TPropRow& row, const QVariant& value);
    // What a row shows for the text stored for its property: a check box
    // ticked for "1", a percentage row the stored fraction times 100 (0 for
    // none), others the text through SetRowValue.
    void SetStoredValue(const TPropRow& row, const QString& stored);
    // The text stored for the row's value: "1"/"0" for a check box, the
    // fraction of a percentage ("0" for none), the figure or text otherwise.
    QString StoredText(const TPropRow& row) const;
    static bool IsEmptyValue(const QVariant& value);
    // A row value as text: empty for none, "1"/"0" for a check box, a
    // figure with every digit.
    static QString ValueText(const QVariant& value);
    QTreeWidget* vgProps() const { return vgProps_; }
    void ExpandRow(const TPropRow& row, bool expanded);

    // Called with the row that lost the focus whenever the focused row changes.
    std::function<bool(const TPropRow*)> OnRowChange;

protected:
    virtual bool InitRow(TPropRow& row);
    // The row-rule hook of build variants.
    virtual void RowChanged(TPropRow& /*row*/) {}
    virtual bool ValidateRequired();

    void vgPropsEditValueChanged(TPropRow& row);
    void vgPropsItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void EditorChange(QWidget* editor);
    void applyStyle(TPropRow& row, TPropRow::Style style);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPropRow& addRow(std::unique_ptr<TPropRow> row, QTreeWidgetItem* parent);
    QWidget* makeEditor(TPropRow& row, const QString& codeTable);
    TPropRow* rowOfItem(QTreeWidgetItem* item) const;
    TPropRow* rowOfEditor(QObject* editor) const;
    void focusNextEditor(const TPropRow& row);
    void releaseEditors();

    QTreeWidget* vgProps_;
    std::vector<std::unique_ptr<TPropRow>> rows_;
    TZarnAccountHelper* accounts_ = nullptr;
    TZarnMiscHelper* misc_ = nullptr;
};
