#pragma once

#include "TMsgLogBook.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class TMsgLogReader;

// The paging of the history page views: a selection of messages, the date
// groups it was filed into ("全部" first, then one per date text in order of
// first appearance), and the page shown. The messages are either added
// whole or a log's, read lazily: only the messages of the page shown are
// parsed.
class TMsgPager
{
public:
    static const QString AllGroup;  // "全部"

    explicit TMsgPager(int pageSize);
    ~TMsgPager();

    // Back to "全部" alone, an empty selection and page 1 of 1.
    void Reset();
    // Appends to the selection, to "全部" and to its date's group.
    void Add(const TLogMessage& message);
    void AddAll(const QList<TLogMessage>& messages);
    // Resets, then files every message of the log in log order (LogOrder)
    // as Add would.
    void SetLog(std::shared_ptr<const TMsgLogReader> log);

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

private:
    // Messages are kept once, by row: the log's first, then those added.
    struct Group
    {
        QString name;
        QList<int> rows;
    };
    void File(int row, const QString& date);
    TLogMessage MessageAt(int row) const;

    std::shared_ptr<const TMsgLogReader> m_log;
    QList<TLogMessage> m_added;
    QList<Group> m_groups;
    QHash<QString, int> m_dateGroups;  // date text -> index in m_groups (from 1)
    QList<int> m_selection;
    int m_group = 0;
    int m_pageSize;
    int m_pageCount = 1;
    int m_page = 1;
};
