#include "TMsgPager.h"

#include <algorithm>

const QString TMsgPager::AllGroup = QStringLiteral("全部");

void TMsgPager::Reset()
{
    m_groups = {Group{AllGroup, {}}};
    m_selection.clear();
    m_group = 0;
    m_pageCount = 1;
    m_page = 1;
}

void TMsgPager::Add(const TLogMessage& message)
{
    m_selection << message;
    m_groups[0].messages << message;
    const int at = GroupIndex(message.Date);
    if (at > 0)
        m_groups[at].messages << message;
    else
        m_groups << Group{message.Date, {message}};
}

void TMsgPager::AddAll(const QList<TLogMessage>& messages)
{
    for (const TLogMessage& message : messages)
        Add(message);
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
    for (int i = 1; i < m_groups.size(); ++i)
        if (m_groups[i].name == name)
            return i;
    return name == AllGroup ? 0 : -1;
}

bool TMsgPager::SelectGroup(int index)
{
    if (index < 0 || index >= m_groups.size())
        return false;
    m_group = index;
    m_selection = m_groups[index].messages;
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
    const qsizetype to = std::min<qsizetype>(m_selection.size(), qsizetype(m_page) * m_pageSize);
    return from < to ? m_selection.mid(from, to - from) : QList<TLogMessage>();
}
