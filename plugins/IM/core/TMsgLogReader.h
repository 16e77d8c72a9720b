#pragma once

// One contact's XML log read lazily: a single streaming pass checks the log
// as ParseMsgLog would and notes where each message lies and its date text;
// a message is parsed only when it is asked for (the page shown), then kept
// while the reader lives: paging a log of years costs what paging a short one does.

#include "TMsgLogBook.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <vector>

class TMsgLogReader
{
public:
    TMsgLogReader();
    ~TMsgLogReader();
    TMsgLogReader(const TMsgLogReader&) = delete;
    TMsgLogReader& operator=(const TMsgLogReader&) = delete;

    // False, and nothing kept, when the bytes are no log (the rule of
    // ParseMsgLog: the same bytes give the same messages).
    bool Open(const QByteArray& bytes);
    bool OpenFile(const QString& fileName);

    int Count() const { return int(m_entries.size()); }
    // The messages' indexes in log order (LogOrder): how the views page them.
    const std::vector<int>& Order() const { return m_order; }
    // The message's "Date" text, read by the pass.
    const QString& DateOf(int index) const { return m_entries[size_t(index)].date; }
    // The message's bytes as the log holds them.
    QByteArrayView MessageBytes(int index) const;
    // The message as the page views list it; its tag is the reader's.
    TLogMessage Message(int index) const;

private:
    struct Entry
    {
        qsizetype begin = 0;
        qsizetype end = 0;
        QString date;
        mutable std::unique_ptr<TXMLTag> tag;
    };
    QByteArray m_bytes;
    std::vector<Entry> m_entries;
    std::vector<int> m_order;
};
