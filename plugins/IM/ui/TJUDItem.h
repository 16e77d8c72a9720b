#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TXMLTag;

// One row of a directory search result.
struct TJUDItem
{
    int ColumnCount = 0;
    bool FromDataForm = false;
    QString Jid;
    // ColumnCount + 1 values: the first column, then the sub-columns.
    QStringList Values;

    void SetColumnCount(int n);
    // What the list shows in the first column and what its commands take
    // for the contact: the first value of a data-form row, else the JID.
    QString Caption() const { return FromDataForm ? Values.value(0) : Jid; }
};

// The columns and rows of a search result, filled from the reply and
// sorted; the windows that search show them through TJUDResultModel.
class TJUDResults
{
public:
    struct Column
    {
        QString Caption;
        QString Var;
        int Width = 100;
    };
    enum class Fill { Rows, NoRows };
    // Captions of data-form columns from their labels; the user search
    // passes the card-field captions.
    using CaptionFn = std::function<QString(const QString& label)>;

    // Replaces columns and rows by the reply's: legacy items in the state
    // "items" (data-form items when there are none), data-form items otherwise.
    Fill FillFromReply(const TXMLTag& reply, bool legacyState, const CaptionFn& caption = {});
    void Clear();

    const std::vector<Column>& Columns() const { return m_columns; }
    std::vector<Column>& Columns() { return m_columns; }
    const std::vector<TJUDItem>& Rows() const { return m_rows; }
    int JidColumn() const { return m_jidColumn; }

    // Sort state of one window class: column -1 is unsorted.
    struct SortState
    {
        int Column = -1;
        bool Ascending = true;
    };
    // A click on a column header: the same column toggles, another sorts ascending.
    static void Click(SortState& state, int column);
    void Sort(const SortState& state);
    // The rows compared by the JID for column 0, by that value otherwise,
    // lower-cased, by character order.
    static int CompareResultRows(const TJUDItem& a, const TJUDItem& b, int column);
    // The first row from `start` whose JID holds the text, continuing from
    // the top only with wrap-around; -1 when none.
    int FindRow(const QString& text, int start, bool wrap) const;

private:
    std::vector<Column> m_columns;
    std::vector<TJUDItem> m_rows;
    int m_jidColumn = -1;
};

// Adds the result's contact with a subscription request, unless the roster
// already sees its presence ("to" or "both").
void AddResultContact(const QString& jid, const QString& group);
