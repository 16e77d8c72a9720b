// Hostile "Mivo:iq:udp" requests into a media context whose session is not
// connected: the input is parsed as stanzas and each is handed to the
// negotiation handler. Nothing may crash or leak tasks for refused offers.
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoUDPController.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"

#include "FuzzApp.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 64 * 1024)
        return 0;
    FuzzApp<QApplication>();
    static QTemporaryDir dir;
    static TJabberSession session(dir.filePath(QStringLiteral("ZarnIM.xml")));
    static TMediaContext context(session, TMediaContext::Options{0, {}, {}, 9, dir.path() + u'/'});
    TXMLTagParser parser;
    parser.ParseString(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)), QString());
    while (auto tag = parser.PopTag())
        context.UDPRequestCallback(*tag);
    // No handler is installed, so every offer is refused and its task freed;
    // only "candidates" for unknown tasks could stay, and they are ignored.
    if (context.Controller().TaskCount() != 0)
        __builtin_trap();
    return 0;
}
