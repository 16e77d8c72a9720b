/*
 * Splits a selection of messages into pages and files them by date. Rows number the log's messages
 * first and the added ones after them; groups and selection hold only rows, which MessageAt turns
 * into messages when a page is requested. Filing does not recount pages, so after SetLog, Add or
 * AddAll a call to Repage, SelectGroup or SetPageSize is needed before the page count fits the
 * selection.
 */
#include "TMsgPager.h"

#include "TMsgLogReader.h"

#include <algorithm>

const QString TMsgPager::AllGroup = QStringLiteral("全部");

TMsgPager::TMsgPager(int pageSize) : m_pageSize(pageSize < 1 ? 1 : pageSize)
{
    Reset();
}

TMsgPager::~TMsgPager() = default;

void TMsgPager::Reset()
{
    m_log.reset();
    m_added.clear();
    // The first group must exist before File runs, which writes to index 0 unconditionally. It is
    // not entered in m_dateGroups, which holds date texts only.
    m_groups = {Group{AllGroup, {}}};
    m_dateGroups.clear();
    m_selection.clear();
    m_group = 0;
    m_pageCount = 1;
    m_page = 1;
}

void TMsgPager::File(int row, const QString& date)
{
    m_selection << row;
    m_groups[0].rows << row;
    const auto it = m_dateGroups.constFind(date);
    if (it != m_dateGroups.constEnd()) {
        m_groups[*it].rows << row;
    } else {
        m_dateGroups.insert(date, int(m_groups.size()));
        m_groups << Group{date, {row}};
    }
}

void TMsgPager::Add(const TLogMessage& message)
{
    const int logRows = m_log ? m_log->Count() : 0;
    m_added << message;
    // With 100 log rows, the first added message gets row 100, which MessageAt maps back to
    // m_added[0].
    File(logRows + int(m_added.size()) - 1, message.Date);
}

void TMsgPager::AddAll(const QList<TLogMessage>& messages)
{
    for (const TLogMessage& message : messages)
        Add(message);
}

void TMsgPager::SetLog(std::shared_ptr<const TMsgLogReader> log)
{
    Reset();
    if (!log)
        return;
    m_log = std::move(log);
    const int count = m_log->Count();
    m_selection.reserve(count);
    m_groups[0].rows.reserve(count);
    // Filed in time order, as the history page shows the log: the date
    // groups follow it too.
    for (const int row : m_log->Order())
        File(row, m_log->DateOf(row));
}

TLogMessage TMsgPager::MessageAt(int row) const
{
    const int logRows = m_log ? m_log->Count() : 0;
    return row < logRows ? m_log->Message(row) : m_added[row - logRows];
}

QStringList TMsgPager::GroupNames() const
{
    QStringList names;
    for (const Group& group : m_groups)
        names << group.name;
    return names;
}

int TMsgPager::GroupIndex(const QString& name) const
{
    // Index 0 is "全部" whatever a log's date text says.
    const auto it = m_dateGroups.constFind(name);
    if (it != m_dateGroups.constEnd())
        return *it;
    return name == AllGroup ? 0 : -1;
}

bool TMsgPager::SelectGroup(int index)
{
    if (index < 0 || index >= m_groups.size())
        return false;
    m_group = index;
    m_selection = m_groups[index].rows;
    Repage();
    return true;
}

bool TMsgPager::SetPageSize(int size)
{
    if (size < 1)
        return false;
    m_pageSize = size;
    Repage();
    return true;
}

void TMsgPager::Repage()
{
    const qsizetype count = m_selection.size();
    // Rounds up: 21 messages at 10 a page give (21 + 9) / 10 = 3 pages. An empty selection gives
    // 0, raised to 1.
    m_pageCount = std::max<int>(1, int((count + m_pageSize - 1) / m_pageSize));
    m_page = 1;
}

bool TMsgPager::ShowPage(int page)
{
    if (page < 1 || page > m_pageCount)
        return false;
    m_page = page;
    return true;
}

QList<TLogMessage> TMsgPager::PageMessages() const
{
    const qsizetype from = qsizetype(m_page - 1) * m_pageSize;
    // The last page may be short: page 3 of 21 messages at size 10 covers positions 20 to 20.
    const qsizetype to = std::min<qsizetype>(m_selection.size(), qsizetype(m_page) * m_pageSize);
    QList<TLogMessage> out;
    for (qsizetype i = from; i < to; ++i)
        out << MessageAt(m_selection[i]);
    return out;
}
