// Hostile XML logs into the message managers' loaders: the bytes are kept
// as a log, its messages paged in pages of the size the first byte picks,
// through every date group, searched for a keyword cut from the input, and
// asked who the log is with. Nothing may crash, every page holds what the
// page count promises, and the lazy reader of the contact manager gives the
// same verdict, dates and messages as the whole tree.
#include "TMsgLogBook.h"
#include "TMsgLogReader.h"
#include "TMsgPager.h"
#include "TXMLTag.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int pageSize = 1 + data[0] % 25;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    TMsgLogBook book;
    const bool loaded = book.LoadBytes(QStringLiteral("fuzz.XML"), bytes);
    auto lazy = std::make_shared<TMsgLogReader>();
    if (lazy->Open(bytes) != loaded)
        std::abort();
    if (!loaded)
        return 0;
    const QList<TLogMessage> messages = book.Messages(QStringLiteral("FUZZ.xml"));
    if (lazy->Count() != messages.size())
        std::abort();
    TMsgPager lazyPager(pageSize);
    lazyPager.SetLog(lazy);
    lazyPager.Repage();
    for (int page = 1, at = 0; lazyPager.ShowPage(page); ++page)
        for (const TLogMessage& message : lazyPager.PageMessages()) {
            const TLogMessage& whole = messages[at++];
            if (message.Date != whole.Date || lazy->DateOf(lazy->Order()[size_t(at - 1)]) != whole.Date ||
                message.Tag->XML() != whole.Tag->XML())
                std::abort();
        }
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
