// What a server or proxy sends before and inside an XMPP stream: the bytes
// go to the CONNECT reply reader and the SOCKS 4 reply reader, then to the
// stream framer in pieces whose sizes the first byte picks. Whatever the
// pieces, the framer must report the same stanzas, and nothing after the
// stream has failed or closed.
#include "IMConstants.h"
#include "THttpProxyIOHandler.h"
#include "TParseThread.h"
#include "TSocks4Handshake.h"
#include "TXMLTag.h"
#include "XMLConstants.h"

#include <QStringList>
#include <cstdint>
#include <cstdlib>

namespace {

QStringList Frame(QByteArrayView bytes, qsizetype chunk)
{
    TParseThread framer(XMLConst::StreamRootName);
    QStringList events;
    bool ended = false;
    QObject::connect(&framer, &TParseThread::StreamCode, [&](int code) {
        if (ended)
            std::abort();  // nothing after the end
        if (code == IMConst::CodeTagReady)
            while (std::unique_ptr<TXMLTag> tag = framer.PopTag())
                events << tag->XML();
        else
            ended = code == IMConst::CodeError;
    });
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        if (!framer.Push(bytes.sliced(at, std::min(chunk, bytes.size() - at))))
            break;
    return events;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);

    QByteArray reply = bytes.toByteArray();
    THttpProxyIOHandler connect(QStringLiteral("h"), 1);
    (void)connect.Feed(reply);
    QByteArray socks = bytes.toByteArray();
    TSocks4Handshake socks4(QStringLiteral("h"), 1, QString());
    (void)socks4.Feed(socks);

    const qsizetype chunk = qsizetype(data[0] % 64) + 1;
    if (Frame(bytes, chunk) != Frame(bytes, bytes.size() + 1))
        std::abort();
    return 0;
}
