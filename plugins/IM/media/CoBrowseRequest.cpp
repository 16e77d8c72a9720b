/*
 * Reads co-browsing packets from a contact and tests the values they carry. The parser copies the
 * session id and the command's text as they came; IsCoBrowseId and the IsShared functions are
 * separate tests, which it does not call. Addresses are judged as parsed URLs, and
 * SharedAddressText gives the form for sending.
 */
#include "CoBrowseRequest.h"

#include "IMConstants.h"
#include "TXMLTag.h"

#include <QUrl>
#include <QUuid>

std::optional<TCoBrowseRequest> ParseCoBrowseRequest(const TXMLTag& packet)
{
    if (packet.GetName() != u"iq" || packet.GetAttribute(QStringLiteral("type")) != u"set")
        return std::nullopt;
    const TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
    if (!query || query->GetAttribute(QStringLiteral("xmlns")) != IMConst::IqBrowseWebNS)
        return std::nullopt;
    const TXMLTag* webid = query->GetFirstTag(CoBrowse::WebId);
    if (!webid)
        return std::nullopt;
    TCoBrowseRequest request;
    request.Id = packet.GetAttribute(QStringLiteral("id"));
    request.From = packet.GetAttribute(QStringLiteral("from"));
    request.WebId = webid->Data();
    // Kept apart from the command, so a query holding both open and url reports both.
    request.HasOpen = query->TagExists(CoBrowse::Open);
    using Command = TCoBrowseRequest::Command;
    // The order is the precedence: a query with both url and close becomes Close, and the url's
    // text is not read.
    static const std::pair<const QString*, Command> order[] = {{&CoBrowse::Close, Command::Close},
                                                               {&CoBrowse::Draw, Command::Draw},
                                                               {&CoBrowse::Clear, Command::Clear},
                                                               {&CoBrowse::Scroll, Command::Scroll},
                                                               {&CoBrowse::Url, Command::Url}};
    for (const auto& [name, command] : order) {
        if (const TXMLTag* element = query->GetFirstTag(*name)) {
            request.Cmd = command;
            request.Value = element->Data();
            break;
        }
    }
    return request;
}

bool IsCoBrowseId(const QString& webid)
{
    // 38 is 32 hex digits, four hyphens and two braces. QUuid also accepts a GUID without braces,
    // so the length and the brace are tested first; isNull then catches text that does not parse
    // as well as the null GUID.
    return webid.size() == 38 && webid.startsWith(u'{') && !QUuid::fromString(webid).isNull();
}

bool IsSharedUrl(const QUrl& url)
{
    // The scheme alone decides: a space or a percent sign in a web page's
    // path or query is what a browser sends encoded, no reason to refuse.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

bool IsSharedAddress(const QString& address)
{
    // Blanks around the address are ignored for the test only; the caller's string keeps them.
    return IsSharedUrl(QUrl(address.trimmed()));
}

QString SharedAddressText(const QUrl& url)
{
    // The encoded form is pure ASCII, so reading it as Latin-1 loses nothing; a space in the path
    // goes out as %20.
    return QString::fromLatin1(url.toEncoded());
}
