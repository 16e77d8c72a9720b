// Stream parser, element model and path filter on hostile bytes: the input
// is fed as a stream in pieces whose sizes the first byte picks, and every
// stanza is serialised, parsed back (it must be well-formed) and run through
// packet listeners whose filters come from the input's first line.
#include "TBasicSignal.h"
#include "TPacketSignal.h"
#include "TSignalDispatcher.h"
#include "TXMLTagParser.h"
#include "TXPLite.h"

#include <cstdint>
#include <cstdlib>

namespace {

void CheckRoundTrip(const TXMLTag& tag)
{
    TXMLTagParser parser;
    parser.ParseString(tag.XML(), QString());
    if (!parser.ErrorCondition().isEmpty() || parser.Count() != 1)
        std::abort();
    const auto copy = TXMLTag::CreateCopy(tag);
    (void)copy->XML();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype chunk = 1 + data[0] % 64;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const qsizetype newline = input.indexOf('\n');
    const QString filter = QString::fromUtf8(newline < 0 ? QByteArray() : input.left(newline));

    TSignalDispatcher dispatcher;
    dispatcher.AddSignal(QStringLiteral("/packet"), std::make_unique<TPacketSignal>());
    dispatcher.AddSignal(QStringLiteral("/unhandled"), std::make_unique<TBasicSignal>());
    int delivered = 0;
    auto count = [&](const QString&, TXMLTag* tag) {
        delivered += tag ? 1 : 0;
    };
    dispatcher.RegisterCallback(QStringLiteral("/packet") + filter, count);
    dispatcher.RegisterCallback(QStringLiteral("/packet/message[@type=\"chat\"]/body"), count);
    dispatcher.RegisterCallback(QStringLiteral("/packet//x[@xmlns=\"jabber:x:data\"]/field"), count);
    dispatcher.RegisterCallback(QStringLiteral("/unhandled"), count);
    const TXPLite query(filter);

    TXMLTagParser::Limits limits;
    limits.MaxStanzaBytes = 4096;
    limits.MaxDepth = 64;
    TXMLTagParser parser(limits);
    parser.StartStream();
    for (qsizetype at = 0; at < input.size(); at += chunk) {
        const bool ok = parser.PushStream(QByteArrayView(input).sliced(at, std::min(chunk, input.size() - at)));
        while (std::unique_ptr<TXMLTag> tag = parser.PopTag()) {
            CheckRoundTrip(*tag);
            dispatcher.DispatchSignal(QStringLiteral("/packet"), tag.get());
            if (!query.Steps().empty())
                (void)tag->QueryXPTags(filter).Count();
            (void)tag->QueryXPData(filter);
            (void)tag->QueryRecursiveTags(QStringLiteral("x"), false);
        }
        if (!ok)
            break;
    }

    // The same bytes as a complete text (the file readers' way).
    TXMLTagParser whole(limits);
    whole.ParseString(QString::fromUtf8(input), QStringLiteral("stream:stream"));
    while (std::unique_ptr<TXMLTag> tag = whole.PopTag())
        CheckRoundTrip(*tag);
    return 0;
}
