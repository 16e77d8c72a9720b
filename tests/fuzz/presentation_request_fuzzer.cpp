// Hostile "Mivo:iq:ppt" page requests: the input is parsed as stanzas, each
// read as a page request and handed to the page-sync handler of a media
// context with no console. Nothing may crash; a page is always in range
// or 0, and a request always names a presentation.
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TPresentationRequest.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "TfrmPPT.h"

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
    while (auto tag = parser.PopTag()) {
        if (const auto request = ParsePresentationRequest(*tag)) {
            if (request->PptId.isNull() || request->Page < 0 || request->Page > MaxPresentationPage ||
                (!request->HasPage && request->Page != 0))
                __builtin_trap();
        }
        TfrmPPT::PresentationSyncCallback(context, *tag);
    }
    return 0;
}
