#pragma once

#include "TMsgLogBook.h"

#include <QList>
#include <QString>
#include <QStringList>

// The paging of the history page views: a selection of messages, the date
// groups it was filed into ("全部" first, then one per date text in order of
// first appearance), and the page shown.
class TMsgPager
{
public:
    static const QString AllGroup;  // "全部"

    explicit TMsgPager(int pageSize) : m_pageSize(pageSize < 1 ? 1 : pageSize) { Reset(); }

    // Back to "全部" alone, an empty selection and page 1 of 1.
    void Reset();
    // Appends to the selection, to "全部" and to its date's group.
    void Add(const TLogMessage& message);
    void AddAll(const QList<TLogMessage>& messages);

    QStringList GroupNames() const;
    int GroupIndex(const QString& name) const;
    // Makes the group's messages the selection and pages it; false when the
    // index is outside the groups.
    bool SelectGroup(int index);
    int CurrentGroup() const { return m_group; }

    int PageSize() const { return m_pageSize; }
    // A size of at least 1 pages the selection again from page 1.
    bool SetPageSize(int size);
    // Page count from the selection (at least 1), current page 1.
    void Repage();
    int PageCount() const { return m_pageCount; }
    int Page() const { return m_page; }
    // False outside 1 .. PageCount().
    bool ShowPage(int page);
    QList<TLogMessage> PageMessages() const;
    const QList<TLogMessage>& Selection() const { return m_selection; }

private:
    struct Group
    {
        QString name;
        QList<TLogMessage> messages;
    };
    QList<Group> m_groups;
    QList<TLogMessage> m_selection;
    int m_group = 0;
    int m_pageSize;
    int m_pageCount = 1;
    int m_page = 1;
};
