// Hostile "Mivo:iq:browseweb" requests: the input is parsed as stanzas and
// each is read as a co-browsing request, its scroll and stroke texts too.
// Nothing may crash; a stroke read back must come out as the text it was
// read from, and no stroke may exceed its cap.
#include "CoBrowseRequest.h"
#include "TMivoWebDraw.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"

#include <cstdint>

namespace {

void CheckStroke(const QString& text)
{
    const auto draw = WebDrawFromHex(text);
    if (!draw)
        return;
    if (draw->PointCount() > TMivoWebDraw::MaxPoints)
        __builtin_trap();
    // Written again, a stroke of whole points reads as its own prefix.
    const QString again = WebDrawToHex(*draw);
    if (draw->Drawable() && draw->Values.size() % 2 == 0 && again.compare(text.left(again.size()), Qt::CaseInsensitive) != 0)
        __builtin_trap();
}

void CheckScroll(const QString& text)
{
    if (const auto pos = ScrollFromHex(text); pos && ScrollToHex(pos->X, pos->Y).compare(text.left(16), Qt::CaseInsensitive) != 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 256 * 1024)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // The raw input as texts of the commands, then as stanzas.
    CheckStroke(text);
    CheckScroll(text);
    IsSharedAddress(text);
    TXMLTagParser parser;
    parser.ParseString(text, QString());
    while (auto tag = parser.PopTag()) {
        const auto request = ParseCoBrowseRequest(*tag);
        if (!request)
            continue;
        IsCoBrowseId(request->WebId);
        switch (request->Cmd) {
        case TCoBrowseRequest::Command::Draw:
            CheckStroke(request->Value);
            break;
        case TCoBrowseRequest::Command::Scroll:
            CheckScroll(request->Value);
            break;
        case TCoBrowseRequest::Command::Url:
            IsSharedAddress(request->Value);
            break;
        default:
            break;
        }
    }
    return 0;
}
