/*
 * Turns the reply to a directory search into a table of columns and rows, then sorts it, searches
 * it and adds a found contact to the roster. FillFromReply reads two reply layouts into the same
 * rows, so the other methods need not know which one came. The sort state belongs to the caller
 * and is passed in. Sort reorders the rows in place, so row numbers taken before it no longer fit.
 */
#include "TJUDItem.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "TJabberID.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TXMLTag.h"

#include <algorithm>

// Pads with empty texts or cuts from the end until there are n + 1 values, so indexes 0 to n can
// then be written directly.
void TJUDItem::SetColumnCount(int n)
{
    ColumnCount = n;
    while (Values.size() < n + 1)
        Values << QString();
    while (Values.size() > n + 1)
        Values.removeLast();
}

void TJUDResults::Clear()
{
    m_columns.clear();
    m_rows.clear();
    m_jidColumn = -1;
}

TJUDResults::Fill TJUDResults::FillFromReply(const TXMLTag& reply, bool legacyState, const CaptionFn& caption)
{
    // Cleared first, so that NoRows also leaves an empty table without a JID column.
    Clear();
    TXMLTagList items;
    if (legacyState)
        items = reply.QueryXPTags(QStringLiteral("/iq/query/item"));
    // Rows taken from a data form are read as a data form, also when the
    // search was sent in the older form.
    const bool dataForm = items.IsEmpty();
    if (dataForm)
        items = reply.QueryXPTags(QStringLiteral("//x[@xmlns=\"jabber:x:data\"]/item"));
    if (items.IsEmpty())
        return Fill::NoRows;

    if (dataForm) {
        for (const TXMLTag* field : reply.QueryXPTags(QStringLiteral("//x[@xmlns=\"jabber:x:data\"]/reported/field"))) {
            const QString label = field->GetAttribute(QStringLiteral("label"));
            m_columns.push_back({caption ? caption(label) : label, field->GetAttribute(QStringLiteral("var")), 100});
            const QString type = field->GetAttribute(QStringLiteral("type"));
            // With several such fields the last one counts.
            if (type == QStringLiteral("jid") || type == QStringLiteral("jid-single"))
                m_jidColumn = int(m_columns.size()) - 1;
        }
        // The first column is not counted: three reported fields give n = 2 and values 0 to 2.
        // Without reported fields n stays at 0 instead of -1.
        const int n = std::max(0, int(m_columns.size()) - 1);
        m_rows.reserve(size_t(items.Count()));
        for (const TXMLTag* item : items) {
            TJUDItem row;
            row.FromDataForm = true;
            row.SetColumnCount(n);
            for (const TXMLTag* field : item->QueryTags(QStringLiteral("field"))) {
                const QString var = field->GetAttribute(QStringLiteral("var"));
                // Fields are matched by name, not by position. An item may order them differently
                // or omit some, which stay empty; fields that were not reported are dropped.
                const auto at = std::find_if(m_columns.begin(), m_columns.end(), [&](const Column& c) { return c.Var == var; });
                if (at == m_columns.end())
                    continue;
                const int index = int(at - m_columns.begin());
                const QString value = field->GetBasicText(QStringLiteral("value"));
                row.Values[index] = value;
                // Without a JID column Jid stays empty, and that empty text is what FindRow and a
                // sort by column 0 then see.
                if (index == m_jidColumn)
                    row.Jid = value;
            }
            m_rows.push_back(std::move(row));
        }
        return Fill::Rows;
    }

    m_columns.push_back({QStringLiteral("Zarn ID"), QString(), 100});
    // The first item's children name the columns for all rows.
    for (const TXMLTag* child : items.Get(0)->ChildTags())
        m_columns.push_back({GetVCardFieldCaption(child->GetName()), child->GetName(), 100});
    const int n = int(m_columns.size());
    m_rows.reserve(size_t(items.Count()));
    for (const TXMLTag* item : items) {
        TJUDItem row;
        row.Jid = item->GetAttribute(QStringLiteral("jid"));
        row.SetColumnCount(n);
        const TXMLTagList children = item->ChildTags();
        // Child j goes to value j + 1 by position. Value 0 stays empty, because Caption shows the
        // JID for these rows. The bound on n keeps the writes inside Values.
        for (int j = 0; j < children.Count() && j + 1 <= n; ++j)
            row.Values[j + 1] = children.Get(j)->Data();
        m_rows.push_back(std::move(row));
    }
    return Fill::Rows;
}

void TJUDResults::Click(SortState& state, int column)
{
    if (state.Column == column) {
        state.Ascending = !state.Ascending;
    } else {
        state.Column = column;
        state.Ascending = true;
    }
}

int TJUDResults::CompareResultRows(const TJUDItem& a, const TJUDItem& b, int column)
{
    // value() gives an empty text for a column the row lacks, so short rows sort as empty.
    const QString left = (column == 0 ? a.Jid : a.Values.value(column)).toLower();
    const QString right = (column == 0 ? b.Jid : b.Values.value(column)).toLower();
    return left.compare(right);
}

void TJUDResults::Sort(const SortState& state)
{
    if (state.Column < 0)
        return;
    // Rows that compare equal keep their previous order. Both directions must be strict, since the
    // algorithm needs equal rows to be neither before nor after each other.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const TJUDItem& a, const TJUDItem& b) {
        const int order = CompareResultRows(a, b, state.Column);
        return state.Ascending ? order < 0 : order > 0;
    });
}

int TJUDResults::FindRow(const QString& text, int start, bool wrap) const
{
    const int count = int(m_rows.size());
    if (count == 0)
        return -1;
    // Needs at least one row, hence the check above. With 4 rows a start of 10 becomes 3.
    start = std::clamp(start, 0, count - 1);
    for (int i = start; i < count; ++i)
        if (m_rows[size_t(i)].Jid.contains(text))
            return i;
    if (!wrap)
        return -1;
    // Stops before start, so no row is tested twice.
    for (int i = 0; i < start; ++i)
        if (m_rows[size_t(i)].Jid.contains(text))
            return i;
    return -1;
}

void AddResultContact(const QString& jid, const QString& group)
{
    if (!MainSession)
        return;
    TJabberRoster& roster = MainSession->Roster();
    // A contact that is listed with another subscription, such as "from", still goes on to
    // AddItem.
    if (const TJabberRosterItem* item = roster.Find(jid))
        if (item->Subscription == QStringLiteral("to") || item->Subscription == QStringLiteral("both"))
            return;
    roster.AddItem(jid, TJabberID(jid).User(), QString(), true, group);
}
