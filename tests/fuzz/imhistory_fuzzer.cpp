// Hostile XML logs into the message managers' loader: the bytes are kept
// as a log, its messages paged in pages of the size the first byte picks,
// through every date group, searched for a keyword cut from the input, and
// asked who the log is with. Nothing may crash, and every page holds what
// the page count promises.
#include "TMsgLogBook.h"
#include "TMsgPager.h"
#include "TXMLTag.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int pageSize = 1 + data[0] % 25;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    TMsgLogBook book;
    if (!book.LoadBytes(QStringLiteral("fuzz.XML"), bytes))
        return 0;
    const QList<TLogMessage> messages = book.Messages(QStringLiteral("FUZZ.xml"));
    TMsgPager pager(pageSize);
    pager.AddAll(messages);
    for (int group = 0; pager.SelectGroup(group); ++group) {
        for (int page = 1; pager.ShowPage(page); ++page) {
            const qsizetype shown = pager.PageMessages().size();
            if (shown > pageSize || (page < pager.PageCount() && shown != pageSize))
                std::abort();
        }
        if (group > 64)
            break;
    }
    const QString keyword = QString::fromUtf8(bytes.left(4));
    if (!keyword.isEmpty())
        book.Search(keyword);
    if (const TXMLTag* root = book.Find(QStringLiteral("fuzz.xml")))
        LogPeerOf(*root, QStringLiteral("me@x"));
    return 0;
}
